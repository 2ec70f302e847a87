/* Loaded by the library loading tests: entry points reachable by ordinal and by name. */
#include "platform/exporttable.h"

static int Seven(void)
{
    return 7;
}

static int FortyTwo(void)
{
    return 42;
}

__attribute__((visibility("default"))) int ByName(void)
{
    return 99;
}

// An export table holds entry points as data pointers, as the platform's symbol lookup does;
// ISO C leaves that conversion to the platform, which defines it.
MYR_EXPORT_TABLE const MyrExport MyrExportTable[] = {
    {4, __extension__(void *) & Seven}, {9012, __extension__(void *) & FortyTwo}, {0, 0}};
