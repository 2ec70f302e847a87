// ODBC-bridge aliases on real PostgreSQL and MariaDB servers (shared by this program's cases,
// tests/support/dbservers.h) through Debian's ODBC drivers: a connection opens and closes; a
// wrong password, a database that does not exist and a server that is not there fail with the
// server's or the driver's own message and native code on the error stack.
#include "tests/support/dbservers.h"
#include "velkoapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using myr::test::TDbKind;
using myr::test::TDbServer;

namespace {

class EngineServers : public EngineTest, public ::testing::WithParamInterface<TDbKind> {
protected:
    // Data source names of their own per kind: the driver manager keeps what it read of
    // odbc.ini for the process, and both kinds' tests write the same file.
    static std::string Dsn(const std::string &name)
    {
        return (GetParam() == TDbKind::PostgreSql ? "Pg" : "Maria") + name;
    }

    // The server's driver registered as SERVER, and the data sources of odbcIni.
    void SetUpEngine(const std::string &odbcIni)
    {
        WriteOdbc(odbcIni, myr::test::OdbcInstSection(GetParam()));
        Init();
        ASSERT_EQ(api.DbiAddDriver(nullptr, "SERVER",
                                   (std::string("DLL32=VKODBC32.DLL\nODBC DRIVER=") +
                                    myr::test::DbDriverName(GetParam()))
                                       .c_str()),
                  DBIERR_NONE)
            << ErrorStackText();
    }

    // Opens an alias of the data source (made on first use) as kUser with the password.
    DBIResult Open(const std::string &dsn, const std::string &password, hDBIDb *h)
    {
        const std::string alias = "A_" + dsn;
        DBDesc desc{};
        if (api.DbiGetDatabaseDesc(alias.c_str(), &desc) != DBIERR_NONE) {
            EXPECT_EQ(
                api.DbiAddAlias(nullptr, alias.c_str(), "SERVER", ("ODBC DSN=" + dsn).c_str()),
                DBIERR_NONE)
                << ErrorStackText();
        }
        const std::string params =
            std::string("USER NAME=") + TDbServer::kUser + "\nPASSWORD=" + password;
        return api.DbiOpenDatabase(nullptr, alias.c_str(), params.c_str(), h);
    }
};

TEST_P(EngineServers, OpensAndClosesAndReportsTheServersOwnRefusals)
{
    MYR_DB_SERVER_OR_SKIP(server, GetParam());
    const bool pg = GetParam() == TDbKind::PostgreSql;
    SetUpEngine(
        server->DataSourceSection(Dsn("Good")) +
        server->DataSourceSection(Dsn("NoDb"), "nosuchdb") +
        myr::test::DataSourceSection(GetParam(), Dsn("Gone"), myr::test::UnusedLocalPort(), {}));

    hDBIDb h = nullptr;
    ASSERT_EQ(Open(Dsn("Good"), TDbServer::kPassword, &h), DBIERR_NONE) << ErrorStackText(true);
    EXPECT_NE(h, nullptr);
    ASSERT_EQ(api.DbiCloseDatabase(&h), DBIERR_NONE);

    struct Case {
        const char *dsn;
        const char *password;
        const char *message;  // the server's or the driver's words
        int32_t native;       // 0: any
    };
    const Case cases[] = {
        {"Good", "wrong", pg ? "password authentication failed for user \"myr\"" : "Access denied",
         pg ? 0 : 1045},
        {"NoDb", TDbServer::kPassword,
         pg ? "database \"nosuchdb\" does not exist" : "Unknown database 'nosuchdb'",
         pg ? 0 : 1049},
        {"Gone", TDbServer::kPassword, pg ? "Connection refused" : "Can't connect", pg ? 0 : 2002},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dsn + std::string(" / ") + c.password);
        EXPECT_EQ(Open(Dsn(c.dsn), c.password, &h), DBIERR_ODBCCONNECT);
        const std::string stack = ErrorStackText(true);
        EXPECT_NE(stack.find(c.message), std::string::npos) << stack;
        EXPECT_NE(stack.find("Cannot connect to ODBC data source \"" + Dsn(c.dsn)),
                  std::string::npos)
            << stack;
        if (c.native) {
            EXPECT_NE(stack.find("[" + std::to_string(c.native) + "] "), std::string::npos)
                << stack;
        }
    }
}

// A server that went away and came back: the next open connects again. The server is this
// test's own, as it stops it.
TEST_P(EngineServers, AStoppedServerFailsAtOnceAndConnectsAgainOnceStarted)
{
    MYR_OWN_DB_SERVER_OR_SKIP(server, GetParam());
    // A name per server: the driver manager keeps what it read of a name for the process.
    static int servers = 0;
    const std::string own = Dsn("Own" + std::to_string(++servers));
    SetUpEngine(server->DataSourceSection(own));
    server->Stop();
    hDBIDb h = nullptr;
    EXPECT_EQ(Open(own, TDbServer::kPassword, &h), DBIERR_ODBCCONNECT);
    EXPECT_NE(ErrorStackText(true).find("127.0.0.1"), std::string::npos) << ErrorStackText(true);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error << server->LogTail();
    ASSERT_EQ(Open(own, TDbServer::kPassword, &h), DBIERR_NONE) << ErrorStackText(true);
    ASSERT_EQ(api.DbiCloseDatabase(&h), DBIERR_NONE);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EngineServers, ::testing::ValuesIn(myr::test::kDbKinds),
                         [](const auto &kind) {
                             return kind.param == TDbKind::PostgreSql ? "PostgreSql" : "MariaDb";
                         });

}  // namespace

namespace {

// A connection that gets no answer ends by its alias's LOGIN TIMEOUT: a server that accepts and
// never replies, and a driver whose library blocks while it loads (a FIFO nobody writes), which
// cannot keep the timeout itself and is given up. A new ODBC driver proposes the default.
TEST_F(EngineTest, ALoginThatGetsNoAnswerEndsByItsLoginTimeout)
{
    using myr::test::TDbKind;
    if (const std::string missing = myr::test::DbServerMissing(TDbKind::PostgreSql);
        !missing.empty())
        GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed: " << missing;
    myr::test::TStalledListener listener;
    const std::string fifo = Path("blocking.so");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteOdbc(myr::test::DataSourceSection(TDbKind::PostgreSql, "Stalled", listener.Port(), {}) +
                  "[Blocked]\nDriver=Blocking\n\n",
              myr::test::OdbcInstSection(TDbKind::PostgreSql) + "[Blocking]\nDriver=" + fifo +
                  "\n\n");
    Init();
    ASSERT_EQ(api.DbiAddDriver(nullptr, "SERVER", "DLL32=VKODBC32.DLL\nODBC DRIVER=Blocking"),
              DBIERR_NONE);
    std::string params = ReadText([&](char *b, uint32_t n, uint32_t *l) {
        return api.DbiGetDriverParams(nullptr, "SERVER", b, n, l);
    });
    EXPECT_NE(params.find("LOGIN TIMEOUT=15\n"), std::string::npos) << params;
    int64_t low = 0, high = 0;
    ASSERT_EQ(api.DbiGetParamRange(nullptr, "LOGIN TIMEOUT", &low, &high), DBIERR_NONE);
    EXPECT_EQ(low, 0);

    for (const char *dsn : {"Stalled", "Blocked"}) {
        SCOPED_TRACE(dsn);
        const std::string alias = std::string("A_") + dsn;
        ASSERT_EQ(api.DbiAddAlias(nullptr, alias.c_str(), "SERVER",
                                  (std::string("ODBC DSN=") + dsn + "\nLOGIN TIMEOUT=1").c_str()),
                  DBIERR_NONE)
            << ErrorStackText();
        hDBIDb h = nullptr;
        EXPECT_EQ(api.DbiOpenDatabase(nullptr, alias.c_str(), "USER NAME=myr", &h),
                  DBIERR_ODBCCONNECT);
        EXPECT_NE(ErrorStackText().find(dsn), std::string::npos) << ErrorStackText();
    }
    EXPECT_NE(ErrorStackText().find("login timeout (1 s)"), std::string::npos) << ErrorStackText();
    // The abandoned attempt's load ends (no ELF file) and frees what it made.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    close(writer);
}

}  // namespace
