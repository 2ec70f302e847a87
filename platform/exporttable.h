/* The table of entry points a library exports by ordinal (C and C++). */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MyrExport {
    uint16_t ordinal;
    void *address;
} MyrExport;

#ifdef __cplusplus
}
#endif

/* A library that exports entry points by ordinal defines, at file scope:
 *   MYR_EXPORT_TABLE const MyrExport MyrExportTable[] = {{4, (void*)&Fn}, ..., {0, 0}};
 * The table ends with ordinal 0. The macro gives the symbol C linkage and default visibility
 * (so it survives -fvisibility=hidden and a const's internal linkage in C++). */
#ifdef __cplusplus
#define MYR_EXPORT_TABLE extern "C" __attribute__((visibility("default"), used))
#else
#define MYR_EXPORT_TABLE __attribute__((visibility("default"), used))
#endif

#define MYR_EXPORT_TABLE_SYMBOL "MyrExportTable"
