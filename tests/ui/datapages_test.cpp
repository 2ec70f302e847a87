// The Data and Enter SQL pages on real databases: an SQLite file (the SQLite ODBC driver) and
// the PostgreSQL and MariaDB servers of tests/support/dbservers.h. A table of a million rows
// opens with only its first block read; values of every kind show as they are, NULL apart
// from empty text; filter values are bound, never part of the statement; edits are held in a
// transaction until Commit or Rollback; statements run on a worker and can be cancelled.

#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "shell/database.h"
#include "shell/datacursor.h"
#include "shell/dbengineerror.h"
#include "shell/enginetable.h"
#include "shell/session.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "ui/errorhandler.h"
#include "ui/infopages.h"
#include "tests/support/dbservers.h"
#include "ui/datagridmodel.h"
#include "ui/blobviewer.h"
#include "ui/datapage.h"
#include "ui/sqlpage.h"
#include "ui/transactionbar.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using myr::test::TDbKind;
using myr::test::TDbServer;

enum class Backend { Sqlite, PostgreSql, MariaDb };

struct TDialect {
    const char *Alias;
    const char *BlobType;
    const char *LongTextType;
    const char *Blob;           // the bytes 00 FF as a literal
    const char *Price;          // 12.5 in a NUMERIC(10,2) as the driver gives it
    const char *MillionRows;    // fills "big" (id, label) with ids 1..1000000
    const char *Slow;           // a statement that runs for minutes
    const char *TableOptions;   // after CREATE TABLE's columns
    const char *MillionSelect;  // gives n, 'row ' || n for n = 1..1000000, in order
    const char *BumpFunction;   // bump_price(): adds 1 to the price of item 1 (none in SQLite)
};

const TDialect &DialectOf(Backend b)
{
    static const TDialect sqlite{
        "GridLite",
        "BLOB",
        "TEXT",
        "X'00FF'",
        "12.5",
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000000) "
        "INSERT INTO big SELECT n, 'row ' || n FROM c",
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000000000) "
        "SELECT COUNT(*) FROM c",
        "",
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1000000) "
        "SELECT n, 'row ' || n FROM c",
        nullptr};
    static const TDialect pg{"PgGrid",
                             "BYTEA",
                             "TEXT",
                             "'\\x00ff'::bytea",
                             "12.50",
                             "INSERT INTO big SELECT g, 'row ' || g FROM "
                             "generate_series(1, 1000000) g",
                             "SELECT pg_sleep(600)",
                             "",
                             "SELECT g, 'row ' || g FROM generate_series(1, 1000000) g",
                             "CREATE OR REPLACE FUNCTION bump_price() RETURNS integer LANGUAGE sql "
                             "AS 'UPDATE grid_items SET price = price + 1 WHERE id = 1; SELECT 1'"};
    static const TDialect maria{"MariaGrid",
                                "LONGBLOB",
                                "LONGTEXT CHARACTER SET utf8mb4",
                                "X'00FF'",
                                "12.50",
                                "INSERT INTO big SELECT seq, CONCAT('row ', seq) FROM "
                                "seq_1_to_1000000",
                                "SELECT SLEEP(600)",
                                " DEFAULT CHARSET=utf8mb4",
                                "SELECT seq, CONCAT('row ', seq) FROM seq_1_to_1000000",
                                "CREATE OR REPLACE FUNCTION bump_price() RETURNS INT MODIFIES SQL "
                                "DATA BEGIN UPDATE grid_items SET price = price + 1 WHERE id = 1; "
                                "RETURN 1; END"};
    return b == Backend::Sqlite ? sqlite : b == Backend::PostgreSql ? pg : maria;
}

std::string BackendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::Sqlite       ? "SQLite"
           : info.param == Backend::PostgreSql ? "PostgreSql"
                                               : "MariaDb";
}

// A picture of one colour as the bytes of a PNG file.
QByteArray Png(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The program's key in the test's own user hive.
const QString kKey = QStringLiteral("Software\\Tarvex\\MyrAdmin\\1.0");
const QString kLongText = QString(100000, QChar(0x00E9));  // 200,000 bytes of UTF-8

class DataPagesTest : public TWindowTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() != Backend::Sqlite) {
            const TDbKind kind =
                GetParam() == Backend::PostgreSql ? TDbKind::PostgreSql : TDbKind::MariaDb;
            MYR_DB_SERVER_OR_SKIP(server, kind);
            std::string section = server->DataSourceSection(D().Alias);
            // The driver by its library: the shared odbcinst.ini stays as it is.
            const std::string driver = std::string("Driver=") + myr::test::DbDriverName(kind);
            section.replace(section.find(driver), driver.size(),
                            std::string("Driver=") + myr::test::DbDriverLibrary(kind));
            if (kind == TDbKind::MariaDb)
                section.insert(section.size() - 1, "CHARSET=utf8mb4\n");
            m_sources = QString::fromStdString("\n" + section);
        } else {
            // One file for the process: the driver manager keeps the first path it read.
            m_sources = QStringLiteral("\n[GridLite]\nDriver=SQLite3\nDatabase=%1\n\n")
                            .arg(SharedOdbc().Dir().FilePath(QStringLiteral("grid.db")));
        }
        m_savedOdbcIni = AppendToOdbcIni(m_sources);
        TWindowTest::SetUp();
        m_db = std::make_unique<TDatabase>(Session());
        m_db->SetDatabaseName(QString::fromLatin1(D().Alias));
        QStringList login;
        if (GetParam() != Backend::Sqlite)
            login << QStringLiteral("PASSWORD=") + QString::fromLatin1(TDbServer::kPassword);
        ASSERT_NO_THROW(m_db->Open(login));
        for (const char *table : {"grid_items", "big", "twins"})
            Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QString::fromLatin1(table)));
        Exec(QStringLiteral("CREATE TABLE grid_items (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                            "note %1, data %2, born DATE, price NUMERIC(10,2))%3")
                 .arg(QString::fromLatin1(D().LongTextType), QString::fromLatin1(D().BlobType),
                      QString::fromLatin1(D().TableOptions)));
        Exec(QStringLiteral("INSERT INTO grid_items VALUES (1, 'plain', 'short', NULL, "
                            "'2024-02-29', 12.5)"));
        Exec(QStringLiteral("INSERT INTO grid_items VALUES (2, '', NULL, %1, NULL, NULL)")
                 .arg(QString::fromLatin1(D().Blob)));
        Exec(QStringLiteral("INSERT INTO grid_items VALUES (3, ?, ?, NULL, NULL, -0.01)"),
             {QStringLiteral("O'Brien"), kLongText});
        Exec(QStringLiteral("INSERT INTO grid_items VALUES (4, ?, NULL, NULL, NULL, NULL)"),
             {QStringLiteral("Grüße, \u65e5\u672c \u20ac")});
    }
    void TearDown() override
    {
        m_db.reset();
        TWindowTest::TearDown();
        if (!m_savedOdbcIni.isEmpty())
            RestoreOdbcIni(m_savedOdbcIni);
    }
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        Session().AddDriver(QStringLiteral("BRIDGE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                       QStringLiteral("ODBC DRIVER=SQLite3")});
        QStringList params{QStringLiteral("ODBC DSN=") + QString::fromLatin1(D().Alias)};
        if (GetParam() != Backend::Sqlite)
            params << QStringLiteral("USER NAME=") + QString::fromLatin1(TDbServer::kUser);
        Session().AddAlias(QString::fromLatin1(D().Alias), QStringLiteral("BRIDGE"), params);
    }

    const TDialect &D() const { return DialectOf(GetParam()); }

    void Exec(const QString &sql, const QList<std::optional<QString>> &params = {})
    {
        TDataCursor cursor(*m_db);
        ASSERT_NO_THROW(cursor.Execute(sql, params)) << sql.toStdString();
    }
    // The first value of a query's first row, read on another connection: what the server
    // holds for everybody (the text "(none)" without a row).
    QString ServerValue(const QString &sql)
    {
        // A direct engine connection: the tree takes the session's databases of the alias.
        namespace dbi = myr::dbi;
        const std::string login = GetParam() == Backend::Sqlite
                                      ? std::string()
                                      : std::string("USER NAME=") + TDbServer::kUser +
                                            "\nPASSWORD=" + TDbServer::kPassword;
        hDBIDb other = nullptr;
        hDBIStmt stmt = nullptr;
        EXPECT_EQ(dbi::DbiOpenDatabase(Session().Handle(), D().Alias, login.c_str(), &other), 0);
        auto close = qScopeGuard([&] {
            if (stmt)
                dbi::DbiCloseStmt(&stmt);
            if (other)
                dbi::DbiCloseDatabase(&other);
        });
        uint32_t fetched = 0, copied = 0;
        char value[256] = {};
        if (dbi::DbiAllocStmt(other, &stmt) != 0 ||
            dbi::DbiExecSQL(stmt, sql.toUtf8().constData(), 0, nullptr) != 0)
            return QStringLiteral("(failed)");
        if (dbi::DbiFetchBlock(stmt, 1, 0, &fetched) != 0 || fetched == 0)
            return QStringLiteral("(none)");
        dbi::DbiGetValue(stmt, 0, 1, 0, value, sizeof value - 1, &copied, nullptr, nullptr);
        return QString::fromUtf8(value, copied);
    }
    // The model's row whose first column (id) is id.
    static int RowOf(const TDataGridModel &model, int id)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, 0).data().toString() == QString::number(id))
                return row;
        }
        return -1;
    }
    // The window's Data page of grid_items, through the tree of the open alias.
    TInfoPages *ShowGridItemsInWindow()
    {
        TDb *alias = Alias(QString::fromLatin1(D().Alias));
        alias->EnsureLoaded();
        Select(Child(Child(alias, QStringLiteral("Tables")), QStringLiteral("grid_items")));
        TInfoPages *pages = m_form->findChild<TInfoPages *>();
        pages->ShowPage(TInfoPages::PageData);
        return pages;
    }
    std::unique_ptr<TDataPage> NewDataPage()
    {
        auto page = std::make_unique<TDataPage>(kKey);
        page->resize(900, 500);
        page->show();
        page->ShowTable(m_db.get(), QString(), QStringLiteral("grid_items"));
        return page;
    }

    QString m_sources;
    QByteArray m_savedOdbcIni;
    std::unique_ptr<TDatabase> m_db;
};

TEST_P(DataPagesTest, EveryKindOfValueShowsAsItIsAndNullApartFromEmptyText)
{
    auto page = NewDataPage();
    TDataGridModel &model = *page->Model();
    ASSERT_EQ(model.rowCount(), 4);
    ASSERT_EQ(model.columnCount(), 6);
    EXPECT_TRUE(
        model.headerData(1, Qt::Horizontal).toString().startsWith(QStringLiteral("name\n")));
    EXPECT_TRUE(model.headerData(1, Qt::Horizontal)
                    .toString()
                    .endsWith(QStringLiteral("char(40)"), Qt::CaseInsensitive))
        << model.headerData(1, Qt::Horizontal).toString().toStdString();
    const int plain = RowOf(model, 1), empty = RowOf(model, 2), quoted = RowOf(model, 3),
              unicode = RowOf(model, 4);
    ASSERT_GE(std::min({plain, empty, quoted, unicode}), 0);
    auto cell = [&](int row, int column) { return model.index(row, column); };

    // Empty text is no NULL; NULL shows "(null)" apart (greyed, italic).
    EXPECT_EQ(cell(empty, 1).data().toString(), QString());
    EXPECT_FALSE(cell(empty, 1).data(TDataGridModel::NullRole).toBool());
    EXPECT_EQ(cell(empty, 2).data().toString(), QStringLiteral("(null)"));
    EXPECT_TRUE(cell(empty, 2).data(TDataGridModel::NullRole).toBool());
    EXPECT_TRUE(cell(empty, 2).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(cell(empty, 2).data(Qt::EditRole).isValid());
    // Bytes, dates, numbers and text beyond ASCII.
    EXPECT_EQ(cell(empty, 3).data().toString(), QStringLiteral("0x00FF"));
    EXPECT_EQ(cell(empty, 3).data(TDataGridModel::BytesRole).toByteArray(),
              QByteArray("\0\xff", 2));
    EXPECT_EQ(cell(plain, 4).data().toString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(cell(plain, 5).data().toString(), QString::fromLatin1(D().Price));
    EXPECT_EQ(cell(plain, 5).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(cell(unicode, 1).data().toString(), QStringLiteral("Grüße, \u65e5\u672c \u20ac"));
    EXPECT_EQ(cell(quoted, 1).data().toString(), QStringLiteral("O'Brien"));
    // A long text shows its beginning; the whole is read when the cell is opened.
    EXPECT_TRUE(cell(quoted, 2).data(TDataGridModel::LongRole).toBool());
    EXPECT_LT(cell(quoted, 2).data().toString().size(), 1000);
    EXPECT_EQ(model.FullValue(quoted, 2).Text(), kLongText);
    EXPECT_EQ(model.FullValue(quoted, 2).Bytes.size(), 200000);

    Shot(page.get(),
         QStringLiteral("datapage_") + QString::fromStdString(BackendName({GetParam(), 0})));
}

TEST_P(DataPagesTest, AMillionRowsOpenWithTheirFirstBlockAndScrollWithoutHoldingThem)
{
    Exec(QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, label VARCHAR(20))"));
    Exec(QString::fromLatin1(D().MillionRows));
    TDataPage page(kKey);
    page.resize(800, 400);
    page.show();
    page.ShowTable(m_db.get(), QString(), QStringLiteral("big"));
    Settle();
    TDataGridModel &model = *page.Model();
    // The first block shows before the rows are counted.
    EXPECT_FALSE(model.RowCountKnown());
    EXPECT_EQ(model.rowCount(), TDataGridModel::kBlockRows);
    EXPECT_LE(model.HeldRows(), TDataGridModel::kBlockRows);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("row 1"));
    EXPECT_EQ(
        page.RowsLabel()->text(),
        QStringLiteral("First %L1 rows (more as you scroll)").arg(TDataGridModel::kBlockRows));
    // Reaching the end of that block counts them: the scroll bar grows to the whole table.
    QScrollBar *bar = page.Grid()->verticalScrollBar();
    const int firstMaximum = bar->maximum();
    page.Grid()->scrollToBottom();
    Settle();
    EXPECT_TRUE(model.RowCountKnown());
    EXPECT_EQ(model.rowCount(), 1000000);
    EXPECT_GT(bar->maximum(), firstMaximum);
    EXPECT_EQ(page.RowsLabel()->text(), QStringLiteral("%L1 rows").arg(1000000));

    // To the end and back, as a user drags the scroll bar: what is held stays a few blocks.
    for (int step = 0; step <= 20; ++step) {
        bar->setValue(bar->maximum() / 20 * step);
        Settle();
        EXPECT_LE(model.HeldRows(), TDataGridModel::kBlockRows * TDataGridModel::kKeptBlocks);
    }
    page.Grid()->scrollToBottom();
    Settle();
    EXPECT_EQ(model.index(999999, 1).data().toString(), QStringLiteral("row 1000000"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("row 1"));
    EXPECT_LE(model.HeldRows(), TDataGridModel::kBlockRows * TDataGridModel::kKeptBlocks);

    // Sorting is the server's: a click on the first column (sorted by it from the start) puts
    // the last id first.
    EXPECT_EQ(page.Grid()->horizontalHeader()->sortIndicatorSection(), 0);
    page.Grid()->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(model.SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("1000000"));
    EXPECT_TRUE(model.LastStatement().contains(QStringLiteral("ORDER BY")));
    // Another order keeps the count already made: the scroll bar still spans the table.
    EXPECT_TRUE(model.RowCountKnown());
    EXPECT_EQ(model.rowCount(), 1000000);
}

TEST_P(DataPagesTest, FilterValuesAreBoundSoAQuoteFindsItsRowAndChangesNothing)
{
    auto page = NewDataPage();
    TDataGridModel &model = *page->Model();
    struct {
        const char *Column;
        TDataFilter::Op Op;
        QString Value;
        QStringList Ids;  // the rows found, by id
    } const cases[] = {
        {"name", TDataFilter::Op::Equal, QStringLiteral("O'Brien"), {QStringLiteral("3")}},
        {"name", TDataFilter::Op::Like, QStringLiteral("O'%"), {QStringLiteral("3")}},
        {"name", TDataFilter::Op::Equal, QStringLiteral("x' OR '1'='1"), {}},
        {"name", TDataFilter::Op::Equal, QStringLiteral("'; DELETE FROM grid_items; --"), {}},
        {"note", TDataFilter::Op::IsNull, QString(), {QStringLiteral("2"), QStringLiteral("4")}},
        {"name", TDataFilter::Op::Equal, QString(), {QStringLiteral("2")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        page->FilterColumn()->setCurrentText(QString::fromLatin1(c.Column));
        page->FilterOperator()->setCurrentIndex(page->FilterOperator()->findData(int(c.Op)));
        page->FilterValue()->setText(c.Value);
        page->ApplyFilter();
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.index(row, 0).data().toString();
        ids.sort();
        EXPECT_EQ(ids, c.Ids);
        EXPECT_FALSE(model.LastStatement().contains(u'\''));
    }
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM grid_items")), QStringLiteral("4"));
    EXPECT_EQ(m_ui->Pending(), 0u);
}

TEST_P(DataPagesTest, EditsAreHeldUntilCommitAndRollbackLeavesTheServerAsItWas)
{
    auto page = NewDataPage();
    TDataGridModel &model = *page->Model();
    const int row = RowOf(model, 1);
    const QModelIndex name = model.index(row, 1);
    // Read-only until editing is turned on.
    EXPECT_FALSE(model.flags(name) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(name, QStringLiteral("nope")));
    page->EditBox()->setChecked(true);
    ASSERT_TRUE(model.flags(name) & Qt::ItemIsEditable);
    // Long and binary cells change through the blob viewer only.
    EXPECT_FALSE(model.flags(model.index(RowOf(model, 2), 3)) & Qt::ItemIsEditable);

    const QString kept = QStringLiteral("SELECT name FROM grid_items WHERE id = 1");
    ASSERT_TRUE(model.setData(name, QStringLiteral("it's changed")));
    EXPECT_EQ(name.data().toString(), QStringLiteral("it's changed"));
    EXPECT_TRUE(m_db->InTransaction());
    EXPECT_TRUE(page->Transaction()->CommitButton()->isEnabled());
    EXPECT_EQ(ServerValue(kept), QStringLiteral("plain")) << "others see no change yet";
    page->Transaction()->RollbackButton()->click();
    EXPECT_FALSE(m_db->InTransaction());
    EXPECT_EQ(ServerValue(kept), QStringLiteral("plain"));
    EXPECT_EQ(model.index(RowOf(model, 1), 1).data().toString(), QStringLiteral("plain"))
        << "the grid reads the rows again after a rollback";

    ASSERT_TRUE(model.setData(model.index(RowOf(model, 1), 1), QStringLiteral("it's changed")));
    page->SetCurrentToNull();  // no current cell: nothing
    page->Grid()->setCurrentIndex(model.index(RowOf(model, 4), 1));
    page->SetCurrentToNull();
    page->Transaction()->CommitButton()->click();
    EXPECT_FALSE(m_db->InTransaction());
    EXPECT_EQ(ServerValue(kept), QStringLiteral("it's changed"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM grid_items WHERE name IS NULL")),
              QStringLiteral("1"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM grid_items")), QStringLiteral("4"));
}

TEST_P(DataPagesTest, ARowThatCannotBeToldApartIsNotChangedAndAnOpenTransactionIsAskedAbout)
{
    Exec(QStringLiteral("CREATE TABLE twins (name VARCHAR(10), n INTEGER)"));
    Exec(QStringLiteral("INSERT INTO twins VALUES ('same', 1)"));
    Exec(QStringLiteral("INSERT INTO twins VALUES ('same', 1)"));
    TDataPage page(kKey);
    page.ShowTable(m_db.get(), QString(), QStringLiteral("twins"));
    page.EditBox()->setChecked(true);
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    EXPECT_FALSE(page.Model()->setData(page.Model()->index(0, 0), QStringLiteral("other")));
    EXPECT_TRUE(m_ui->MessageTexts().last().contains(QStringLiteral("2 rows hold the same values")))
        << m_ui->MessageTexts().join(u'\n').toStdString();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM twins WHERE name = 'same'")),
              QStringLiteral("2"));

    // Leaving with a change held asks: Cancel stays, No rolls back.
    page.ShowTable(m_db.get(), QString(), QStringLiteral("grid_items"));
    page.EditBox()->setChecked(true);
    ASSERT_TRUE(page.Model()->setData(page.Model()->index(RowOf(*page.Model(), 1), 1),
                                      QStringLiteral("gone")));
    m_ui->AnswerMessage(QString(), TMsgButton::Cancel).AnswerMessage(QString(), TMsgButton::No);
    EXPECT_FALSE(page.ConfirmLeave(*m_ui));
    EXPECT_TRUE(m_db->InTransaction());
    EXPECT_TRUE(page.ConfirmLeave(*m_ui));
    EXPECT_FALSE(m_db->InTransaction());
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT name FROM grid_items WHERE id = 1")),
              QStringLiteral("plain"));
    EXPECT_EQ(m_ui->Pending(), 0u);
}

TEST_P(DataPagesTest, EnterSqlRunsOnAWorkerShowsResultsAndKeepsHistoryPerAlias)
{
    const QString alias = QString::fromLatin1(D().Alias);
    TSqlPage page(kKey);
    page.resize(900, 500);
    page.show();
    page.SetDatabase(m_db.get(), alias);
    auto run = [&](const QString &sql) {
        page.Editor()->setPlainText(sql);
        QTest::keyClick(page.Editor(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(page.Running() || !page.ResultLabel()->text().isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.Running(); }, 30000));
    };
    run(QStringLiteral("SELECT id, name, note FROM grid_items ORDER BY id"));
    EXPECT_EQ(page.Model()->rowCount(), 4);
    EXPECT_EQ(page.Model()->index(2, 1).data().toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(page.Model()->index(1, 2).data().toString(), QStringLiteral("(null)"));
    EXPECT_TRUE(page.ResultLabel()->text().startsWith(QStringLiteral("4 rows in ")))
        << page.ResultLabel()->text().toStdString();
    EXPECT_FALSE(m_db->InTransaction()) << "a query that only reads opens no transaction";
    EXPECT_FALSE(page.Transaction()->CommitButton()->isEnabled());
    Shot(&page, QStringLiteral("sqlpage_") + QString::fromStdString(BackendName({GetParam(), 0})));

    run(QStringLiteral("UPDATE grid_items SET price = 1 WHERE id > 2"));
    EXPECT_TRUE(page.ResultLabel()->text().startsWith(QStringLiteral("2 rows affected in ")))
        << page.ResultLabel()->text().toStdString();
    EXPECT_TRUE(m_db->InTransaction()) << "a statement's changes wait for Commit";
    // A query inside the open transaction sees its changes.
    run(QStringLiteral("SELECT COUNT(*) FROM grid_items WHERE price = 1"));
    EXPECT_EQ(page.Model()->index(0, 0).data().toString(), QStringLiteral("2"));
    EXPECT_TRUE(m_db->InTransaction());
    page.Transaction()->RollbackAction()->trigger();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM grid_items WHERE price = 1")),
              QStringLiteral("0"));

    // The server's error goes to the error handler; the page stays usable.
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    run(QStringLiteral("SELECT no_such_column FROM grid_items"));
    EXPECT_TRUE(page.ResultLabel()->text().startsWith(QStringLiteral("Failed after ")));
    EXPECT_TRUE(m_ui->MessageTexts().join(u'\n').contains(QStringLiteral("no_such_column")))
        << m_ui->MessageTexts().join(u'\n').toStdString();
    page.Transaction()->Rollback();

    // History: newest first, per alias, in the user hive; another page of the alias has it.
    const QStringList history = TSqlPage::ReadHistory(kKey, alias);
    ASSERT_EQ(history.size(), 4);
    EXPECT_EQ(history[0], QStringLiteral("SELECT no_such_column FROM grid_items"));
    EXPECT_TRUE(TSqlPage::ReadHistory(kKey, QStringLiteral("Other")).isEmpty());
    TSqlPage again(kKey);
    again.SetDatabase(m_db.get(), alias);
    EXPECT_EQ(again.History()->count(), 4);
    EXPECT_EQ(m_ui->Pending(), 0u);
}

// A query runs in a transaction of its own that ends quietly when the server says it wrote
// nothing; one that wrote through a function it called keeps it open until Commit or Rollback.
TEST_P(DataPagesTest, AQueryKeepsItsTransactionOpenOnlyWhenTheServerSaysItWrote)
{
    TSqlPage page(kKey);
    page.show();
    page.SetDatabase(m_db.get(), QString::fromLatin1(D().Alias));
    auto run = [&](const QString &sql) {
        page.Editor()->setPlainText(sql);
        ASSERT_TRUE(page.Run());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Running(); }, 30000));
    };
    run(QStringLiteral("SELECT name FROM grid_items WHERE id = 1"));
    EXPECT_EQ(page.Model()->index(0, 0).data().toString(), QStringLiteral("plain"));
    EXPECT_FALSE(m_db->InTransaction()) << "a plain query leaves nothing to answer for";
    EXPECT_FALSE(page.Transaction()->CommitButton()->isEnabled());
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    run(QStringLiteral("SELECT no_such_column FROM grid_items"));
    EXPECT_FALSE(m_db->InTransaction()) << "a failed query kept nothing";
    if (!D().BumpFunction)
        return;  // no SQLite query can write

    Exec(QString::fromLatin1(D().BumpFunction));
    const QString price = QStringLiteral("SELECT price FROM grid_items WHERE id = 1");
    for (const bool keep : {false, true}) {
        run(QStringLiteral("SELECT bump_price()"));
        EXPECT_TRUE(m_db->InTransaction()) << "the function's change waits for the user";
        EXPECT_TRUE(page.Transaction()->CommitButton()->isEnabled());
        EXPECT_EQ(ServerValue(price), QString::fromLatin1(D().Price));
        if (keep)
            page.Transaction()->CommitButton()->click();
        else
            page.Transaction()->RollbackButton()->click();
        EXPECT_FALSE(m_db->InTransaction());
        EXPECT_EQ(ServerValue(price),
                  keep ? QStringLiteral("13.50") : QString::fromLatin1(D().Price));
    }
}

// A result is read forward once: the rows the user scrolled past wait in a temporary file, so
// a million rows scroll from end to end and back with only a few blocks in memory.
TEST_P(DataPagesTest, AMillionRowResultScrollsEndToEndHoldingOnlyAFewBlocks)
{
    constexpr int kHeld = TDataGridModel::kBlockRows * TDataGridModel::kKeptBlocks;
    TSqlPage page(kKey);
    page.resize(800, 400);
    page.show();
    page.SetDatabase(m_db.get(), QString::fromLatin1(D().Alias));
    page.Editor()->setPlainText(QString::fromLatin1(D().MillionSelect));
    ASSERT_TRUE(page.Run());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Running(); }, 300000));
    // A query's own transaction has ended: the rest of the result is read after it.
    EXPECT_EQ(m_db->InTransaction(), !TSqlPage::OnlyReads(QString::fromLatin1(D().MillionSelect)));
    TDataGridModel &model = *page.Model();
    ASSERT_EQ(model.rowCount(), TDataGridModel::kBlockRows);
    // The view asks for the next block when the user reaches the end.
    page.Grid()->scrollToBottom();
    Settle();
    EXPECT_GT(model.rowCount(), TDataGridModel::kBlockRows);
    int most = 0;
    while (model.canFetchMore({})) {
        model.fetchMore({});
        most = std::max(most, model.HeldRows());
    }
    EXPECT_EQ(model.rowCount(), 1000000);
    EXPECT_LE(most, kHeld);

    // Back and forth: every row is there as the server gave it, and the held rows stay few.
    for (int row : {0, 1, 255, 256, 123456, 499999, 999999, 3}) {
        EXPECT_EQ(model.index(row, 1).data().toString(), QStringLiteral("row %1").arg(row + 1));
        EXPECT_LE(model.HeldRows(), kHeld);
    }
    QScrollBar *bar = page.Grid()->verticalScrollBar();
    for (int step = 20; step >= 0; --step) {
        bar->setValue(bar->maximum() / 20 * step);
        Settle();
        EXPECT_LE(model.HeldRows(), kHeld);
    }
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(m_ui->Pending(), 0u);
}

// Only a statement that may change data opens the transaction; one that only reads runs in
// the transaction that is open, or opens none.
TEST(SqlPageStatements, OnlyAQueryWithNoWordThatWritesRunsWithoutATransaction)
{
    struct {
        const char *Sql;
        bool OnlyReads;
    } const cases[] = {
        {"SELECT * FROM t", true},
        {"  -- the list\n  select a, 'DELETE' AS b FROM t /* UPDATE */ ;  ", true},
        {"(SELECT 1) UNION (SELECT 2)", true},
        {"SHOW TABLES", true},
        {"EXPLAIN SELECT * FROM t", true},
        {"VALUES (1)", true},
        {"SELECT \"update\" FROM t", true},
        {"SELECT 'it''s; DROP TABLE t' FROM t", true},
        {"", false},
        {"UPDATE t SET a = 1", false},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false},
        {"SELECT 1; DELETE FROM t", false},
        {"SELECT * INTO copy FROM t", false},
        {"SELECT * FROM t FOR UPDATE", false},
        {"EXPLAIN ANALYZE DELETE FROM t", false},
        {"SELECT nextval('s')", false},
        {"SELECT 'a\\'; DELETE FROM t; -- '", false},
        {"SELECT 1 /*!; DELETE FROM t */", false},
        {"SELECT $$;$$; DELETE FROM t", false},
        {"SELECT 1 --DELETE FROM t", false},
        {"CALL p()", false},
        {"SET search_path = x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSqlPage::OnlyReads(QString::fromUtf8(c.Sql)), c.OnlyReads) << c.Sql;
}

TEST_P(DataPagesTest, ARunningStatementIsCancelledWhileTheWindowKeepsHandlingEvents)
{
    TSqlPage page(kKey);
    page.show();
    page.SetDatabase(m_db.get(), QString::fromLatin1(D().Alias));
    page.Editor()->setPlainText(QString::fromLatin1(D().Slow));
    ASSERT_TRUE(page.Run());
    EXPECT_TRUE(page.CancelButton()->isEnabled());
    EXPECT_FALSE(page.RunButton()->isEnabled());
    // The window's events go on while the statement runs.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QTest::qWait(500);
    EXPECT_GE(ticks, 5);
    ASSERT_TRUE(page.Running());
    page.CancelButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.Running(); }, 30000));
    EXPECT_FALSE(page.CancelButton()->isEnabled());
    // MariaDB's driver may end a cancelled statement as if it had finished.
    if (GetParam() != Backend::MariaDb) {
        EXPECT_TRUE(page.ResultLabel()->text().startsWith(QStringLiteral("Cancelled after ")))
            << page.ResultLabel()->text().toStdString();
    }
    page.Transaction()->Rollback();
    EXPECT_EQ(m_ui->Pending(), 0u);
}

// In the window: a table node of the open alias offers the Data page, every object of the alias
// the Enter SQL page; leaving the alias or closing it with a transaction open asks.
TEST_P(DataPagesTest, TheWindowOffersThePagesForTheAliasAndAsksBeforeLeavingATransaction)
{
    const QString aliasName = QString::fromLatin1(D().Alias);
    TDb *alias = Alias(aliasName);
    ASSERT_TRUE(alias->IsOpen()) << "the test's database is the alias's";
    alias->EnsureLoaded();
    TExploreObject *table =
        Child(Child(alias, QStringLiteral("Tables")), QStringLiteral("grid_items"));
    TInfoPages *pages = m_form->findChild<TInfoPages *>();
    ASSERT_NE(pages, nullptr);

    Select(table);
    ASSERT_TRUE(pages->IsPageShown(TInfoPages::PageData));
    ASSERT_TRUE(pages->IsPageShown(TInfoPages::PageSQL));
    pages->ShowPage(TInfoPages::PageData);
    EXPECT_EQ(PageTitle(), QStringLiteral("Contents of grid_items"));
    EXPECT_EQ(pages->DataPage()->Model()->rowCount(), 4);
    Shot(m_form,
         QStringLiteral("window_data_") + QString::fromStdString(BackendName({GetParam(), 0})));

    pages->ShowPage(TInfoPages::PageSQL);
    EXPECT_EQ(PageTitle(), QStringLiteral("Execute SQL queries in database ") + aliasName);
    EXPECT_EQ(pages->SqlPage()->Database(), m_db.get());
    pages->SqlPage()->Editor()->setPlainText(QStringLiteral("SELECT name, born FROM grid_items"));
    ASSERT_TRUE(pages->SqlPage()->Run());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages->SqlPage()->Running(); }, 30000));
    Shot(m_form,
         QStringLiteral("window_sql_") + QString::fromStdString(BackendName({GetParam(), 0})));
    pages->SqlPage()->Transaction()->Rollback();

    // A change held, then a node outside the alias: asked; No rolls it back.
    pages->ShowPage(TInfoPages::PageData);
    pages->DataPage()->EditBox()->setChecked(true);
    TDataGridModel &model = *pages->DataPage()->Model();
    ASSERT_TRUE(model.setData(model.index(RowOf(model, 1), 1), QStringLiteral("held")));
    m_ui->AnswerMessage(QString(), TMsgButton::No);
    Select(Databases());
    EXPECT_FALSE(pages->IsPageShown(TInfoPages::PageData));
    EXPECT_FALSE(m_db->InTransaction());
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT name FROM grid_items WHERE id = 1")),
              QStringLiteral("plain"));

    // Closing the alias with a change held: Cancel keeps it open, Yes commits and closes.
    Select(table);
    pages->ShowPage(TInfoPages::PageData);
    pages->DataPage()->EditBox()->setChecked(true);
    ASSERT_TRUE(model.setData(model.index(RowOf(model, 1), 1), QStringLiteral("kept")));
    m_ui->AnswerMessage(QString(), TMsgButton::Cancel).AnswerMessage(QString(), TMsgButton::Yes);
    Guarded([&] { alias->Close(); });
    EXPECT_TRUE(alias->IsOpen());
    EXPECT_TRUE(m_db->InTransaction());
    Guarded([&] { alias->Close(); });
    Settle();
    EXPECT_FALSE(alias->IsOpen());
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT name FROM grid_items WHERE id = 1")),
              QStringLiteral("kept"));
    EXPECT_FALSE(pages->IsPageShown(TInfoPages::PageSQL));
    EXPECT_EQ(m_ui->Pending(), 0u);
}

// The blob viewer follows the grid of the page in front: a long text opens in its memo, a
// picture in its image control, other bytes on the blank panel; with editing on, edited text
// goes back to the row when the user moves on, inside the transaction.
TEST_P(DataPagesTest, TheBlobViewerShowsTheCurrentCellAndWritesEditedTextBack)
{
    const QByteArray png = Png(QSize(4, 3), Qt::red);
    const QString hex = QString::fromLatin1(png.toHex());
    Exec(
        QStringLiteral("UPDATE grid_items SET data = %1 WHERE id = 1")
            .arg(GetParam() == Backend::PostgreSql ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'"));
    TInfoPages *pages = ShowGridItemsInWindow();
    QTableView *grid = pages->DataPage()->Grid();
    TDataGridModel &model = *pages->DataPage()->Model();
    const QModelIndex note = model.index(RowOf(model, 3), 2);
    grid->setCurrentIndex(note);
    emit grid->doubleClicked(note);
    Settle();
    TBlobForm *viewer = m_form->BlobForm();
    ASSERT_NE(viewer, nullptr) << "opening a long cell shows the viewer";
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Column: note"));
    EXPECT_EQ(viewer->FrontControl(), viewer->Memo());
    EXPECT_EQ(viewer->Memo()->toPlainText(), kLongText);
    EXPECT_TRUE(viewer->Memo()->isReadOnly()) << "editing is off";

    grid->setCurrentIndex(model.index(RowOf(model, 1), 3));
    EXPECT_EQ(viewer->FrontControl(), viewer->Graphic());
    EXPECT_EQ(viewer->Graphic()->pixmap().size(), QSize(4, 3));
    grid->setCurrentIndex(model.index(RowOf(model, 2), 3));
    EXPECT_EQ(viewer->FrontControl(), viewer->BlankPanel()) << "bytes that are no picture";

    pages->DataPage()->EditBox()->setChecked(true);
    grid->setCurrentIndex(note);
    EXPECT_FALSE(viewer->Memo()->isReadOnly());
    viewer->Memo()->selectAll();
    QTest::keyClicks(viewer->Memo(), QStringLiteral("rewritten"));
    QTest::keyClick(viewer->Memo(), Qt::Key_Return);
    QTest::keyClicks(viewer->Memo(), QStringLiteral("in the viewer"));
    grid->setCurrentIndex(model.index(RowOf(model, 3), 1));
    EXPECT_TRUE(m_db->InTransaction());
    EXPECT_EQ(model.FullValue(RowOf(model, 3), 2).Text(),
              QStringLiteral("rewritten\nin the viewer"));
    pages->DataPage()->Transaction()->Commit();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT note FROM grid_items WHERE id = 3")),
              QStringLiteral("rewritten\nin the viewer"));

    // Another page in front: no grid, nothing shown.
    pages->ShowPage(TInfoPages::PageDefinition);
    EXPECT_EQ(viewer->Grid(), nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Column: <none>"));
    m_form->SetViewingBlobs(false);
    EXPECT_EQ(m_ui->Pending(), 0u);
}

// Bytes go back from the viewer too: a picture or any file loaded into a binary cell is written
// to its row when the user moves on, inside the transaction: Rollback drops it, Commit keeps it
// byte for byte.
TEST_P(DataPagesTest, BytesLoadedIntoTheViewerAreHeldUntilCommitAndRollbackDropsThem)
{
    const QByteArray png = Png(QSize(5, 2), Qt::blue);
    const QByteArray raw("\x00\x01\x02\xff\x00", 5);
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString pngFile = write(QStringLiteral("blue.png"), png);
    const QString rawFile = write(QStringLiteral("raw.bin"), raw);
    const QString hex = GetParam() == Backend::PostgreSql ? QStringLiteral("encode(data, 'hex')")
                                                          : QStringLiteral("HEX(data)");
    const auto serverBytes = [&](int id) {
        return ServerValue(
                   QStringLiteral("SELECT %1 FROM grid_items WHERE id = %2").arg(hex).arg(id))
            .toUpper();
    };

    TInfoPages *pages = ShowGridItemsInWindow();
    QTableView *grid = pages->DataPage()->Grid();
    TDataGridModel &model = *pages->DataPage()->Model();
    m_form->SetViewingBlobs(true);
    TBlobForm *viewer = m_form->BlobForm();
    ASSERT_NE(viewer, nullptr);
    grid->setCurrentIndex(model.index(RowOf(model, 2), 3));
    EXPECT_FALSE(viewer->LoadFromFile(pngFile)) << "editing is off";

    pages->DataPage()->EditBox()->setChecked(true);
    grid->setCurrentIndex(model.index(RowOf(model, 2), 3));
    ASSERT_TRUE(viewer->LoadFromFile(pngFile));
    EXPECT_EQ(viewer->FrontControl(), viewer->Graphic());
    grid->setCurrentIndex(model.index(RowOf(model, 2), 0));
    EXPECT_TRUE(m_db->InTransaction());
    EXPECT_EQ(model.FullValue(RowOf(model, 2), 3).Bytes, png);
    EXPECT_EQ(serverBytes(2), QStringLiteral("00FF")) << "others see no change yet";
    pages->DataPage()->Transaction()->Rollback();
    EXPECT_EQ(serverBytes(2), QStringLiteral("00FF"));
    EXPECT_EQ(model.FullValue(RowOf(model, 2), 3).Bytes, QByteArray("\0\xff", 2));

    // Into a NULL cell, bytes that are no picture; a file that cannot be read changes nothing.
    grid->setCurrentIndex(model.index(RowOf(model, 3), 3));
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    EXPECT_FALSE(viewer->LoadFromFile(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_TRUE(m_ui->MessageTexts().last().contains(QStringLiteral("missing.png")));
    ASSERT_TRUE(viewer->LoadFromFile(rawFile));
    EXPECT_EQ(viewer->FrontControl(), viewer->BlankPanel());
    grid->setCurrentIndex(model.index(RowOf(model, 2), 3));
    ASSERT_TRUE(viewer->LoadFromFile(pngFile));
    grid->setCurrentIndex(model.index(RowOf(model, 1), 0));
    pages->DataPage()->Transaction()->Commit();
    EXPECT_FALSE(m_db->InTransaction());
    EXPECT_EQ(serverBytes(3), QStringLiteral("000102FF00"));
    EXPECT_EQ(serverBytes(2), QString::fromLatin1(png.toHex()).toUpper());
    EXPECT_EQ(serverBytes(1), QString()) << "the row moved to was not touched";

    // Saved from the viewer: the bytes as the server holds them.
    grid->setCurrentIndex(model.index(RowOf(model, 2), 3));
    ASSERT_TRUE(viewer->SaveToFile(dir.filePath(QStringLiteral("saved.png"))));
    QFile saved(dir.filePath(QStringLiteral("saved.png")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);
    m_form->SetViewingBlobs(false);
    EXPECT_EQ(m_ui->Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Databases, DataPagesTest,
                         ::testing::Values(Backend::Sqlite, Backend::PostgreSql, Backend::MariaDb),
                         BackendName);

}  // namespace
