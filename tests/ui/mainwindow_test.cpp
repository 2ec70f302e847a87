// The main window bound to a real root: both trees, the Definition page, editing a value in
// place and applying it (checked in the file on disk), and the delete question.
#include "tests/databases/treetestenv.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "framework/zavroot.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

QApplication &App()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

class MainWindowTest : public TTreeTest {
protected:
    void SetUp() override
    {
        App();
        TTreeTest::SetUp();
        auto window = std::make_unique<TDbExplorerForm>(QStringList{QStringLiteral("myradmin")});
        m_form = window.get();
        Root()->SetForm(std::move(window));
        m_form->show();
        QApplication::processEvents();
    }

    QTabWidget *Trees() const { return m_form->findChild<QTabWidget *>(QStringLiteral("Trees")); }
    QTableWidget *Definition() const { return m_form->findChild<QTableWidget *>(QStringLiteral("PropList")); }
    QAction *Command(const QString &caption) const
    {
        for (QAction *action : m_form->findChildren<QAction *>()) {
            if (action->text() == caption)
                return action;
        }
        ADD_FAILURE() << "no command " << caption.toStdString();
        return nullptr;
    }
    // Rows of the Definition page as "Property=Value".
    QStringList Rows() const
    {
        QStringList rows;
        QTableWidget *table = Definition();
        for (int i = 0; i < table->rowCount(); ++i)
            rows << table->item(i, 0)->text() + QLatin1Char('=') + table->item(i, 1)->text();
        return rows;
    }
    void Select(TExploreObject *object)
    {
        m_form->SetActiveObject(object);
        QApplication::processEvents();
    }

    TDbExplorerForm *m_form = nullptr;
};

TEST_F(MainWindowTest, ShowsBothTreesAndTheSelectedAliasParameters)
{
    ASSERT_EQ(Trees()->count(), 2);
    EXPECT_EQ(Trees()->tabText(0), QStringLiteral("Databases"));
    EXPECT_EQ(Trees()->tabText(1), QStringLiteral("Configuration"));
    auto *tree = static_cast<QTreeWidget *>(Trees()->widget(0));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("DEMO"));

    Select(Alias(QStringLiteral("DEMO")));
    EXPECT_EQ(Rows(), (QStringList{"Type=STANDARD", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE",
                                   "PATH=" + DataDir()}));
    EXPECT_TRUE(Command(QStringLiteral("&Delete"))->isEnabled());
    EXPECT_FALSE(Command(QStringLiteral("&Apply"))->isEnabled());
    m_form->resize(900, 500);
    QApplication::processEvents();
    m_form->grab().save(QStringLiteral(MYR_SCREENSHOT_DIR "/mainwindow.png"));
}

TEST_F(MainWindowTest, EditingAValueInPlaceAndApplyingWritesTheFile)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    QTableWidget *table = Definition();
    const int row = Rows().indexOf(QStringLiteral("ENABLE BCD=FALSE"));
    ASSERT_GE(row, 0);
    table->item(row, 1)->setText(QStringLiteral("TRUE"));
    QApplication::processEvents();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    ASSERT_TRUE(Command(QStringLiteral("&Apply"))->isEnabled());

    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("&Apply"))->trigger();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"), QStringLiteral("ENABLE BCD")),
              QStringLiteral("TRUE"));
}

TEST_F(MainWindowTest, AValueOutsideTheListIsReportedAndCannotBeAppliedUntilCancelled)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    const int row = Rows().indexOf(QStringLiteral("DEFAULT DRIVER=PARADOX"));
    ASSERT_GE(row, 0);
    m_ui->AnswerMessage(QStringLiteral("DEFAULT DRIVER cannot have a value of NOPE"), TMsgButton::Ok);
    Definition()->item(row, 1)->setText(QStringLiteral("NOPE"));
    QApplication::processEvents();
    // The failed check keeps the edit pending but offers only Cancel.
    EXPECT_EQ(demo->CheckLevel(), ZaVCheck::Failed);
    EXPECT_FALSE(Command(QStringLiteral("&Apply"))->isEnabled());
    ASSERT_TRUE(Command(QStringLiteral("Cance&l"))->isEnabled());

    m_ui->AnswerMessage(QStringLiteral("Cancel all edits to DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("Cance&l"))->trigger();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    EXPECT_TRUE(Rows().contains(QStringLiteral("DEFAULT DRIVER=PARADOX")));
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"), QStringLiteral("DEFAULT DRIVER")),
              QStringLiteral("PARADOX"));
}

TEST_F(MainWindowTest, DeletingAnUnchangedAliasAsksFirstAndRemovesItFromTreeAndFile)
{
    Select(Alias(QStringLiteral("DEMO")));
    m_ui->AnswerMessage(QStringLiteral("Delete DEMO?"), TMsgButton::Cancel);
    Command(QStringLiteral("&Delete"))->trigger();
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\DEMO\\DB INFO")).has_value());

    m_ui->AnswerMessage(QStringLiteral("Delete DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("&Delete"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(File().Section(QStringLiteral("\\DATABASES\\DEMO\\DB INFO")).has_value());
    auto *tree = static_cast<QTreeWidget *>(Trees()->widget(0));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(Definition()->rowCount(), 0);
}

TEST_F(MainWindowTest, NewAliasIsNamedInPlaceAndAppliedIntoTheFile)
{
    Select(Databases());
    m_ui->AnswerNewAlias(QStringLiteral("STANDARD"));
    Command(QStringLiteral("&New..."))->trigger();
    TExploreObject *fresh = m_form->ActiveObject();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Name(), QStringLiteral("STANDARD1"));
    EXPECT_EQ(fresh->EditState(), ZaVEdit::New);

    // The user types the name into the node's label.
    auto *item = static_cast<QTreeWidgetItem *>(fresh->TreeNode());
    ASSERT_NE(item, nullptr);
    item->setText(0, QStringLiteral("SALES"));
    EXPECT_EQ(fresh->Name(), QStringLiteral("SALES"));
    EXPECT_EQ(item->text(0), QStringLiteral("SALES"));

    m_ui->AnswerMessage(QStringLiteral("Save all edits to SALES?"), TMsgButton::Ok);
    Command(QStringLiteral("&Apply"))->trigger();
    EXPECT_EQ(fresh->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\SALES\\DB INFO"), QStringLiteral("TYPE")),
              QStringLiteral("STANDARD"));
}

}  // namespace
