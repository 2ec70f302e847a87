#pragma once

// myrcfg dsn new|set|delete|list: the ODBC data sources of the user or of the system, written
// through the driver manager's installer library. They run without the engine: a data source
// is the driver manager's, and the engine's virtual aliases follow it on their next listing.

#include "cli/commands.h"

// The dsn commands, in the order --help lists them.
QList<TCommandEntry> DsnCommands();
