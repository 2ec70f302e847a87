#pragma once

// What kind an engine driver is, read from the engine: its driver types, and whether a driver's
// INIT section names the ODBC bridge or the OLE DB bridge. No node class depends on these, so
// the property and form units use them without the Drivers tree.

#include <QString>
#include <QStringList>

class TSession;

// True when the driver's INIT section names the ODBC bridge (DLL32=VKODBC32.DLL or
// DLL=VKODBC01.DLL), read in the session's current configuration mode.
bool IsOdbcDriver(TSession &session, const QString &driver);
// True when the driver's INIT section holds DLL32=VKOLE32.DLL.
bool IsOleDbDriver(TSession &session, const QString &driver);

// The engine's driver types as its driver-list cursor gives them (in the session's current
// mode); empty when the list cannot be opened.
QStringList EngineDriverTypes();
