// What an open database holds, read through the engine: tables, fields, statements, blocks of
// records, values, transactions, errors and cancel, with the real driver manager on an SQLite
// file (the SQLite ODBC driver) and on real PostgreSQL and MariaDB servers (their Unicode ODBC
// drivers, tests/support/dbservers.h).
#include "tests/support/dbservers.h"
#include "velkoapi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

using myr::test::TDbKind;
using myr::test::TDbServer;

namespace {

using Row = std::vector<std::optional<std::string>>;

// Which database a parameterized test runs on.
enum class Backend { Sqlite, PostgreSql, MariaDb };

// What differs between the databases in the statements of these tests.
struct Dialect {
    // Data source name that SetUp writes into odbc.ini for this backend.
    const char *dsn;
    const char *blobType;
    // Text column type for the 200000-character value. MariaDB's also sets a utf8mb4 character
    // set.
    const char *longTextType;
    std::string (*hex)(const std::string &hexDigits);  // a binary literal
    // The servers return 12.50 at the column's scale of 2, while SQLite returns 12.5.
    const char *twelveAndAHalf;                        // 12.5 as NUMERIC(10,2) text
    // SQLite and MariaDB count to a billion with a recursive query, and PostgreSQL sleeps 600
    // seconds, long enough that only a cancel ends it within the test.
    const char *slow;                                  // a statement that runs for minutes
};

// For example, "00FF0041" becomes X'00FF0041', and "" becomes X'' for an empty binary value.
std::string HexLiteral(const std::string &digits)
{
    return "X'" + digits + "'";
}

// For example, "00FF" becomes '\x00FF'::bytea, the form PostgreSQL accepts.
std::string ByteaLiteral(const std::string &digits)
{
    return "'\\x" + digits + "'::bytea";
}

// The dialects are function-local statics, so the returned reference stays valid for the whole
// process.
const Dialect &DialectOf(Backend b)
{
    static const Dialect sqlite{"Data",
                                "BLOB",
                                "TEXT",
                                HexLiteral,
                                "12.5",
                                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                                "WHERE n < 1000000000) SELECT COUNT(*) FROM c"};
    static const Dialect pg{"PgData",     "BYTEA", "TEXT",
                            ByteaLiteral, "12.50", "SELECT pg_sleep(600)"};
    static const Dialect maria{"MariaData",
                               "LONGBLOB",
                               "LONGTEXT CHARACTER SET utf8mb4",
                               HexLiteral,
                               "12.50",
                               "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                               "WHERE n < 1000000000) SELECT COUNT(*) FROM c"};
    // Any value other than Sqlite or PostgreSql maps to the MariaDB dialect.
    return b == Backend::Sqlite ? sqlite : b == Backend::PostgreSql ? pg : maria;
}

// Gives each parameterized test a readable suffix instead of a number.
std::string BackendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::Sqlite       ? "SQLite"
           : info.param == Backend::PostgreSql ? "PostgreSql"
                                               : "MariaDb";
}

// Every table and view these tests make, dropped before each test on a server.
const char *const kMadeViews[] = {"big_orders"};
// The server databases outlive a test, so these names are dropped in SetUp. The SQLite files are
// deleted instead.
const char *const kMadeTables[] = {"orders", "odd \"name\"", "v", "seq", "p", "t"};

// Fixture that writes the ODBC configuration, opens the backend's data source, and allocates one
// statement st that tests use by default. db and st are closed in TearDown unless a test has
// already closed them and left them null.
class EngineDataBase : public EngineTest {
protected:
    // The non-parameterized SQLite tests use this default. EngineData overrides it with the test
    // parameter.
    virtual Backend Kind() const { return Backend::Sqlite; }
    const Dialect &D() const { return DialectOf(Kind()); }
    bool Pg() const { return Kind() == Backend::PostgreSql; }
    bool Maria() const { return Kind() == Backend::MariaDb; }

    void SetUp() override
    {
        EngineTest::SetUp();
        // The server backends go through the macro, which may skip the test, before any files are
        // written.
        if (Kind() != Backend::Sqlite) {
            const TDbKind kind =
                Kind() == Backend::PostgreSql ? TDbKind::PostgreSql : TDbKind::MariaDb;
            MYR_DB_SERVER_OR_SKIP(server, kind);
        }
        // The data sources of every backend in one odbc.ini, the same for every test; the
        // SQLite files are made afresh.
        const std::string odbcDir = std::getenv("ODBCSYSINI");
        // Deleting the SQLite files gives each test empty Data and Fresh databases.
        for (const char *file : {"/data.db", "/fresh.db"})
            std::remove((odbcDir + file).c_str());
        std::string ini = "[Data]\nDriver=SQLite3\nDatabase=" + odbcDir +
                          "/data.db\n\n[Fresh]\nDriver=SQLite3\nDatabase=" + odbcDir +
                          "/fresh.db\n\n";
        std::string drivers;
        // A server that Shared does not return gets no data source and no driver section.
        for (TDbKind kind : myr::test::kDbKinds) {
            if (TDbServer *server = TDbServer::Shared(kind)) {
                std::string section =
                    server->DataSourceSection(kind == TDbKind::PostgreSql ? "PgData" : "MariaData");
                // MariaDB's connection character set is the data source's choice.
                if (kind == TDbKind::MariaDb)
                    section.insert(section.size() - 1, "CHARSET=utf8mb4\n");
                // The data source holds the login as well, for an alias that names none.
                section.insert(section.size() - 1,
                               std::string("Password=") + TDbServer::kPassword + "\n");
                ini += section;
                drivers += myr::test::OdbcInstSection(kind);
            }
        }
        WriteOdbc(ini, drivers);
        // The driver manager keeps what it read of these files for the process while their
        // time is the same (to the second): each write gets a time of its own.
        static time_t stamp = 1000000000;
        ++stamp;
        const utimbuf times{stamp, stamp};
        for (const char *file : {"/odbc.ini", "/odbcinst.ini"})
            utime((odbcDir + file).c_str(), &times);
        // Init runs only after the ODBC files are written. The drops below need the open database
        // and the statement.
        Init();
        OpenDb();
        ASSERT_EQ(api.DbiAllocStmt(db, &st), DBIERR_NONE) << ErrorStackText();
        if (Kind() != Backend::Sqlite) {
            // The view is dropped before the tables because it selects from orders.
            for (const char *view : kMadeViews)
                MustExec("DROP VIEW IF EXISTS " + Quote(view));
            for (const char *table : kMadeTables)
                MustExec("DROP TABLE IF EXISTS " + Quote(table));
        }
    }
    void OpenDb()
    {
        // SQLite takes no login, so the login text is empty. The servers get the user name and
        // password as parameter lines.
        const std::string login = Kind() == Backend::Sqlite
                                      ? std::string()
                                      : std::string("USER NAME=") + TDbServer::kUser +
                                            "\nPASSWORD=" + TDbServer::kPassword;
        ASSERT_EQ(api.DbiOpenDatabase(nullptr, D().dsn, login.c_str(), &db), DBIERR_NONE)
            << ErrorStackText();
    }
    // Quotes a name, with an optional schema, through the engine for the open database. Callers
    // use the result to build statement text.
    std::string Quote(const std::string &name, const char *schema = nullptr)
    {
        uint32_t len = 0;
        char buf[256] = {};
        EXPECT_EQ(api.DbiQuoteName(db, schema, name.c_str(), buf, sizeof buf, &len), DBIERR_NONE);
        return buf;
    }
    // The statement is closed before its database. Each close is skipped when a test has already
    // closed the handle and left it null.
    void TearDown() override
    {
        if (st) {
            EXPECT_EQ(api.DbiCloseStmt(&st), DBIERR_NONE);
        }
        if (db) {
            EXPECT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE);
        }
        EngineTest::TearDown();
    }

    // Runs on st unless another statement is given. params.data() is passed as the parameter
    // array, and its size is cast to uint16_t.
    DBIResult Exec(const std::string &sql, const std::vector<const char *> &params = {},
                   hDBIStmt on = nullptr)
    {
        return api.DbiExecSQL(on ? on : st, sql.c_str(), static_cast<uint16_t>(params.size()),
                              params.data());
    }
    void MustExec(const std::string &sql, const std::vector<const char *> &params = {})
    {
        ASSERT_EQ(Exec(sql, params), DBIERR_NONE) << sql << "\n" << ErrorStackText();
    }
    // Reads a value in two calls. The first, without a buffer, returns only the length and flags,
    // and a NULL flag gives nullopt. The second copies into a buffer of that length, trimmed to
    // what was copied, so an empty value comes back as "" and not nullopt.
    std::optional<std::string> Value(uint32_t row, uint16_t field, hDBIStmt on = nullptr)
    {
        uint64_t length = 0;
        uint16_t flags = 0;
        hDBIStmt s = on ? on : st;
        EXPECT_EQ(api.DbiGetValue(s, row, field, 0, nullptr, 0, nullptr, &length, &flags),
                  DBIERR_NONE);
        if (flags & DBIVAL_NULL)
            return std::nullopt;
        std::string bytes(length, '\0');
        uint32_t copied = 0;
        EXPECT_EQ(api.DbiGetValue(s, row, field, 0, bytes.data(), uint32_t(length), &copied,
                                  nullptr, nullptr),
                  DBIERR_NONE);
        bytes.resize(copied);
        return bytes;
    }
    // Every record of the statement's result, read in blocks of blockRows.
    std::vector<Row> FetchAll(uint32_t blockRows = 100, hDBIStmt on = nullptr)
    {
        // The field count is read once before fetching and used for every block.
        hDBIStmt s = on ? on : st;
        STMTProps props{};
        EXPECT_EQ(api.DbiGetStmtProps(s, &props), DBIERR_NONE);
        std::vector<Row> rows;
        for (;;) {
            uint32_t n = 0;
            // The loop stops on EOF and also on any other error, after reporting it, so a failing
            // fetch cannot loop forever.
            const DBIResult rc = api.DbiFetchBlock(s, blockRows, 0, &n);
            if (rc == DBIERR_EOF)
                break;
            EXPECT_EQ(rc, DBIERR_NONE) << ErrorStackText();
            if (rc != DBIERR_NONE)
                break;
            EXPECT_LE(n, blockRows);
            for (uint32_t r = 0; r < n; ++r) {
                Row row;
                for (uint16_t f = 1; f <= props.iFields; ++f)
                    row.push_back(Value(r, f, s));
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }
    std::vector<Row> Query(const std::string &sql, const std::vector<const char *> &params = {})
    {
        EXPECT_EQ(Exec(sql, params), DBIERR_NONE) << sql << "\n" << ErrorStackText();
        return FetchAll();
    }
    // The records of a catalog cursor as text fields.
    std::vector<std::vector<std::string>> Records(hDBICur cur)
    {
        CURProps p{};
        EXPECT_EQ(api.DbiGetCursorProps(cur, &p), DBIERR_NONE);
        // The buffers are sized from the cursor's own properties.
        std::vector<char> rec(p.iRecBufSize), field(p.iMaxFieldLen);
        std::vector<std::vector<std::string>> out;
        while (api.DbiGetNextRecord(cur, 0, rec.data(), nullptr) == DBIERR_NONE) {
            std::vector<std::string> r;
            for (uint16_t f = 1; f <= p.iFields; ++f) {
                EXPECT_EQ(api.DbiGetField(cur, f, rec.data(), field.data(), nullptr), DBIERR_NONE);
                // Each field is read as NUL-terminated text.
                r.emplace_back(field.data());
            }
            out.push_back(std::move(r));
        }
        // Records closes the cursor it was given, so callers must not use or close it afterwards.
        EXPECT_EQ(api.DbiCloseCursor(&cur), DBIERR_NONE);
        return out;
    }
    int64_t RowsAffected()
    {
        STMTProps props{};
        EXPECT_EQ(api.DbiGetStmtProps(st, &props), DBIERR_NONE);
        return props.iRowsAffected;
    }

    hDBIDb db = nullptr;
    hDBIStmt st = nullptr;
};

// Runs every TEST_P once for each backend, with Kind taken from the test parameter.
class EngineData : public EngineDataBase, public ::testing::WithParamInterface<Backend> {
protected:
    Backend Kind() const override { return GetParam(); }
};

using EngineDataSqlite = EngineDataBase;

// Shorthand for an expected non-NULL value in Row comparisons.
std::optional<std::string> S(const char *text)
{
    return std::string(text);
}

}  // namespace

TEST_P(EngineData, TablesViewsAndTheirFieldsAreListed)
{
    MustExec(
        "CREATE TABLE orders (id INTEGER NOT NULL, customer VARCHAR(40), total NUMERIC(10,2))");
    // The name holds double quotes, so it is created through Quote.
    MustExec("CREATE TABLE " + Quote("odd \"name\"") + " (x INTEGER)");
    MustExec("CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100");

    hDBICur cur = nullptr;
    ASSERT_EQ(api.DbiOpenTableList(db, 0, &cur), DBIERR_NONE) << ErrorStackText();
    auto tables = Records(cur);
    // The servers' test database holds a table of its own.
    std::erase_if(tables, [](const auto &r) { return r[0] == "items"; });
    std::sort(tables.begin(), tables.end());
    // The catalog reports the public schema on PostgreSQL and an empty schema elsewhere.
    const std::string schema = Pg() ? "public" : "";
    EXPECT_EQ(tables, (std::vector<std::vector<std::string>>{{"big_orders", schema, "VIEW"},
                                                             {"odd \"name\"", schema, "TABLE"},
                                                             {"orders", schema, "TABLE"}}));

    ASSERT_EQ(api.DbiOpenFieldList(db, nullptr, "orders", &cur), DBIERR_NONE) << ErrorStackText();
    const auto fields = Records(cur);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0][0], "id");
    // Field 4 of the field list is nullability, "0" for NOT NULL and "1" for nullable. Field 2 is
    // the length.
    EXPECT_EQ(fields[0][4], "0") << "NOT NULL";
    EXPECT_EQ(fields[1][0], "customer");
    EXPECT_EQ(fields[1][2], "40");
    EXPECT_EQ(fields[1][4], "1");
    EXPECT_TRUE(fields[1][5] == "12" || fields[1][5] == "-9") << "(W)VARCHAR: " << fields[1][5];
    EXPECT_EQ(fields[2][0], "total");

    EXPECT_EQ(api.DbiOpenFieldList(db, nullptr, "no_such_table", &cur), DBIERR_OBJNOTFOUND);

    // A name with quotes in it opens as a table.
    ASSERT_EQ(api.DbiExecTable(st, nullptr, "odd \"name\""), DBIERR_NONE) << ErrorStackText();
    // Inside a name, the quote character is doubled: backquotes for MariaDB, double quotes for the
    // others.
    EXPECT_EQ(Quote("a\"b`c", "main"), Maria() ? "`main`.`a\"b``c`" : "\"main\".\"a\"\"b`c\"");
}

TEST_P(EngineData, ValuesComeAsTextOrBytesWithNullToldApartFromEmpty)
{
    MustExec(std::string("CREATE TABLE v (id INTEGER, t ") + D().longTextType + ", b " +
             D().blobType + ", d DATE, n NUMERIC(10,2), r REAL)");
    const std::string longText(200000, 'x');
    MustExec("INSERT INTO v VALUES (1, NULL, NULL, NULL, NULL, NULL)");
    // Row 2 holds an empty text, an empty binary value, a leap day and 12.5, so each empty value
    // can be told from NULL.
    MustExec("INSERT INTO v VALUES (2, '', " + D().hex("") + ", '2024-02-29', 12.5, -0.25)");
    // Text outside ASCII goes in as a parameter, so it reaches the database as bytes rather than
    // through the statement text.
    MustExec("INSERT INTO v VALUES (3, ?, " + D().hex("00FF0041") + ", '1999-12-31', 0, 1e10)",
             {"Grüße, 東京 ✓"});
    // 200000 characters, far longer than a single piece, so the value must be put together from
    // several reads.
    MustExec("INSERT INTO v VALUES (4, ?, NULL, NULL, NULL, NULL)", {longText.c_str()});

    const auto rows = Query("SELECT t, b, d, n FROM v ORDER BY id");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(rows[1][0], S("")) << "an empty text is not NULL";
    EXPECT_EQ(rows[1][2], S("2024-02-29"));
    EXPECT_EQ(rows[1][1], S("")) << "an empty binary value is not NULL";
    EXPECT_EQ(rows[1][3], S(D().twelveAndAHalf));
    EXPECT_EQ(rows[2][0], S("Grüße, 東京 ✓"));
    EXPECT_EQ(rows[2][1], std::string("\0\xff\0A", 4)) << "binary values are bytes";
    EXPECT_EQ(rows[3][0]->size(), longText.size()) << "a long value comes whole in pieces";
    EXPECT_EQ(rows[3][0], longText);

    COLDesc d{};
    // Column 2 of the last query is b. There are only 4 columns, so 5 is refused.
    ASSERT_EQ(api.DbiGetColumnDesc(st, 2, &d), DBIERR_NONE);
    EXPECT_STREQ(d.szName, "b");
    EXPECT_EQ(d.bBinary, 1);
    EXPECT_EQ(api.DbiGetColumnDesc(st, 5, &d), DBIERR_INVALIDPARAM);

    // Kept up to a limit, a value is cut on a character boundary and says so; a piece is read
    // from an offset.
    MustExec("SELECT t FROM v WHERE id = 3");
    uint32_t n = 0;
    // The third argument, 10, keeps at most 10 bytes of each value for this block.
    ASSERT_EQ(api.DbiFetchBlock(st, 1, 10, &n), DBIERR_NONE);
    uint64_t length = 0;
    uint16_t flags = 0;
    char piece[16] = {};
    uint32_t copied = 0;
    // Reads 4 bytes starting at offset 2 of the kept value, and also returns its length and flags.
    ASSERT_EQ(api.DbiGetValue(st, 0, 1, 2, piece, 4, &copied, &length, &flags), DBIERR_NONE);
    EXPECT_EQ(length, 9u) << "\"Grüße, \" is 9 bytes; a 10th would split \"東\"";
    EXPECT_EQ(std::string(piece, copied), "üß") << "bytes 2 to 5";
    EXPECT_EQ(flags, DBIVAL_CUT);
    // The block holds a single record, so row index 1 is out of range.
    EXPECT_EQ(api.DbiGetValue(st, 1, 1, 0, piece, 4, &copied, &length, &flags), DBIERR_INVALIDPARAM)
        << "only one record in the block";
}

TEST_P(EngineData, RecordsComeInBlocksUntilTheEnd)
{
    MustExec("CREATE TABLE seq (n INTEGER)");
    // Fills seq with 1 to 1000 through a recursive query, so no loop of inserts is needed.
    MustExec("INSERT INTO seq WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
             "WHERE n < 1000) SELECT n FROM c");
    ASSERT_EQ(api.DbiExecSQL(st, "SELECT n FROM seq ORDER BY n", 0, nullptr), DBIERR_NONE)
        << ErrorStackText();
    // With blocks of 64, the loop gets 15 full blocks, then 40 rows, then EOF.
    const auto rows = FetchAll(64);
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front()[0], S("1"));
    EXPECT_EQ(rows.back()[0], S("1000"));
    STMTProps props{};
    ASSERT_EQ(api.DbiGetStmtProps(st, &props), DBIERR_NONE);
    EXPECT_EQ(props.bEof, 1);
    // Starts at 7 so the test sees the count reset to 0 on EOF.
    uint32_t n = 7;
    EXPECT_EQ(api.DbiFetchBlock(st, 64, 0, &n), DBIERR_EOF) << "and again after the end";
    EXPECT_EQ(n, 0u);

    MustExec("DELETE FROM seq WHERE n > 990");
    // The delete removes the values 991 to 1000, which is 10 rows.
    EXPECT_EQ(RowsAffected(), 10);
    // A statement that returned no result set refuses to fetch.
    EXPECT_EQ(api.DbiFetchBlock(st, 1, 0, &n), DBIERR_NOTSUPPORTED) << "a DELETE gives no records";
}

// Values travel as parameters: a quote in one finds its row and changes nothing else.
TEST_P(EngineData, ParametersAreValuesNeverStatementText)
{
    MustExec("CREATE TABLE p (name VARCHAR(40), note VARCHAR(40))");
    // One name holds a quote, and another would change the query's meaning if pasted into the
    // statement text.
    for (const char *name : {"O'Brien", "plain", "x' OR '1'='1"})
        MustExec("INSERT INTO p VALUES (?, 'before')", {name});
    MustExec("UPDATE p SET note = ? WHERE name = ?", {"after", "O'Brien"});
    // Exactly one row matches, so the quote was compared as part of the value.
    EXPECT_EQ(RowsAffected(), 1);
    MustExec("UPDATE p SET note = ? WHERE name = ?", {"after", "x' OR '1'='1"});
    EXPECT_EQ(RowsAffected(), 1);
    // Only "plain" still has the old note, so each update touched only its own row.
    EXPECT_EQ(Query("SELECT name FROM p WHERE note = ? ORDER BY name", {"before"}),
              (std::vector<Row>{{S("plain")}}));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM p WHERE note = ?", {nullptr}),
              (std::vector<Row>{{S("0")}}))
        << "a NULL parameter equals nothing";
}

TEST_P(EngineData, ChangesInATransactionAreKeptOnlyOnCommit)
{
    MustExec("CREATE TABLE t (n INTEGER)");
    MustExec("INSERT INTO t VALUES (1)");
    // Counts the rows through the shared statement, which every check after a rollback or commit
    // reuses.
    const auto count = [&] { return Query("SELECT COUNT(*) FROM t")[0][0]; };

    ASSERT_EQ(api.DbiBeginTran(db, DBIISO_DEFAULT), DBIERR_NONE) << ErrorStackText();
    // A second begin on the same database is refused while one is open.
    EXPECT_EQ(api.DbiBeginTran(db, DBIISO_DEFAULT), DBIERR_INTRANSACTION);
    MustExec("INSERT INTO t VALUES (2)");
    EXPECT_EQ(count(), S("2"));
    ASSERT_EQ(api.DbiEndTran(db, DBITRAN_ROLLBACK), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(count(), S("1"));
    // Once rolled back, no transaction is left to end.
    EXPECT_EQ(api.DbiEndTran(db, DBITRAN_ROLLBACK), DBIERR_NOTINTRANSACTION);

    ASSERT_EQ(api.DbiBeginTran(db, DBIISO_SERIALIZABLE), DBIERR_NONE) << ErrorStackText();
    MustExec("INSERT INTO t VALUES (3)");
    ASSERT_EQ(api.DbiEndTran(db, DBITRAN_COMMIT), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(count(), S("2"));

    // Closing the database with a transaction open drops its changes.
    ASSERT_EQ(api.DbiBeginTran(db, DBIISO_DEFAULT), DBIERR_NONE);
    MustExec("INSERT INTO t VALUES (4)");
    // Closing the database also closes st, so the old handle is now invalid.
    ASSERT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(api.DbiExecSQL(st, "SELECT 1", 0, nullptr), DBIERR_INVALIDHNDL)
        << "the statement closed with its database";
    // Cleared by hand so TearDown does not close it a second time.
    st = nullptr;
    OpenDb();
    ASSERT_EQ(api.DbiAllocStmt(db, &st), DBIERR_NONE);
    // Still 2 rows after reopening, so row 4, inserted in the open transaction, was dropped with
    // the close.
    EXPECT_EQ(count(), S("2"));
}

TEST_P(EngineData, TheDriversErrorsAreOnTheErrorStack)
{
    EXPECT_EQ(Exec("SELEC nonsense"), DBIERR_SQL);
    uint16_t n = 0;
    ASSERT_EQ(api.DbiGetErrorCount(&n), DBIERR_NONE);
    // At least two entries: the engine's error and the driver's own message.
    EXPECT_GE(n, 2) << ErrorStackText();
    EXPECT_NE(ErrorStackText().find("syntax"), std::string::npos) << ErrorStackText();
    EXPECT_EQ(Exec("SELECT * FROM missing_table"), DBIERR_SQL);
    EXPECT_NE(ErrorStackText().find("missing_table"), std::string::npos) << ErrorStackText();
    // The statement stays usable after an error.
    EXPECT_EQ(Query("SELECT 1 + 1"), (std::vector<Row>{{S("2")}}));
}

// A long statement runs without the engine lock: other calls go on meanwhile, and another
// thread cancels it.
TEST_P(EngineData, ARunningStatementIsCancelledFromAnotherThread)
{
    const std::string slow = D().slow;
    // done is atomic because the runner thread writes it while the main thread polls it.
    std::atomic<bool> done{false};
    // result is written only by the runner and read only after join, so it needs no atomic.
    DBIResult result = DBIERR_NONE;
    std::thread runner([&] {
        result = Exec(slow);
        done = true;
    });
    // Until the statement has started, a cancel may come too early; ask until it stops.
    for (int i = 0; i < 600 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The alias list includes the data source's name, and the main thread can read it while
        // the statement runs.
        EXPECT_NE(AliasList().find(D().dsn), std::string::npos) << "engine calls go on";
        // The cancel is repeated every round, since one sent before the statement starts may do
        // nothing.
        EXPECT_EQ(api.DbiCancelStmt(st), DBIERR_NONE);
    }
    // Waits for the runner, so result and done are final before they are read.
    runner.join();
    EXPECT_TRUE(done);
    // MariaDB's driver ends a killed statement as one that finished.
    if (!Maria()) {
        EXPECT_EQ(result, DBIERR_CANCELED) << ErrorStackText();
    }
    EXPECT_EQ(Query("SELECT 7"), (std::vector<Row>{{S("7")}})) << "usable after a cancel";
}

TEST_P(EngineData, AnAliasWithoutALoginTakesTheDataSourcesOwn)
{
    hDBIDb other = nullptr;
    // A null login opens the data source on the user name and password in its own odbc.ini
    // section, which SetUp wrote for the servers.
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, D().dsn, nullptr, &other), DBIERR_NONE)
        << ErrorStackText();
    hDBIStmt s = nullptr;
    ASSERT_EQ(api.DbiAllocStmt(other, &s), DBIERR_NONE);
    EXPECT_EQ(api.DbiExecSQL(s, "SELECT 1", 0, nullptr), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(api.DbiCloseStmt(&s), DBIERR_NONE);
    EXPECT_EQ(api.DbiCloseDatabase(&other), DBIERR_NONE);
}

TEST_F(EngineDataSqlite, AStandardAliasListsItsReadableTableFilesAndRunsNoStatements)
{
    const std::string dir = Path("tables");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    // Four files, so the listing can show which names count as tables. readme.md is left out.
    for (const char *name : {"CUSTOMER.DB", "orders.dbf", "notes.txt", "readme.md"})
        WriteFile(dir + "/" + name, "x");
    ASSERT_EQ(api.DbiAddAlias(nullptr, "FILES", "STANDARD", ("PATH=" + dir).c_str()), DBIERR_NONE);
    hDBIDb files = nullptr;
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, "FILES", nullptr, &files), DBIERR_NONE)
        << ErrorStackText();
    hDBICur cur = nullptr;
    ASSERT_EQ(api.DbiOpenTableList(files, 0, &cur), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(Records(cur), (std::vector<std::vector<std::string>>{{"CUSTOMER.DB", "", "TABLE"},
                                                                   {"notes.txt", "", "TABLE"},
                                                                   {"orders.dbf", "", "TABLE"}}));
    hDBIStmt s = nullptr;
    // A STANDARD database refuses statements, and the message names the driver.
    EXPECT_EQ(api.DbiAllocStmt(files, &s), DBIERR_NOTSUPPORTED);
    EXPECT_NE(LastMessage().find("STANDARD"), std::string::npos) << LastMessage();
    EXPECT_EQ(api.DbiOpenFieldList(files, nullptr, "CUSTOMER.DB", &cur), DBIERR_NOTSUPPORTED);

    // A directory it cannot read any more is said so.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    // Listing it again reports a read error whose message includes the path.
    EXPECT_EQ(api.DbiOpenTableList(files, 0, &cur), DBIERR_READERR);
    EXPECT_NE(LastMessage().find(dir), std::string::npos) << LastMessage();
    EXPECT_EQ(api.DbiCloseDatabase(&files), DBIERR_NONE);
}

TEST_F(EngineDataSqlite, HandlesAndArgumentsAreChecked)
{
    // A database handle passed where a statement is expected must be refused as an invalid handle.
    hDBIStmt bogus = reinterpret_cast<hDBIStmt>(db);  // a handle of another kind
    EXPECT_EQ(api.DbiExecSQL(bogus, "SELECT 1", 0, nullptr), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiCancelStmt(nullptr), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiExecSQL(st, nullptr, 0, nullptr), DBIERR_INVALIDPARAM);
    // One parameter announced, but no array given.
    EXPECT_EQ(api.DbiExecSQL(st, "SELECT ?", 1, nullptr), DBIERR_INVALIDPARAM);
    // A block of zero rows is refused, like the null count pointer.
    EXPECT_EQ(api.DbiFetchBlock(st, 0, 0, nullptr), DBIERR_INVALIDPARAM);
    // 7 and 9 are neither a transaction end nor an isolation level the engine accepts.
    EXPECT_EQ(api.DbiEndTran(db, 7), DBIERR_INVALIDPARAM);
    EXPECT_EQ(api.DbiBeginTran(db, 9), DBIERR_INVALIDPARAM);
    hDBIStmt closed = st;
    ASSERT_EQ(api.DbiCloseStmt(&st), DBIERR_NONE);
    EXPECT_EQ(st, nullptr);
    // With a null output, the argument is checked first: INVALIDPARAM, even though the handle is
    // already closed.
    EXPECT_EQ(api.DbiGetStmtProps(closed, nullptr), DBIERR_INVALIDPARAM);
    STMTProps p{};
    EXPECT_EQ(api.DbiGetStmtProps(closed, &p), DBIERR_INVALIDHNDL);
}

// A C program binds the new entry points by ordinal and reads a database with them.
TEST_F(EngineDataSqlite, ACClientReadsADatabase)
{
    const std::string client = std::string(MYR_BINARY_DIR) + "/tests/engine/velko_cclient";
    // Both handles are closed first. The closes also set st and db to null, so TearDown skips
    // them.
    ASSERT_EQ(api.DbiCloseStmt(&st), DBIERR_NONE);
    ASSERT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE);
    // The client gets the engine library's path and the data source Fresh. A zero status from
    // std::system means the client exited successfully.
    const std::string cmd = "'" + client + "' '" + LibraryPath() + "' Fresh";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// EngineData runs on all three backends, named by BackendName. Server runs depend on the check in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Backends, EngineData,
                         ::testing::Values(Backend::Sqlite, Backend::PostgreSql, Backend::MariaDb),
                         BackendName);
