// The information pages of what an open alias holds: which pages each node offers, the Summary
// of an object set with its View submenu, and the Text page of a table, on an SQLite file and
// on the real PostgreSQL and MariaDB servers; screenshots of each.
#include "tests/databases/shopdb.h"
#include "tests/support/dbservers.h"
#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "databases/db.h"
#include "databases/dbobjects.h"
#include "framework/explorelist.h"
#include "ui/infopages.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTabWidget>

namespace {

class InfoPagesTest : public TWindowTest, public ::testing::WithParamInterface<TShopCase> {
protected:
    void SetUp() override
    {
        MYR_SHOP_SOURCE_OR_SKIP(GetParam(), SharedOdbc());
        TWindowTest::SetUp();
        m_shop = Alias(QStringLiteral("Shop"));
        ASSERT_NE(m_shop, nullptr);
        OpenShop(m_shop, GetParam());
        ASSERT_TRUE(m_shop->IsOpen());
        MakeShopObjects(m_shop, GetParam());
        Select(m_shop);
        DatabasesTree()->expand(IndexOf(m_shop));
        Settle();
    }
    void PrepareConfiguration() override
    {
        TWindowTest::PrepareConfiguration();
        AddShopAlias(Session(), GetParam());
    }
    TInfoPages *Pages() const { return m_form->findChild<TInfoPages *>(); }
    // The captions of the pages offered, in order.
    QStringList ShownPages() const
    {
        QStringList captions;
        QTabWidget *tabs = Pages()->Tabs();
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        return captions;
    }
    TExploreObject *Set(const QString &name) const { return Child(m_shop, name); }
    TExploreObject *Orders() const
    {
        return Child(Set(QStringLiteral("Tables")), QStringLiteral("orders"));
    }
    // A screenshot of the window, also kept under shots/ of the source tree when
    // MYR_SHOTS_DIR names it (to look at by hand).
    void ShotOf(const QString &what)
    {
        const QString name = QStringLiteral("%1_%2").arg(
            what, QString::fromStdString(ShopCaseName({GetParam(), 0})));
        Shot(m_form, name);
        if (const QByteArray dir = qgetenv("MYR_SHOTS_DIR"); !dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            m_form->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
        }
    }

    TDb *m_shop = nullptr;
};

// Each node offers the pages its kind has: an object set its Summary, a table its Definition,
// Text and Data, every node of an open alias that holds objects Enter SQL.
TEST_P(InfoPagesTest, EachNodeOffersThePagesOfItsKind)
{
    const QStringList procedures =
        GetParam().RoutineName
            ? QStringList{QStringLiteral("Definition"), QStringLiteral("Enter SQL")}
            : QStringList();
    struct {
        TExploreObject *Node;
        QStringList Pages;
        const char *Title;
    } const cases[] = {
        {m_shop, {"Definition", "Enter SQL"}, "Definition of Shop"},
        {Set(QStringLiteral("Tables")), {"Summary", "Enter SQL"}, "Summary of Tables"},
        {Set(QStringLiteral("Views")), {"Summary", "Enter SQL"}, "Summary of Views"},
        {Orders(), {"Definition", "Text", "Data", "Enter SQL"}, "Definition of orders"},
        {Child(Set(QStringLiteral("Views")), QStringLiteral("big_orders")),
         {"Definition", "Text", "Data", "Enter SQL"},
         "Definition of big_orders"},
    };
    for (const auto &c : cases) {
        Select(c.Node);
        EXPECT_EQ(ShownPages(), c.Pages) << c.Node->Name().toStdString();
        EXPECT_EQ(PageTitle(), QString::fromLatin1(c.Title));
    }
    if (GetParam().RoutineName) {
        Select(
            Child(Set(QStringLiteral("Procedures")), QString::fromLatin1(GetParam().RoutineName)));
        EXPECT_EQ(ShownPages(), procedures);
    }

    // A set counts its objects in the singular or the plural.
    for (const char *set : {"Tables", "Views"}) {
        const QString name = QString::fromLatin1(set);
        Select(Set(name));
        const int count = Set(name)->Children()->Count();
        EXPECT_EQ(StatusText(), count == 1 ? QStringLiteral("1 %1 in Shop.").arg(name.chopped(1))
                                           : QStringLiteral("%1 %2 in Shop.").arg(count).arg(name));
    }
    // A table's status line tells what it is, and its rows once counted (not "0 items").
    Select(Orders());
    EXPECT_EQ(StatusText(), QStringLiteral("Table orders in Shop: 2 columns."));
    static_cast<TDbTable *>(Orders())->CountRows();
    Select(Set(QStringLiteral("Tables")));
    Select(Orders());
    EXPECT_EQ(StatusText(), QStringLiteral("Table orders in Shop: 2 columns, 3 rows."));
    Pages()->ShowPage(TInfoPages::PageData);
    EXPECT_EQ(PageTitle(), QStringLiteral("Contents of orders"));
    Pages()->ShowPage(TInfoPages::PageSQL);
    EXPECT_EQ(PageTitle(), QStringLiteral("Execute SQL queries in database Shop"));

    // Closed, the alias holds nothing: only its Definition is left.
    Select(m_shop);
    m_shop->Close();
    Settle();
    EXPECT_EQ(ShownPages(), QStringList{QStringLiteral("Definition")});
    EXPECT_EQ(ShownChildren(m_shop), QStringList());
}

// The Summary lists the set's objects with a column per property they show; the View submenu
// switches the list's style.
TEST_P(InfoPagesTest, TheSummaryListsTheSetWithItsColumns)
{
    Select(Set(QStringLiteral("Tables")));
    QStandardItemModel *model = Pages()->SummaryModel();
    QStringList header;
    for (int c = 0; c < model->columnCount(); ++c)
        header << model->horizontalHeaderItem(c)->text();
    EXPECT_EQ(header, (QStringList{"Name", "Type", "Schema", "Columns"}));
    const QList<QStandardItem *> found = model->findItems(QStringLiteral("orders"));
    ASSERT_EQ(found.size(), 1);
    const int row = found[0]->row();
    EXPECT_EQ(model->item(row, 1)->text(), QStringLiteral("TABLE"));
    EXPECT_EQ(model->item(row, 3)->text(), QStringLiteral("2"));
    EXPECT_EQ(Pages()->SummaryStyle(), TInfoPages::Detail);
    ShotOf(QStringLiteral("summary"));

    QMenu *view = Pages()->SummaryMenu()->actions().value(0)->menu();
    ASSERT_NE(view, nullptr);
    for (QAction *item : view->actions()) {
        if (item->text() == QStringLiteral("&List"))
            item->trigger();
    }
    EXPECT_EQ(Pages()->SummaryStyle(), TInfoPages::List);
    EXPECT_EQ(Pages()->SummaryWidget()->objectName(), QStringLiteral("SummaryView"));
    EXPECT_EQ(model->rowCount(), Set(QStringLiteral("Tables"))->Children()->Count());

    // Double-clicking an item selects its node in the tree.
    emit Pages()->summaryShowInTree(QStringLiteral("orders"));
    Settle();
    EXPECT_EQ(m_form->ActiveObject(), Orders());
}

// The Text page shows the definition, read-only.
TEST_P(InfoPagesTest, TheTextPageShowsTheTableDefinitionReadOnly)
{
    Select(Orders());
    Pages()->ShowPage(TInfoPages::PageText);
    EXPECT_EQ(PageTitle(), QStringLiteral("Text of orders"));
    QPlainTextEdit *memo = Pages()->DefinitionMemo();
    EXPECT_TRUE(memo->toPlainText().contains(QString::fromUtf8(GetParam().TableText)))
        << memo->toPlainText().toStdString();
    EXPECT_TRUE(memo->isReadOnly());
    // No empty pane below it: the pending changes show only for text that can be edited.
    EXPECT_TRUE(Pages()->EditsMemo()->isHidden());
    ShotOf(QStringLiteral("text"));
    Select(Orders());
    EXPECT_EQ(Pages()->CurrentPage(), TInfoPages::PageText) << "the page stays for its class";
    Pages()->ShowPage(TInfoPages::PageDefinition);
    ShotOf(QStringLiteral("tree"));
}

INSTANTIATE_TEST_SUITE_P(Databases, InfoPagesTest, ::testing::ValuesIn(kShopCases), ShopCaseName);

}  // namespace
