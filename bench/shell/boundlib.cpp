// The function both ways call: by name (linked) and by ordinal 10 (bound at run time).
#include "platform/exporttable.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"), noinline)) uint16_t BenchAdd(uint16_t a,
                                                                              uint16_t b)
{
    return static_cast<uint16_t>(a + b);
}

MYR_EXPORT_TABLE const MyrExport MyrExportTable[] = {
    {10, reinterpret_cast<void *>(&BenchAdd)},
    {0, nullptr},
};
