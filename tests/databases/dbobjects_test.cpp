// What an open alias holds, as nodes of the Databases tree: its object sets and their tables,
// views and procedures, on an SQLite file and on the real PostgreSQL and MariaDB servers of
// tests/support/dbservers.h, and the table files of a STANDARD alias.
#include "tests/databases/shopdb.h"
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
#include "tests/support/defaultsession.h"

#include <QFile>
#include <QSet>

namespace {

class DbObjectsTest : public TTreeTest, public ::testing::WithParamInterface<TShopCase> {
protected:
    void SetUp() override
    {
        MYR_SHOP_SOURCE_OR_SKIP(GetParam(), SharedOdbc());
        TTreeTest::SetUp();
        m_shop = Alias(QStringLiteral("Shop"));
        ASSERT_NE(m_shop, nullptr);
        OpenShop(m_shop, GetParam());
        ASSERT_TRUE(m_shop->IsOpen());
        MakeShopObjects(m_shop, GetParam());
    }
    void PrepareConfiguration() override
    {
        TTreeTest::PrepareConfiguration();
        AddShopAlias(Session(), GetParam());
    }
    void Exec(const char *sql) { ShopExec(m_shop, sql); }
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
    if (GetParam().RoutineName)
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
    const QString name = orders->GetPropertyText(QStringLiteral("Column:name"));
    EXPECT_FALSE(name.contains(u"NOT NULL"));
    EXPECT_TRUE(name.endsWith(QStringLiteral("char(40)"), Qt::CaseInsensitive))
        << "the type with its length: " << name.toStdString();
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

    OpenShop(m_shop, GetParam());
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

// The Text page's definition: the server's own CREATE statement where it gives one, else one
// built from the columns; read-only, with no pending changes.
TEST_P(DbObjectsTest, ATableShowsItsDefinitionAsText)
{
    m_shop->EnsureLoaded();
    TExploreObject *orders = Child(Set(QStringLiteral("Tables")), QStringLiteral("orders"));
    TExploreObject *view = Child(Set(QStringLiteral("Views")), QStringLiteral("big_orders"));
    for (const auto &[object, expected] :
         {std::pair{orders, GetParam().TableText}, std::pair{view, GetParam().ViewText}}) {
        const QString text = object->GetText(0);
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(u';')) << text.toStdString();
        EXPECT_EQ(object->GetText(2), QString());
        EXPECT_FALSE(object->EnabledOps() & ZaVOp::TextEditable);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, DbObjectsTest, ::testing::ValuesIn(kShopCases), ShopCaseName);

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
