#pragma once

// Real database servers for tests: PostgreSQL 15 and MariaDB 10.11 from Debian, each started on
// first use in a private temporary folder, listening only on 127.0.0.1 on a free port (and on a
// Unix socket inside that folder), with a known user, password and a small database (a table
// "items" of three rows). When the tests run as root the servers run as the unprivileged
// account "nobody", which they demand. A server starts at most once per test program and stops
// when the program exits; if the program is killed, the kernel stops it (parent-death signal).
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

// What is missing for the kind's server to run here (its programs or its driver), empty when
// nothing is.
std::string DbServerMissing(TDbKind kind);

// A port on 127.0.0.1 nobody listens on (free a moment ago): a connection there is refused, as
// to a server that is stopped.
int UnusedLocalPort();

// A server of one kind for the whole test program.
class TDbServer {
public:
    static constexpr const char *kUser = "myr";
    static constexpr const char *kPassword = "myr-test-pw";
    static constexpr const char *kDatabase = "myrtest";
    static constexpr const char *kHost = "127.0.0.1";

    // The running server of this kind, started on the first call (call it from the thread that
    // runs the tests: the kernel stops the server when the starting thread ends). nullptr when
    // it cannot run; Problem says why.
    static TDbServer *Shared(TDbKind kind);
    static std::string Problem(TDbKind kind);

    ~TDbServer();
    TDbServer(const TDbServer &) = delete;
    TDbServer &operator=(const TDbServer &) = delete;

    TDbKind Kind() const { return m_kind; }
    int Port() const { return m_port; }
    // The folder of its Unix socket.
    const std::string &SocketDir() const { return m_dir; }
    bool Running() const { return m_pid > 0; }

    // An odbc.ini section for a data source on this server: its address and port, the given
    // database (the test database when empty) and user kUser; no password.
    std::string DataSourceSection(const std::string &name, const std::string &database = {}) const;

    // Stops the server (a fast shutdown; clients are disconnected) and starts it again on the
    // same port, for tests of a server that went away. Start returns false with error set.
    void Stop();
    bool Start(std::string *error);
    // The end of the server's log, for failure messages.
    std::string LogTail() const;

private:
    TDbServer(TDbKind kind, std::string dir);
    bool Initialise(std::string *error);

    TDbKind m_kind;
    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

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
