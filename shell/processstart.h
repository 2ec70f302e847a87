#pragma once

// Starting an outside program (a vendor tool, the ODBC administrator) without a shell.

#include <QString>

namespace myr {

// Starts `program` detached in `workingDirectory` (empty: the current one), with no
// arguments and no shell in between. A name ending in ".exe" (any letter case) that does
// not start is tried once more without that ending. Returns false and fills *error when
// neither starts.
bool StartProgram(const QString &program, const QString &workingDirectory = {},
                  QString *error = nullptr);

}  // namespace myr
