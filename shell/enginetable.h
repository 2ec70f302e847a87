#pragma once

// The engine binding table: one slot per engine entry point, each bound by ordinal on its
// first call. The functions of namespace myr::dbi have the engine's signatures and are the
// only way the program calls the engine.

#include "shell/bindingstub.h"

#include "velko.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace myr::dbi {

inline constexpr size_t kBindingSlotCount = 706;

// Binding index of each entry point: its place in the engine header's list.
enum EntryIndex : size_t {
#define MYR_DBI_INDEX(ordinal, name, params, args) kIndex_##name,
    VELKO_ENTRY_POINTS(MYR_DBI_INDEX)
#undef MYR_DBI_INDEX
        kEngineEntryCount
};
static_assert(kEngineEntryCount <= kBindingSlotCount,
              "more engine entry points than binding slots");

// Ordinal table: the engine's ordinals first, in binding-index order, then distinct ordinals
// the engine does not export for the remaining slots, which therefore fail with 10063.
consteval std::array<uint16_t, kBindingSlotCount> MakeOrdinals()
{
    constexpr uint16_t engine[] = {
#define MYR_DBI_ORDINAL(ordinal, name, params, args) ordinal,
        VELKO_ENTRY_POINTS(MYR_DBI_ORDINAL)
#undef MYR_DBI_ORDINAL
    };
    std::array<uint16_t, kBindingSlotCount> table{};
    size_t n = 0;
    for (uint16_t ordinal : engine)
        table[n++] = ordinal;
    uint16_t next = 4;
    for (; n < kBindingSlotCount; ++n) {
        for (bool taken = true; taken;) {
            taken = false;
            for (uint16_t ordinal : engine)
                taken = taken || ordinal == next;
            if (taken)
                ++next;
        }
        table[n] = next++;
    }
    return table;
}

inline constexpr std::array<uint16_t, kBindingSlotCount> kOrdinals = MakeOrdinals();

consteval bool OrdinalsDistinctAndInRange()
{
    for (size_t i = 0; i < kBindingSlotCount; ++i) {
        if (kOrdinals[i] < 4 || kOrdinals[i] > 9012)
            return false;
        for (size_t j = i + 1; j < kBindingSlotCount; ++j) {
            if (kOrdinals[i] == kOrdinals[j])
                return false;
        }
    }
    return true;
}
static_assert(OrdinalsDistinctAndInRange(), "ordinals must be distinct and lie in 4..9012");

// Function pointer type of each slot; the slots without an engine entry point take none.
template<size_t I>
struct Signature {
    using type = DBIResult (*)();
};
#define MYR_DBI_SIGNATURE(ordinal, name, params, args)                                             \
    template<>                                                                                     \
    struct Signature<kIndex_##name> {                                                              \
        using type = DBIResult(*) params;                                                          \
    };
VELKO_ENTRY_POINTS(MYR_DBI_SIGNATURE)
#undef MYR_DBI_SIGNATURE

// The slot table; slot i starts on binding stub i.
extern std::atomic<void *> g_slots[kBindingSlotCount];
// The initial-slot table (the stub addresses).
void *const *InitialSlots();

// The entry points: one indirect call through the slot.
#define MYR_DBI_ENTRY(ordinal, name, params, args)                                                 \
    inline DBIResult name params                                                                   \
    {                                                                                              \
        return reinterpret_cast<DBIResult(*) params>(                                              \
            g_slots[kIndex_##name].load(std::memory_order_acquire)) args;                          \
    }
VELKO_ENTRY_POINTS(MYR_DBI_ENTRY)
#undef MYR_DBI_ENTRY

}  // namespace myr::dbi
