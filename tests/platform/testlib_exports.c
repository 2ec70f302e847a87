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

MYR_EXPORT_TABLE const MyrExport MyrExportTable[] = {
    {4, (void *)&Seven}, {9012, (void *)&FortyTwo}, {0, 0}};
