// The ODBC driver manager, loaded at run time: data sources, installed drivers, connections.
#pragma once

#include "errors.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velko {

struct OdbcFns;

class OdbcBridge {
public:
    struct DataSource {
        std::string name;
        std::string driver;  // the ODBC driver's name (the data source's description)
    };

    OdbcBridge();
    OdbcBridge(const OdbcBridge &) = delete;
    OdbcBridge &operator=(const OdbcBridge &) = delete;
    ~OdbcBridge();

    // Loads the driver manager once; false (and LoadError()) when it is not installed.
    bool Load();
    const std::string &LoadError() const { return m_loadError; }
    void Unload();

    // Empty when the driver manager is missing; never throws. Each data source and driver once
    // (see platform/odbcini.h).
    std::vector<DataSource> DataSources();
    std::vector<std::string> Drivers();

    // A live connection (opaque) and whether its driver was connected through the Unicode
    // calls (and takes them); throws EngineError with the driver's diagnostics.
    struct Connection {
        void *dbc = nullptr;
        bool wide = false;
    };
    Connection Connect(const std::string &dsn, const std::string &user,
                       const std::string &password);
    void Disconnect(void *connection);
    // The bound entry points; null until Load succeeds.
    const OdbcFns *Fns() const { return m_api.get(); }

private:
    std::unique_ptr<OdbcFns> m_api;  // bound entry points; null until Load succeeds
    void *m_module = nullptr;
    void *m_env = nullptr;
    std::string m_loadError;
};

}  // namespace velko
