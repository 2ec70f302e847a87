#include "shell/enginetable.h"

#include <utility>

namespace myr {

namespace dbi {

std::atomic<void *> g_slots[kBindingSlotCount];

namespace {

// The record and its initial slots are filled before any other static initialisation of the
// program, so that an engine call from a constructor of another unit finds its stub.
struct EngineTable {
    LibLdrRecord record;
    std::array<void *, kBindingSlotCount> initial;

    EngineTable()
        : initial(MakeInitialSlots<EngineRecord, Signature, kOrdinals>(
              std::make_index_sequence<kBindingSlotCount>{}))
    {
        LibLdrInitRecord(record, "velko32.DLL", g_slots, initial.data(),
                         static_cast<uint16_t>(kBindingSlotCount));
    }
};

__attribute__((init_priority(101))) EngineTable g_table;

}  // namespace

void *const *InitialSlots()
{
    return g_table.initial.data();
}

}  // namespace dbi

LibLdrRecord &EngineRecord()
{
    return dbi::g_table.record;
}

}  // namespace myr
