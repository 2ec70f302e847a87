#pragma once

// The ODBC driver manager (or a library with the same entry points), loaded at run time for
// as long as one object lives: its environment, its drivers and its data sources.

#include "platform/libload.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One data source as the driver manager lists it: its name and its description, which names
// the ODBC driver it uses.
struct TOdbcDataSourceEntry {
    QString Name;
    QString Description;
};

class TOdbcLibrary {
public:
    // Loads the library by its Windows name ("odbc32.dll", "db2cli.dll").
    explicit TOdbcLibrary(const char *windowsName = "odbc32.dll");
    ~TOdbcLibrary();
    TOdbcLibrary(const TOdbcLibrary &) = delete;
    TOdbcLibrary &operator=(const TOdbcLibrary &) = delete;

    // Allocates the environment; false when the library, "SQLAllocEnv" or "SQLDataSources"
    // is missing or the allocation fails.
    bool Open();
    // The next driver's description (direction next); nullopt at the end, on failure or when
    // the library has no "SQLDrivers". Of the driver manager: its installed drivers, each once.
    std::optional<QString> NextDriver();
    // Of the driver manager: every user and system data source, each once, read from its files
    // in one pass (platform/odbcini.h). Of another library: the data sources from the first
    // (direction first, then next), until "no data" or a name equal to the first one (the list
    // starts over); a name given twice in a row is listed once.
    QList<TOdbcDataSourceEntry> DataSources();

private:
    using Handle = void *;
    using Ret = short;
    using FnAllocEnv = Ret (*)(Handle *);
    using FnFreeEnv = Ret (*)(Handle);
    using FnList = Ret (*)(Handle, unsigned short, unsigned char *, short, short *, unsigned char *,
                           short, short *);

    myr::ModuleHandle m_module = nullptr;
    FnFreeEnv m_freeEnv = nullptr;
    FnList m_drivers = nullptr;
    FnList m_dataSources = nullptr;
    Handle m_env = nullptr;
    bool m_driverManager = false;
    QStringList m_driverNames;
    qsizetype m_nextDriver = 0;
};

// Every data source of the library (by its Windows name), as TOdbcLibrary::DataSources lists
// them; empty when the library or an entry point is missing.
QList<TOdbcDataSourceEntry> EnumerateDataSources(const char *windowsName);
