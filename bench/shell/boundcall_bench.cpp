// Cost of an engine call once its slot is bound (one indirect call), against a direct call
// of the same function, and the cost of the first, binding call.
#include "shell/bindingstub.h"
#include "shell/libldr.h"

#include <benchmark/benchmark.h>

extern "C" uint16_t BenchAdd(uint16_t a, uint16_t b);

namespace {

using AddFn = uint16_t (*)(uint16_t, uint16_t);
// Slot 0 is bound by ordinal 10, the export that boundlib's table maps to BenchAdd.
constexpr std::array<uint16_t, 1> kOrdinals{10};

template<size_t I>
struct Signature {
    using type = AddFn;
};

std::atomic<void *> g_slots[1];

myr::LibLdrRecord &Record()
{
    static myr::LibLdrRecord record;
    static const auto initial =
        myr::MakeInitialSlots<Record, Signature, kOrdinals>(std::make_index_sequence<1>{});
    // The comma expression runs LibLdrInitRecord once, on the first Record() call, so every
    // benchmark calls Record() before touching g_slots.
    static const bool ready =
        (myr::LibLdrInitRecord(record, "BENCHBOUND.DLL", g_slots, initial.data(), 1), true);
    (void)ready;
    return record;
}

void DirectCall(benchmark::State &state)
{
    uint16_t a = 1;
    for (auto _ : state) {
        // Feeding each sum into the next call, and hiding it from the optimizer, keeps the adds
        // from being folded away.
        benchmark::DoNotOptimize(a);
        a = BenchAdd(a, 3);
    }
    benchmark::DoNotOptimize(a);
}

void BoundSlotCall(benchmark::State &state)
{
    Record();
    // Binding happens here, outside the loop, so the timed calls are the one indirect call only;
    // the result of 0 + 0 is discarded.
    myr::CallSlot<uint16_t>(g_slots[0], uint16_t{0}, uint16_t{0});  // binds
    uint16_t a = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        a = myr::CallSlot<uint16_t>(g_slots[0], a, uint16_t{3});
    }
    benchmark::DoNotOptimize(a);
}

void FirstCallBinding(benchmark::State &state)
{
    Record();
    uint16_t a = 1;
    for (auto _ : state) {
        // Unbinding is paused out of the timing, so each timed call pays the binding again.
        state.PauseTiming();
        myr::LibLdrUnbind(Record());
        state.ResumeTiming();
        a = myr::CallSlot<uint16_t>(g_slots[0], a, uint16_t{3});
    }
    benchmark::DoNotOptimize(a);
}

BENCHMARK(DirectCall);
BENCHMARK(BoundSlotCall);
BENCHMARK(FirstCallBinding);

}  // namespace

BENCHMARK_MAIN();
