#pragma once

// Real database servers for tests: PostgreSQL 15 and MariaDB 10.11 from Debian, each in a private
// folder, listening only on 127.0.0.1 on a free port (and on a Unix socket inside that folder),
// with a known user and password. When the tests run as root the servers run as the
// unprivileged account "nobody", which they demand. Every test process gets a database of its
// own on the server, made fresh from a small seed (a table "items" of three rows), so that
// tests sharing a server stay independent.
//
// Under ctest (the variable MYR_DBSERVERS names the test program) the servers are shared by all
// the cases of one test program: the first case that needs one starts it in an instance folder
// of that program, guarded by a lock file; later cases reuse it, and start it again if it died.
// The program's fixture tests (dbservers_ctl, myr_add_test's SERVERS) remove what an earlier
// run left before the first case and stop the servers after the last; if the run is killed the
// servers stop by themselves when the process that ran the cases ends. Run from a shell without
// the variable, a test program starts its own servers, which stop when it exits (if it is
// killed, the kernel stops them: parent-death signal).
// Their ODBC drivers are Debian's (odbc-postgresql, odbc-mariadb); OdbcInstSection and
// DataSourceSection give the odbcinst.ini and odbc.ini text that registers them.
//
// Also here: a listener on 127.0.0.1 that accepts and never replies, and a port nobody listens
// on. None of this uses Qt, so that any test program may link it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace myr::test {

enum class TDbKind { PostgreSql, MariaDb };

inline constexpr TDbKind kDbKinds[] = {TDbKind::PostgreSql, TDbKind::MariaDb};

// "PostgreSQL 15", "MariaDB 10.11": for messages and test names.
const char *DbTitle(TDbKind kind);
// The driver's section name in odbcinst.ini: "PostgreSQL Unicode", "MariaDB Unicode".
const char *DbDriverName(TDbKind kind);
// Debian's driver library: psqlodbcw.so, libmaodbc.so.
const char *DbDriverLibrary(TDbKind kind);
// The odbcinst.ini section that registers the kind's driver under DbDriverName.
std::string OdbcInstSection(TDbKind kind);

// The odbc.ini keys the kind's driver takes for a server's address, port, database and user:
// "Servername", "Port", "Database", "Username" for PostgreSQL; "Server", "Port", "Database",
// "User" for MariaDB.
struct TDsnKeys {
    const char *Host;
    const char *Port;
    const char *Database;
    const char *User;
};
TDsnKeys DsnKeys(TDbKind kind);
// Keys a data source of the kind has besides those (name=value lines): "SSLmode=disable" for
// PostgreSQL, whose test server has no certificate.
const char *DsnOtherKeys(TDbKind kind);

// What is missing for the kind's server to run here (its programs or its driver), empty when
// nothing is.
std::string DbServerMissing(TDbKind kind);

// A port on 127.0.0.1 nobody listens on (free a moment ago): a connection there is refused, as
// to a server that is stopped.
int UnusedLocalPort();

// A server of one kind, and this process's database on it.
class TDbServer {
public:
    static constexpr const char *kUser = "myr";
    static constexpr const char *kPassword = "myr-test-pw";
    static constexpr const char *kHost = "127.0.0.1";

    // The server of this kind that the test program shares, started on the first call (call it
    // from the thread that runs the tests: a server of the process alone stops when the
    // starting thread ends). nullptr when it cannot run; Problem says why.
    static TDbServer *Shared(TDbKind kind);
    static std::string Problem(TDbKind kind);
    // A server for the calling test alone, which it may stop and start again; stopped when
    // destroyed. nullptr with problem set when it cannot run.
    static std::unique_ptr<TDbServer> Own(TDbKind kind, std::string *problem);

    ~TDbServer();
    TDbServer(const TDbServer &) = delete;
    TDbServer &operator=(const TDbServer &) = delete;

    TDbKind Kind() const { return m_kind; }
    int Port() const { return m_port; }
    // This process's database, made fresh from the seed.
    const std::string &Database() const { return m_database; }

    // An odbc.ini section for a data source on this server: its address and port, the given
    // database (this process's when empty) and user kUser; no password.
    std::string DataSourceSection(const std::string &name, const std::string &database = {}) const;

    // Stops a server of Own (a fast shutdown; clients are disconnected) and starts it again on
    // the same port, for tests of a server that went away. Start returns false with error set.
    void Stop();
    bool Start(std::string *error);
    // The end of the server's log, for failure messages.
    std::string LogTail() const;

private:
    TDbServer(TDbKind kind, std::string dir);
    bool Initialise(std::string *error);
    bool StartDetached(const std::string &stateFile, std::string *error);
    bool WaitReady(pid_t pid, int port, bool child, bool *exited, std::string *error);
    bool MakeDatabase(std::string *error);
    void DropDatabase();
    bool Client(const std::string &sql, int limitSeconds);
    std::vector<std::string> ServerArgs(int port) const;

    friend struct TSharedServers;

    TDbKind m_kind;
    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;       // the server, when this process started it as its child
    bool m_shared = false;  // the test program's, which this process only uses
    std::string m_database;
};

// Removes the test program's shared instance named key (the value of MYR_DBSERVERS): stops its
// servers and deletes its folder. What the fixture tests run before and after the cases; an
// empty string when all went well, else what is left.
std::string CleanSharedInstance(const std::string &key);

// An odbc.ini section for a data source of the kind at host 127.0.0.1 and the given port.
std::string DataSourceSection(TDbKind kind, const std::string &name, int port,
                              const std::string &database);

// A listener on 127.0.0.1 that accepts connections and never sends a byte: a server that does
// not answer. Connections stay open until it is destroyed.
class TStalledListener {
public:
    TStalledListener();
    ~TStalledListener();
    TStalledListener(const TStalledListener &) = delete;
    TStalledListener &operator=(const TStalledListener &) = delete;
    int Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_accepted.load(); }
    // Closes the connections accepted so far: their clients see the server go away.
    void DropConnections();

private:
    std::mutex m_lock;  // over m_connections
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::vector<int> m_connections;
    std::thread m_thread;
};

}  // namespace myr::test

// Declares `var` as the running server of `kind`; skips the test when the server's programs are
// not installed, and fails it when they are but the server does not start.
#define MYR_DB_SERVER_OR_SKIP(var, kind)                                                           \
    ::myr::test::TDbServer *var = ::myr::test::TDbServer::Shared(kind);                            \
    if (!var) {                                                                                    \
        if (!::myr::test::DbServerMissing(kind).empty())                                           \
            GTEST_SKIP() << ::myr::test::TDbServer::Problem(kind);                                 \
        else                                                                                       \
            FAIL() << ::myr::test::TDbServer::Problem(kind);                                       \
    }

// Declares `var` as a running server of `kind` for the calling test alone (a std::unique_ptr);
// skips or fails as MYR_DB_SERVER_OR_SKIP.
#define MYR_OWN_DB_SERVER_OR_SKIP(var, kind)                                                       \
    std::string var##Problem;                                                                      \
    std::unique_ptr<::myr::test::TDbServer> var =                                                  \
        ::myr::test::TDbServer::Own(kind, &var##Problem);                                          \
    if (!var) {                                                                                    \
        if (!::myr::test::DbServerMissing(kind).empty())                                           \
            GTEST_SKIP() << var##Problem;                                                          \
        else                                                                                       \
            FAIL() << var##Problem;                                                                \
    }
