// A small library bound by ordinal through a test record: two entry points by ordinal,
// one ordinal missing, and the loader's initialisation export.
#include "platform/exporttable.h"
#include "shell/libldr.h"

#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int LdrTestInitCalls = 0;
__attribute__((visibility("default"))) myr::LibLdrInitInfo LdrTestInitInfo = {};
__attribute__((visibility("default"))) myr::LibLdrClient LdrTestClient = {};
__attribute__((visibility("default"))) char LdrTestLibraryName[32] = {};

__attribute__((visibility("default"))) uint16_t DLLINITFUNCTION(const myr::LibLdrInitInfo *info)
{
    ++LdrTestInitCalls;
    LdrTestInitInfo = *info;
    LdrTestClient = *info->Client;
    std::strncpy(LdrTestLibraryName, info->LibraryName, sizeof LdrTestLibraryName - 1);
    return 0;
}

}  // extern "C"

namespace {

// Folds every argument into the result, so that a changed argument changes the answer.
uint16_t Mix(uint16_t a, uint32_t b, const char *text, double d)
{
    return static_cast<uint16_t>(a * 3 + b * 5 + std::strlen(text) * 7 + static_cast<int>(d * 11));
}

uint16_t Twenty()
{
    return 20;
}

}  // namespace

MYR_EXPORT_TABLE const MyrExport MyrExportTable[] = {
    {10, reinterpret_cast<void *>(&Mix)},
    {20, reinterpret_cast<void *>(&Twenty)},
    {0, nullptr},
};
