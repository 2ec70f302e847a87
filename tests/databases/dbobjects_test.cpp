// What an open alias holds, as nodes of the Databases tree: its object sets and their tables,
// views and procedures, on an SQLite file and on the real PostgreSQL and MariaDB servers of
// tests/support/dbservers.h, and the table files of a STANDARD alias.
#include "tests/databases/treetestenv.h"
#include "tests/support/dbservers.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "databases/dbobjects.h"
#include "framework/explorelist.h"
#include "framework/property.h"
#include "shell/database.h"
#include "shell/datacursor.h"
#include "shell/dbengineerror.h"

#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace {

using myr::test::TDbKind;
using myr::test::TDbServer;

enum class Backend { Sqlite, PostgreSql, MariaDb };

struct TBackendCase {
    Backend Kind;
    const char *Dsn;
    // A routine the catalog lists as a procedure; null where the database has none.
    const char *MakeRoutine;
    const char *DropRoutine;
    const char *RoutineName;
};

const TBackendCase kCases[] = {
    {Backend::Sqlite, "Orders", nullptr, nullptr, nullptr},
    {Backend::PostgreSql, "ShopPg",
     "CREATE FUNCTION add_one(i integer) RETURNS integer AS 'SELECT i + 1' LANGUAGE SQL",
     "DROP FUNCTION IF EXISTS add_one(integer)", "add_one"},
    {Backend::MariaDb, "ShopMaria", "CREATE PROCEDURE touch_orders() SELECT 1",
     "DROP PROCEDURE IF EXISTS touch_orders", "touch_orders"},
};

std::string CaseName(const ::testing::TestParamInfo<TBackendCase> &info)
{
    return info.param.Kind == Backend::Sqlite       ? "SQLite"
           : info.param.Kind == Backend::PostgreSql ? "PostgreSql"
                                                    : "MariaDb";
}

// The driver manager keeps what it read of odbc.ini while the file's time stays the same.
void GiveANewTime(const QString &file)
{
    static time_t next = time(nullptr) + 100;
    const struct timespec times[2] = {{next, 0}, {next, 0}};
    ++next;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

// The data sources of the servers, added once to the process's shared odbc.ini.
void AddServerSources(const TOdbcIni &odbc)
{
    static bool added = false;
    if (added)
        return;
    added = true;
    QString text;
    for (const TDbKind kind : myr::test::kDbKinds) {
        const TDbServer *server = TDbServer::Shared(kind);
        if (!server)
            continue;
        std::string section =
            server->DataSourceSection(kind == TDbKind::PostgreSql ? "ShopPg" : "ShopMaria");
        // The driver by its library: the shared odbcinst.ini stays as it is.
        const std::string driver = std::string("Driver=") + myr::test::DbDriverName(kind);
        section.replace(section.find(driver), driver.size(),
                        std::string("Driver=") + myr::test::DbDriverLibrary(kind));
        if (kind == TDbKind::MariaDb)
            section.insert(section.size() - 1, "CHARSET=utf8mb4\n");
        text += QString::fromStdString("\n" + section);
    }
    QFile ini(odbc.OdbcIni());
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(text.toUtf8());
    ini.close();
    GiveANewTime(odbc.OdbcIni());
}

class DbObjectsTest : public TTreeTest, public ::testing::WithParamInterface<TBackendCase> {
protected:
    void SetUp() override
    {
        if (GetParam().Kind != Backend::Sqlite) {
            const TDbKind kind =
                GetParam().Kind == Backend::PostgreSql ? TDbKind::PostgreSql : TDbKind::MariaDb;
            MYR_DB_SERVER_OR_SKIP(server, kind);
            (void)server;
            AddServerSources(SharedOdbc());
        }
        TTreeTest::SetUp();
        // The database as each test finds it: one table of three rows and a view on it.
        m_shop = Alias(QStringLiteral("Shop"));
        ASSERT_NE(m_shop, nullptr);
        OpenShop();
        ASSERT_TRUE(m_shop->IsOpen());
        Exec("DROP VIEW IF EXISTS big_orders");
        Exec("DROP TABLE IF EXISTS orders");
        Exec("DROP TABLE IF EXISTS later");
        if (GetParam().DropRoutine)
            Exec(GetParam().DropRoutine);
        Exec("CREATE TABLE orders (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40))");
        Exec("INSERT INTO orders VALUES (1, 'one'), (2, 'two'), (3, 'three')");
        Exec("CREATE VIEW big_orders AS SELECT id, name FROM orders WHERE id > 1");
        if (GetParam().MakeRoutine)
            Exec(GetParam().MakeRoutine);
    }
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        Session().AddDriver(QStringLiteral("BRIDGE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                       QStringLiteral("ODBC DRIVER=SQLite3")});
        QStringList params{QStringLiteral("ODBC DSN=") + QString::fromLatin1(GetParam().Dsn)};
        if (GetParam().Kind != Backend::Sqlite)
            params << QStringLiteral("USER NAME=") + QString::fromLatin1(TDbServer::kUser);
        Session().AddAlias(QStringLiteral("Shop"), QStringLiteral("BRIDGE"), params);
    }
    // Opens the alias, with the password for this open only (an alias never stores one).
    void OpenShop()
    {
        if (GetParam().Kind != Backend::Sqlite)
            m_shop->SetOpenParams(
                {QStringLiteral("PASSWORD=") + QString::fromLatin1(TDbServer::kPassword)});
        m_shop->Open();
    }
    void Exec(const char *sql)
    {
        TDataCursor cursor(*m_shop->Database());
        cursor.Execute(QString::fromLatin1(sql));
    }
    TDbObjectSet *Set(const QString &name)
    {
        return dynamic_cast<TDbObjectSet *>(Child(m_shop, name));
    }

    TDb *m_shop = nullptr;
};

// Expanding the alias shows its sets; each holds the catalog's objects of its kind as nodes
// that tell the data pages where their rows are.
TEST_P(DbObjectsTest, TheOpenAliasHoldsItsTablesViewsAndProcedures)
{
    m_shop->EnsureLoaded();
    QStringList sets = ChildNames(m_shop);
    sets.sort();
    QStringList expected{QStringLiteral("Tables"), QStringLiteral("Views")};
    if (GetParam().MakeRoutine)
        expected << QStringLiteral("Procedures");
    expected.sort();
    EXPECT_EQ(sets, expected);

    TDbObjectSet *tables = Set(QStringLiteral("Tables"));
    ASSERT_NE(tables, nullptr);
    EXPECT_TRUE(tables->InheritsFrom(ClassOf<TEObjectSet>()));
    EXPECT_EQ(tables->Root(), m_shop);
    EXPECT_TRUE(ChildNames(tables).contains(QStringLiteral("orders")));
    EXPECT_FALSE(ChildNames(tables).contains(QStringLiteral("big_orders")));
    EXPECT_EQ(ChildNames(Set(QStringLiteral("Views"))), QStringList{QStringLiteral("big_orders")});
    if (GetParam().RoutineName) {
        EXPECT_TRUE(ChildNames(Set(QStringLiteral("Procedures")))
                        .contains(QString::fromLatin1(GetParam().RoutineName)));
    }

    auto *orders = dynamic_cast<TDbTable *>(Child(tables, QStringLiteral("orders")));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->GetKind(), ZaVKind::Dataset);
    EXPECT_TRUE(orders->EnabledOps() & ZaVOp::Data);
    EXPECT_TRUE(orders->EnabledOps() & ZaVOp::Text);
    EXPECT_EQ(orders->Alias(), m_shop);
    EXPECT_EQ(orders->Database(), m_shop->Database());
    EXPECT_EQ(orders->TableName(), QStringLiteral("orders"));
    EXPECT_EQ(orders->TableKind(), QStringLiteral("TABLE"));
    EXPECT_EQ(orders->GetPropertyText(QStringLiteral("Type")), QStringLiteral("TABLE"));
    EXPECT_EQ(orders->GetPropertyText(QStringLiteral("Schema")), orders->Schema());
    EXPECT_EQ(orders->GetPropertyText(QStringLiteral("Columns")), QStringLiteral("2"));
    const QString id = orders->GetPropertyText(QStringLiteral("Column:id"));
    EXPECT_TRUE(id.endsWith(QStringLiteral(" NOT NULL"))) << id.toStdString();
    EXPECT_FALSE(orders->GetPropertyText(QStringLiteral("Column:name")).contains(u"NOT NULL"));
    EXPECT_EQ(orders->Properties()->GetProperty(QStringLiteral("Column:name"))->GetDisplayName(),
              QStringLiteral("name"));

    // The row count is counted on request only.
    EXPECT_EQ(orders->GetPropertyText(QStringLiteral("Rows")), QString());
    EXPECT_EQ(orders->CountRows(), 3);
    EXPECT_EQ(orders->GetPropertyText(QStringLiteral("Rows")), QStringLiteral("3"));

    auto *view =
        dynamic_cast<TDbView *>(Child(Set(QStringLiteral("Views")), QStringLiteral("big_orders")));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetKind(), ZaVKind::Dataset);
    EXPECT_EQ(view->CountRows(), 2);
    if (GetParam().RoutineName) {
        TExploreObject *routine =
            Child(Set(QStringLiteral("Procedures")), QString::fromLatin1(GetParam().RoutineName));
        EXPECT_NE(routine->GetKind(), ZaVKind::Dataset);
        EXPECT_FALSE(routine->EnabledOps() & ZaVOp::Data);
    }
}

// Closing the alias removes what it held; opening it again reads the catalog anew.
TEST_P(DbObjectsTest, ClosingRemovesTheObjectsAndOpeningReadsTheCatalogAgain)
{
    m_shop->EnsureLoaded();
    TExploreObject::TLifeGuard table(
        Child(Set(QStringLiteral("Tables")), QStringLiteral("orders")));
    TExploreObject::TLifeGuard set(Set(QStringLiteral("Tables")));
    m_shop->Close();
    EXPECT_FALSE(m_shop->IsOpen());
    EXPECT_FALSE(m_shop->Children()->Loaded());
    EXPECT_FALSE(table.Alive());
    EXPECT_FALSE(set.Alive());

    OpenShop();
    Exec("CREATE TABLE later (x INTEGER)");
    m_shop->EnsureLoaded();
    EXPECT_TRUE(ChildNames(Set(QStringLiteral("Tables"))).contains(QStringLiteral("later")));

    // So does a refresh of the set while the alias stays open.
    Exec("DROP TABLE later");
    TDbObjectSet *tables = Set(QStringLiteral("Tables"));
    tables->Refresh();
    EXPECT_FALSE(ChildNames(tables).contains(QStringLiteral("later")));
    EXPECT_TRUE(m_shop->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Databases, DbObjectsTest, ::testing::ValuesIn(kCases), CaseName);

// A STANDARD alias lists the table files of its folder that the engine reads; no views.
class StandardAliasTest : public TTreeTest {};

TEST_F(StandardAliasTest, ListsTheTableFilesOfItsFolder)
{
    for (const char *file : {"parts.DB", "stock.DBF", "notes.TXT", "readme.md"}) {
        QFile f(DataDir() + u'/' + QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TDb *demo = Alias(QStringLiteral("DEMO"));
    demo->EnsureLoaded();
    EXPECT_TRUE(demo->IsOpen());
    TExploreObject *tables = Child(demo, QStringLiteral("Tables"));
    QStringList names = ChildNames(tables);
    EXPECT_EQ(names.size(), 3) << names.join(u',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("readme.md")));
    EXPECT_EQ(ChildNames(Child(demo, QStringLiteral("Views"))), QStringList());
}

}  // namespace
