#include "odbcbridge.h"

#include "odbcapi.h"
#include "odbcdata.h"

#include "platform/libload.h"
#include "platform/odbcini.h"
#include "text.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace velko {

namespace {
bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The value of key in the section name of the first of the files that has that section.
std::string IniValue(std::initializer_list<std::string> files, const std::string &name,
                     const char *key)
{
    for (const std::string &file : files)
        for (const myr::OdbcIniSection &section : myr::ReadOdbcIniFile(file))
            if (EqualNoCase(section.name, name))
                return section.Value(key);
    return {};
}

// Whether the data source's driver takes the Unicode calls itself. Such a driver is connected
// through them, so that it talks UTF-8 with its server; the driver manager would hand it
// UTF-16 text a byte at a time otherwise.
bool DataSourceIsUnicode(const std::string &dsn)
{
    std::string library =
        IniValue({myr::OdbcUserIniPath(), myr::OdbcSystemIniPath()}, dsn, "Driver");
    if (!library.empty() && library.find('/') == std::string::npos)
        library =
            IniValue({myr::OdbcUserInstIniPath(), myr::OdbcSystemInstIniPath()}, library, "Driver");
    if (library.empty() || library.front() != '/')
        return false;
    // Only a regular file is looked into: opening anything else (a pipe, a device) can block
    // before the connect has begun. The driver manager's own load then reports it.
    struct stat st {};
    if (::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The driver manager loads the driver next; it stays loaded for it.
    void *module = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!module)
        return false;
    const bool wide = dlsym(module, "SQLConnectW") != nullptr;
    dlclose(module);
    return wide;
}
}  // namespace

OdbcBridge::OdbcBridge() = default;

OdbcBridge::~OdbcBridge()
{
    Unload();
}

bool OdbcBridge::Load()
{
    if (m_api)
        return true;
    myr::LoadFailure failure = myr::LoadFailure::None;
    std::string message;
    const std::string name = myr::MapLibraryName("odbc32.dll");
    if (!m_module) {
        m_module = myr::LoadModule(name, &failure, &message);
        // Drivers load the installer library on their own and unload it again; holding it keeps
        // its state (and its cached configuration) alive between connections.
        if (m_module)
            myr::LoadModule("libodbcinst.so.2");
    }
    if (!m_module) {
        m_loadError = "The ODBC driver manager (" + name + ") could not be loaded: " + message;
        return false;
    }
    auto api = std::make_shared<OdbcFns>();
    bool ok = api->Bind(m_module);
    SQLHANDLE env = SQL_NULL_HANDLE;
    if (ok)
        ok = Ok(api->AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    if (ok && !Ok(api->SetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                  reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        api->FreeHandle(SQL_HANDLE_ENV, env);
        ok = false;
    }
    if (!ok) {
        m_loadError =
            "The ODBC driver manager (" + name + ") lacks an entry point or an environment";
        return false;
    }
    m_api = std::move(api);
    m_env = env;
    return true;
}

void OdbcBridge::Unload()
{
    // Connections made or being made keep the entry points (and their own environments).
    if (m_api) {
        m_api->FreeHandle(SQL_HANDLE_ENV, m_env);
        m_api.reset();
        m_env = nullptr;
    }
    // The driver manager stays loaded for the life of the process: it keeps process-wide state
    // (its ini caches, loaded drivers) that does not survive being unloaded and loaded again.
}

std::vector<OdbcBridge::DataSource> OdbcBridge::DataSources()
{
    std::vector<DataSource> list;
    if (!Load())
        return list;
    // Read from the driver manager's files in one pass: its entry-by-entry listing reads them
    // again for every name and stops after a few hundred.
    for (myr::OdbcDataSourceInfo &source : myr::ListOdbcDataSources())
        list.push_back({std::move(source.name), std::move(source.driver)});
    return list;
}

std::vector<std::string> OdbcBridge::Drivers()
{
    if (!Load())
        return {};
    return myr::ListOdbcDrivers();
}

OdbcBridge::ConnectRequest OdbcBridge::Request(std::string dsn, std::string user,
                                               std::string password, int loginTimeout)
{
    if (!Load())
        Fail(DBIERR_ODBCMISSING, m_loadError);
    return {m_api, std::move(dsn), std::move(user), std::move(password), loginTimeout};
}

namespace {

// One connection attempt, shared by the thread that makes it and the caller that waits for it.
struct Attempt {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    std::shared_ptr<DbConn> connection;
    std::vector<ErrorEntry> errors;
};

}  // namespace

std::shared_ptr<DbConn> OdbcBridge::Connect(const ConnectRequest &request)
{
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, request] {
        const OdbcFns &api = *request.api;
        std::shared_ptr<DbConn> connection;
        std::vector<ErrorEntry> errors;
        const std::string &dsn = request.dsn;
        SQLHANDLE env = SQL_NULL_HANDLE;
        SQLHANDLE dbc = SQL_NULL_HANDLE;
        if (!Ok(api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
            !Ok(api.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                               reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
            !Ok(api.AllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
            errors.push_back(
                {DBIERR_ODBCCONNECT, 0,
                 "No ODBC connection handle could be allocated for data source \"" + dsn + "\""});
        } else {
            // A driver that does not know the attribute says so; the wait below still ends.
            api.SetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                               reinterpret_cast<SQLPOINTER>(
                                   static_cast<uintptr_t>(std::max(0, request.loginTimeout))),
                               SQL_IS_UINTEGER);
            // No user name or password is passed as none, not as an empty one: the driver then
            // takes the data source's own (an empty user makes some drivers log in as the
            // account the program runs under).
            auto text = [](const std::string &t) {
                return t.empty() ? nullptr
                                 : reinterpret_cast<SQLCHAR *>(const_cast<char *>(t.c_str()));
            };
            auto given = [](const std::string &t) {
                return static_cast<SQLSMALLINT>(t.empty() ? 0 : SQL_NTS);
            };
            const bool wide = DataSourceIsUnicode(dsn);
            SQLRETURN rc;
            if (wide) {
                std::vector<SQLWCHAR> d = ToSqlWide(dsn), u = ToSqlWide(request.user),
                                      p = ToSqlWide(request.password);
                rc = api.ConnectW(static_cast<SQLHDBC>(dbc), d.data(), SQL_NTS,
                                  request.user.empty() ? nullptr : u.data(), given(request.user),
                                  request.password.empty() ? nullptr : p.data(),
                                  given(request.password));
            } else {
                rc = api.Connect(static_cast<SQLHDBC>(dbc), text(dsn), SQL_NTS, text(request.user),
                                 given(request.user), text(request.password),
                                 given(request.password));
            }
            if (Ok(rc)) {
                connection = std::make_shared<DbConn>(request.api, env, dbc, wide);
                env = dbc = SQL_NULL_HANDLE;
            } else {
                errors.push_back(
                    {DBIERR_ODBCCONNECT, 0, "Cannot connect to ODBC data source \"" + dsn + "\""});
                for (SQLSMALLINT i = 1; i <= 8; ++i) {
                    SQLCHAR state[6] = {};
                    SQLINTEGER native = 0;
                    SQLCHAR msg[512] = {};
                    SQLSMALLINT len = 0;
                    if (!Ok(api.GetDiagRec(SQL_HANDLE_DBC, dbc, i, state, &native, msg, sizeof msg,
                                           &len)))
                        break;
                    std::string entry = "[";
                    entry += reinterpret_cast<char *>(state);
                    entry += "] ";
                    entry += reinterpret_cast<char *>(msg);
                    errors.push_back({DBIERR_ODBCCONNECT, native, std::move(entry)});
                }
                if (errors.size() > 1)
                    errors.front().native = errors[1].native;
            }
        }
        if (dbc != SQL_NULL_HANDLE)
            api.FreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HANDLE)
            api.FreeHandle(SQL_HANDLE_ENV, env);
        std::unique_lock lock(attempt->mutex);
        if (attempt->abandoned) {
            lock.unlock();
            connection.reset();  // nobody waits for it any more: disconnect and free
            return;
        }
        attempt->connection = std::move(connection);
        attempt->errors = std::move(errors);
        attempt->finished = true;
        attempt->done.notify_all();
    }).detach();

    std::unique_lock lock(attempt->mutex);
    const auto finished = [&] { return attempt->finished; };
    if (request.loginTimeout <= 0) {
        attempt->done.wait(lock, finished);
    } else if (!attempt->done.wait_for(
                   lock, std::chrono::seconds(request.loginTimeout) + kTimeoutGrace, finished)) {
        attempt->abandoned = true;
        Fail(DBIERR_ODBCCONNECT, "No answer from ODBC data source \"" + request.dsn +
                                     "\" within its login timeout (" +
                                     std::to_string(request.loginTimeout) +
                                     " s); the attempt was given up (LOGIN TIMEOUT)");
    }
    if (!attempt->connection)
        throw EngineError(std::move(attempt->errors));
    return std::move(attempt->connection);
}

}  // namespace velko
