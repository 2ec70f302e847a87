// What an open database holds, read through the engine: tables, fields, statements, blocks of
// records, values, transactions, errors and cancel, with the real driver manager and the real
// SQLite ODBC driver.
#include "velkoapi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using Row = std::vector<std::optional<std::string>>;

class EngineData : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The driver manager keeps what it read of odbc.ini for the process (by the file's
        // time, to the second): the data sources stay the same in every test, their files are
        // made afresh.
        const std::string odbcDir = std::getenv("ODBCSYSINI");
        for (const char *file : {"/data.db", "/fresh.db"})
            std::remove((odbcDir + file).c_str());
        WriteOdbc("[Data]\nDriver=SQLite3\nDatabase=" + odbcDir +
                  "/data.db\n\n[Fresh]\nDriver=SQLite3\nDatabase=" + odbcDir + "/fresh.db\n");
        Init();
        ASSERT_EQ(api.DbiOpenDatabase(nullptr, "Data", nullptr, &db), DBIERR_NONE)
            << ErrorStackText();
        ASSERT_EQ(api.DbiAllocStmt(db, &st), DBIERR_NONE) << ErrorStackText();
    }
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
        hDBIStmt s = on ? on : st;
        STMTProps props{};
        EXPECT_EQ(api.DbiGetStmtProps(s, &props), DBIERR_NONE);
        std::vector<Row> rows;
        for (;;) {
            uint32_t n = 0;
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
        std::vector<char> rec(p.iRecBufSize), field(p.iMaxFieldLen);
        std::vector<std::vector<std::string>> out;
        while (api.DbiGetNextRecord(cur, 0, rec.data(), nullptr) == DBIERR_NONE) {
            std::vector<std::string> r;
            for (uint16_t f = 1; f <= p.iFields; ++f) {
                EXPECT_EQ(api.DbiGetField(cur, f, rec.data(), field.data(), nullptr), DBIERR_NONE);
                r.emplace_back(field.data());
            }
            out.push_back(std::move(r));
        }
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

std::optional<std::string> S(const char *text)
{
    return std::string(text);
}

}  // namespace

TEST_F(EngineData, TablesViewsAndTheirFieldsAreListed)
{
    MustExec(
        "CREATE TABLE orders (id INTEGER NOT NULL, customer VARCHAR(40), total NUMERIC(10,2))");
    MustExec("CREATE TABLE \"odd \"\"name\"\"\" (x INTEGER)");
    MustExec("CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100");

    hDBICur cur = nullptr;
    ASSERT_EQ(api.DbiOpenTableList(db, 0, &cur), DBIERR_NONE) << ErrorStackText();
    auto tables = Records(cur);
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::vector<std::string>>{{"big_orders", "", "VIEW"},
                                                             {"odd \"name\"", "", "TABLE"},
                                                             {"orders", "", "TABLE"}}));

    ASSERT_EQ(api.DbiOpenFieldList(db, nullptr, "orders", &cur), DBIERR_NONE) << ErrorStackText();
    const auto fields = Records(cur);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0][0], "id");
    EXPECT_EQ(fields[0][4], "0") << "NOT NULL";
    EXPECT_EQ(fields[1][0], "customer");
    EXPECT_EQ(fields[1][2], "40");
    EXPECT_EQ(fields[1][4], "1");
    EXPECT_EQ(fields[2][0], "total");

    EXPECT_EQ(api.DbiOpenFieldList(db, nullptr, "no_such_table", &cur), DBIERR_OBJNOTFOUND);

    // A name with quotes in it opens as a table.
    ASSERT_EQ(api.DbiExecTable(st, nullptr, "odd \"name\""), DBIERR_NONE) << ErrorStackText();
    char quoted[64];
    uint32_t len = 0;
    ASSERT_EQ(api.DbiQuoteName(db, "main", "a\"b", quoted, sizeof quoted, &len), DBIERR_NONE);
    EXPECT_STREQ(quoted, "\"main\".\"a\"\"b\"");
}

TEST_F(EngineData, ValuesComeAsTextOrBytesWithNullToldApartFromEmpty)
{
    MustExec("CREATE TABLE v (id INTEGER, t TEXT, b BLOB, d DATE, n NUMERIC(10,2), r REAL)");
    const std::string longText(200000, 'x');
    MustExec("INSERT INTO v VALUES (1, NULL, NULL, NULL, NULL, NULL)");
    MustExec("INSERT INTO v VALUES (2, '', X'', '2024-02-29', 12.5, -0.25)");
    MustExec("INSERT INTO v VALUES (3, ?, X'00FF0041', '1999-12-31', 0, 1e10)", {"Grüße, 東京 ✓"});
    MustExec("INSERT INTO v VALUES (4, ?, NULL, NULL, NULL, NULL)", {longText.c_str()});

    const auto rows = Query("SELECT t, b, d, n FROM v ORDER BY id");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(rows[1][0], S("")) << "an empty text is not NULL";
    EXPECT_EQ(rows[1][2], S("2024-02-29"));
    EXPECT_EQ(rows[1][3], S("12.5"));
    EXPECT_EQ(rows[2][0], S("Grüße, 東京 ✓"));
    EXPECT_EQ(rows[2][1], std::string("\0\xff\0A", 4)) << "binary values are bytes";
    EXPECT_EQ(rows[3][0]->size(), longText.size()) << "a long value comes whole in pieces";
    EXPECT_EQ(rows[3][0], longText);

    COLDesc d{};
    ASSERT_EQ(api.DbiGetColumnDesc(st, 2, &d), DBIERR_NONE);
    EXPECT_STREQ(d.szName, "b");
    EXPECT_EQ(d.bBinary, 1);
    EXPECT_EQ(api.DbiGetColumnDesc(st, 5, &d), DBIERR_INVALIDPARAM);

    // Kept up to a limit, a value is cut on a character boundary and says so; a piece is read
    // from an offset.
    MustExec("SELECT t FROM v WHERE id = 3");
    uint32_t n = 0;
    ASSERT_EQ(api.DbiFetchBlock(st, 1, 10, &n), DBIERR_NONE);
    uint64_t length = 0;
    uint16_t flags = 0;
    char piece[16] = {};
    uint32_t copied = 0;
    ASSERT_EQ(api.DbiGetValue(st, 0, 1, 2, piece, 4, &copied, &length, &flags), DBIERR_NONE);
    EXPECT_EQ(length, 9u) << "\"Grüße, \" is 9 bytes; a 10th would split \"東\"";
    EXPECT_EQ(std::string(piece, copied), "üß") << "bytes 2 to 5";
    EXPECT_EQ(flags, DBIVAL_CUT);
    EXPECT_EQ(api.DbiGetValue(st, 1, 1, 0, piece, 4, &copied, &length, &flags), DBIERR_INVALIDPARAM)
        << "only one record in the block";
}

TEST_F(EngineData, RecordsComeInBlocksUntilTheEnd)
{
    MustExec("CREATE TABLE seq (n INTEGER)");
    MustExec("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000) "
             "INSERT INTO seq SELECT n FROM c");
    ASSERT_EQ(api.DbiExecTable(st, nullptr, "seq"), DBIERR_NONE) << ErrorStackText();
    const auto rows = FetchAll(64);
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front()[0], S("1"));
    EXPECT_EQ(rows.back()[0], S("1000"));
    STMTProps props{};
    ASSERT_EQ(api.DbiGetStmtProps(st, &props), DBIERR_NONE);
    EXPECT_EQ(props.bEof, 1);
    uint32_t n = 7;
    EXPECT_EQ(api.DbiFetchBlock(st, 64, 0, &n), DBIERR_EOF) << "and again after the end";
    EXPECT_EQ(n, 0u);

    MustExec("DELETE FROM seq WHERE n > 990");
    EXPECT_EQ(RowsAffected(), 10);
    EXPECT_EQ(api.DbiFetchBlock(st, 1, 0, &n), DBIERR_NOTSUPPORTED) << "a DELETE gives no records";
}

// Values travel as parameters: a quote in one finds its row and changes nothing else.
TEST_F(EngineData, ParametersAreValuesNeverStatementText)
{
    MustExec("CREATE TABLE p (name VARCHAR(40), note VARCHAR(40))");
    for (const char *name : {"O'Brien", "plain", "x' OR '1'='1"})
        MustExec("INSERT INTO p VALUES (?, 'before')", {name});
    MustExec("UPDATE p SET note = ? WHERE name = ?", {"after", "O'Brien"});
    EXPECT_EQ(RowsAffected(), 1);
    MustExec("UPDATE p SET note = ? WHERE name = ?", {"after", "x' OR '1'='1"});
    EXPECT_EQ(RowsAffected(), 1);
    EXPECT_EQ(Query("SELECT name FROM p WHERE note = ? ORDER BY name", {"before"}),
              (std::vector<Row>{{S("plain")}}));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM p WHERE note = ?", {nullptr}),
              (std::vector<Row>{{S("0")}}))
        << "a NULL parameter equals nothing";
}

TEST_F(EngineData, ChangesInATransactionAreKeptOnlyOnCommit)
{
    MustExec("CREATE TABLE t (n INTEGER)");
    MustExec("INSERT INTO t VALUES (1)");
    const auto count = [&] { return Query("SELECT COUNT(*) FROM t")[0][0]; };

    ASSERT_EQ(api.DbiBeginTran(db, DBIISO_DEFAULT), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(api.DbiBeginTran(db, DBIISO_DEFAULT), DBIERR_INTRANSACTION);
    MustExec("INSERT INTO t VALUES (2)");
    EXPECT_EQ(count(), S("2"));
    ASSERT_EQ(api.DbiEndTran(db, DBITRAN_ROLLBACK), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(count(), S("1"));
    EXPECT_EQ(api.DbiEndTran(db, DBITRAN_ROLLBACK), DBIERR_NOTINTRANSACTION);

    ASSERT_EQ(api.DbiBeginTran(db, DBIISO_SERIALIZABLE), DBIERR_NONE) << ErrorStackText();
    MustExec("INSERT INTO t VALUES (3)");
    ASSERT_EQ(api.DbiEndTran(db, DBITRAN_COMMIT), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(count(), S("2"));

    // Closing the database with a transaction open drops its changes.
    ASSERT_EQ(api.DbiBeginTran(db, DBIISO_DEFAULT), DBIERR_NONE);
    MustExec("INSERT INTO t VALUES (4)");
    ASSERT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE) << ErrorStackText();
    EXPECT_EQ(api.DbiExecSQL(st, "SELECT 1", 0, nullptr), DBIERR_INVALIDHNDL)
        << "the statement closed with its database";
    st = nullptr;
    ASSERT_EQ(api.DbiOpenDatabase(nullptr, "Data", nullptr, &db), DBIERR_NONE);
    ASSERT_EQ(api.DbiAllocStmt(db, &st), DBIERR_NONE);
    EXPECT_EQ(count(), S("2"));
}

TEST_F(EngineData, TheDriversErrorsAreOnTheErrorStack)
{
    EXPECT_EQ(Exec("SELEC nonsense"), DBIERR_SQL);
    uint16_t n = 0;
    ASSERT_EQ(api.DbiGetErrorCount(&n), DBIERR_NONE);
    EXPECT_GE(n, 2) << ErrorStackText();
    EXPECT_NE(ErrorStackText().find("syntax error"), std::string::npos) << ErrorStackText();
    EXPECT_EQ(Exec("SELECT * FROM missing_table"), DBIERR_SQL);
    EXPECT_NE(ErrorStackText().find("missing_table"), std::string::npos) << ErrorStackText();
    // The statement stays usable after an error.
    EXPECT_EQ(Query("SELECT 1 + 1"), (std::vector<Row>{{S("2")}}));
}

// A long statement runs without the engine lock: other calls go on meanwhile, and another
// thread cancels it.
TEST_F(EngineData, ARunningStatementIsCancelledFromAnotherThread)
{
    const std::string slow = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                             "WHERE n < 1000000000) SELECT COUNT(*) FROM c";
    std::atomic<bool> done{false};
    DBIResult result = DBIERR_NONE;
    std::thread runner([&] {
        result = Exec(slow);
        done = true;
    });
    // Until the statement has started, a cancel may come too early; ask until it stops.
    for (int i = 0; i < 600 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_NE(AliasList().find("Data"), std::string::npos) << "engine calls go on";
        EXPECT_EQ(api.DbiCancelStmt(st), DBIERR_NONE);
    }
    runner.join();
    EXPECT_EQ(result, DBIERR_CANCELED);
    EXPECT_EQ(Query("SELECT 7"), (std::vector<Row>{{S("7")}})) << "usable after a cancel";
}

TEST_F(EngineData, AStandardAliasListsItsReadableTableFilesAndRunsNoStatements)
{
    const std::string dir = Path("tables");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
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
    EXPECT_EQ(api.DbiAllocStmt(files, &s), DBIERR_NOTSUPPORTED);
    EXPECT_NE(LastMessage().find("STANDARD"), std::string::npos) << LastMessage();
    EXPECT_EQ(api.DbiOpenFieldList(files, nullptr, "CUSTOMER.DB", &cur), DBIERR_NOTSUPPORTED);

    // A directory it cannot read any more is said so.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    EXPECT_EQ(api.DbiOpenTableList(files, 0, &cur), DBIERR_READERR);
    EXPECT_NE(LastMessage().find(dir), std::string::npos) << LastMessage();
    EXPECT_EQ(api.DbiCloseDatabase(&files), DBIERR_NONE);
}

TEST_F(EngineData, HandlesAndArgumentsAreChecked)
{
    hDBIStmt bogus = reinterpret_cast<hDBIStmt>(db);  // a handle of another kind
    EXPECT_EQ(api.DbiExecSQL(bogus, "SELECT 1", 0, nullptr), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiCancelStmt(nullptr), DBIERR_INVALIDHNDL);
    EXPECT_EQ(api.DbiExecSQL(st, nullptr, 0, nullptr), DBIERR_INVALIDPARAM);
    EXPECT_EQ(api.DbiExecSQL(st, "SELECT ?", 1, nullptr), DBIERR_INVALIDPARAM);
    EXPECT_EQ(api.DbiFetchBlock(st, 0, 0, nullptr), DBIERR_INVALIDPARAM);
    EXPECT_EQ(api.DbiEndTran(db, 7), DBIERR_INVALIDPARAM);
    EXPECT_EQ(api.DbiBeginTran(db, 9), DBIERR_INVALIDPARAM);
    hDBIStmt closed = st;
    ASSERT_EQ(api.DbiCloseStmt(&st), DBIERR_NONE);
    EXPECT_EQ(st, nullptr);
    EXPECT_EQ(api.DbiGetStmtProps(closed, nullptr), DBIERR_INVALIDPARAM);
    STMTProps p{};
    EXPECT_EQ(api.DbiGetStmtProps(closed, &p), DBIERR_INVALIDHNDL);
}

// A C program binds the new entry points by ordinal and reads a database with them.
TEST_F(EngineData, ACClientReadsADatabase)
{
    const std::string client = std::string(MYR_BINARY_DIR) + "/tests/engine/velko_cclient";
    ASSERT_EQ(api.DbiCloseStmt(&st), DBIERR_NONE);
    ASSERT_EQ(api.DbiCloseDatabase(&db), DBIERR_NONE);
    const std::string cmd = "'" + client + "' '" + LibraryPath() + "' Fresh";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
