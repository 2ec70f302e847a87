// The ODBC driver manager, loaded at run time: data sources, installed drivers, connections.
#pragma once

#include "errors.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velko {

struct OdbcFns;
class DbConn;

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

    // What a connection is made with, taken under the engine lock (Load first).
    struct ConnectRequest {
        std::shared_ptr<const OdbcFns> api;
        std::string dsn, user, password;
        int loginTimeout = 0;  // seconds; 0 = no limit
    };
    ConnectRequest Request(std::string dsn, std::string user, std::string password,
                           int loginTimeout);

    // A live connection, in an ODBC environment of its own (the driver manager serialises the
    // calls of one environment, and a login that waits on the network must hold up nobody
    // else), connected through the Unicode calls when its driver takes them. Made on a thread
    // of its own that the caller waits for; throws EngineError with the driver's diagnostics.
    // The login timeout is set on the connection (SQL_ATTR_LOGIN_TIMEOUT), and a driver that
    // does not keep it (one whose library blocks while it loads) is given up a moment after
    // it: the call fails, and the attempt, abandoned, frees what it made when the driver
    // returns. Touches no engine state: made without the engine lock.
    static std::shared_ptr<DbConn> Connect(const ConnectRequest &request);

    // How long past its login timeout an attempt is waited for before it is abandoned.
    static constexpr std::chrono::milliseconds kTimeoutGrace{1500};

    // The bound entry points; null until Load succeeds.
    const OdbcFns *Fns() const { return m_api.get(); }

private:
    std::shared_ptr<const OdbcFns> m_api;  // bound entry points; null until Load succeeds
    void *m_module = nullptr;
    void *m_env = nullptr;
    std::string m_loadError;
};

}  // namespace velko
