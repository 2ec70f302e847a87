#pragma once

// Typed binding stubs and slot calls over a LibLdrRecord: a slot starts on its stub, the
// stub binds the entry point by ordinal and continues into it with the caller's arguments,
// and every later call goes through the slot straight to the library.

#include "shell/libldr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace myr {

// Record() gives the record whose slot I the stub binds; Ordinal is the export to bind.
template<LibLdrRecord &(*Record)(), size_t I, uint16_t Ordinal, class Fn>
struct BindingStub;

template<LibLdrRecord &(*Record)(), size_t I, uint16_t Ordinal, class R, class... A>
struct BindingStub<Record, I, Ordinal, R (*)(A...)> {
    static_assert(sizeof(R) <= sizeof(uintptr_t), "entry points return an engine result");
    static R Call(A... args)
    {
        const uintptr_t bound = LibLdrBind(&Record(), I, Ordinal);
        if (bound < 0x10000)
            return static_cast<R>(bound);
        return reinterpret_cast<R (*)(A...)>(bound)(args...);
    }
};

// One indirect call through the slot: no lookup, no lock.
template<class R, class... A>
inline R CallSlot(const std::atomic<void *> &slot, A... args)
{
    return reinterpret_cast<R (*)(A...)>(slot.load(std::memory_order_acquire))(args...);
}

// The stub addresses of a whole table, for its initial-slot table. Signature<I>::type is
// the function pointer type of slot I.
template<LibLdrRecord &(*Record)(), template<size_t> class Signature, auto Ordinals, size_t... I>
std::array<void *, sizeof...(I)> MakeInitialSlots(std::index_sequence<I...>)
{
    return {reinterpret_cast<void *>(
        &BindingStub<Record, I, Ordinals[I], typename Signature<I>::type>::Call)...};
}

}  // namespace myr
