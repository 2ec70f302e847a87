#pragma once

// What the New ODBC Driver form needs from outside: the installed ODBC drivers with their
// data sources (read from the ODBC driver manager) and the check of the new driver's name
// on OK. The form itself is the widget layer's.

#include "framework/userinterface.h"

#include <QList>

#include <optional>

// The ODBC drivers the driver manager reports, each with its data sources, in its order
// (at most 100 drivers and 100 data sources); empty when the manager cannot be loaded.
QList<TOdbcDriverEntry> ReadOdbcDrivers();

// The form's check on OK: an empty or already used driver name (ignoring letter case) is
// refused with a message and keeps the form open.
bool AcceptNewOdbcDriver(const TNewOdbcDriverAnswer &answer);

// Shows the New ODBC Driver form with those lists; nullopt when the user cancels.
std::optional<TNewOdbcDriverAnswer> AskNewOdbcDriver(int helpContext);
