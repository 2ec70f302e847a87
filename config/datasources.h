#pragma once

// ODBC data sources, edited here rather than by hand: the user's and the system's are read from
// the driver manager's files and written through its installer library (libodbcinst, loaded
// from the system's library folders as the engine loads the driver manager). Names and keys are
// checked first, each fault with a message of its own; a password is kept only where other
// users cannot read it and is never shown.

#include "framework/userinterface.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// "user", "system".
QString DsnScopeName(TDsnScope scope);
// Why this user may not write the data sources of the scope; empty when they may.
QString DsnFileWriteFault(TDsnScope scope);

// The fields the form offers for a data source of the ODBC driver: server, port, database,
// user and password for the PostgreSQL and MariaDB drivers, the database file for SQLite, a
// description for every driver. Any other key is given as name=value.
QList<TDsnField> DataSourceFields(const QString &odbcDriver);

// Whether a key holds a password (Password, PWD, ...): its value is never shown or printed.
bool IsSecretKey(const QString &key);
// What is shown of a value: "********" for a password that is set, the value otherwise.
QString ShownValue(const QString &key, const QString &value);

// Empty when the name may name a data source; otherwise why not.
QString DataSourceNameFault(const QString &name);
// Empty when the key and value may be written into a data source; otherwise why not.
QString DsnSettingFault(const TDsnSetting &setting);

// The installed ODBC drivers (system odbcinst.ini, then the user's).
QStringList InstalledOdbcDrivers();
// The data sources of one scope, or of both (the user's first), in file order.
QList<TDataSource> ReadDataSources(std::optional<TDsnScope> scope = std::nullopt);
// The data source by name (letter case ignored) in the scope, or where the driver manager finds
// it (the user's first) when no scope is given.
std::optional<TDataSource> FindDataSource(const QString &name,
                                          std::optional<TDsnScope> scope = std::nullopt);

// The changes. Each checks everything first and raises EZaVError with the reason (nothing
// written); with write false it only checks. A setting with an empty value is left out (new) or
// removed (change). The installer's own refusals are raised with its text.
//
// New: the name must be free in its scope and the driver installed.
void CreateDataSource(const TDataSource &source, bool write = true);
// Change: the keys given are set (or removed); the driver changes when driver is not empty.
// Returns whether anything differs from what the file holds.
bool ChangeDataSource(TDsnScope scope, const QString &name, const QString &driver,
                      const TDsnSettings &settings, bool write = true);
// Delete: the data source and every key of it.
void DeleteDataSource(TDsnScope scope, const QString &name, bool write = true);
// Change from what a form showed (before) to what it gives back (after): the keys it changed
// are set, the keys it dropped removed, the driver changed when it differs.
bool ChangeDataSourceTo(const TDataSource &before, const TDataSource &after);
