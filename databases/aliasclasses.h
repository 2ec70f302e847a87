#pragma once

// The alias class registry: which node class stands for an alias of a driver. Start-up fills
// it (the drivers with a TDb of their own, TDbODBC as the default, TDbOLEDB for the OLE DB
// drivers); the Databases tree asks it for every alias node it creates.

#include "framework/classinfo.h"

#include <QString>

class TSession;

// Registers cls for the driver name (compared without regard to case); a later registration
// for the same name replaces the earlier one.
void RegisterAliasClass(const QString &driver, TExploreClass cls);
// The class for drivers without an entry of their own.
void SetDefaultAliasClass(TExploreClass cls);
// The registered class for the driver, else the default class, else TDb.
TExploreClass AliasClassFor(const QString &driver);
// Empties the registry and forgets the default class.
void ClearAliasClasses();

// TDb for STANDARD, MSACCESS, SYBASE, MSSQL, ORACLE, FENWICK, INFORMIX and DB2, in this order,
// and TDbODBC as the default.
void RegisterStandardAliasClasses();
// Registers TDbOLEDB for every driver of the session other than "STANDARD" whose INIT section
// holds DLL32=VKOLE32.DLL exactly.
void MarkOleDbDrivers(TSession &session);
