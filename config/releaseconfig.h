#pragma once

// ReleaseConfiguration: before the configuration under the trees changes (a configuration file
// is opened, merged or saved, or an ODBC driver is deleted), pending edits are applied or
// cancelled as the user chooses and the open aliases in scope are closed (for one driver, its
// aliases are also deleted when the user agrees).

#include <QString>

class TAdminContext;

// Settles the edits and closes the aliases of the context's trees. forOneDriver: only the
// aliases of driverName are in scope (and may be deleted); otherwise the whole configuration.
// Returns true when the asking operation must be abandoned.
bool ReleaseConfiguration(TAdminContext &context, bool forOneDriver, const QString &driverName);
