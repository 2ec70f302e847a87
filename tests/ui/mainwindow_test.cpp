// The main window bound to a real root: what the trees show after refresh, edits, apply and
// cancel; the commands with their questions; new, rename, delete, Save As and drag-copy read
// back from the file on disk; the close question.
#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "databases/databases.h"
#include "config/system.h"
#include "databases/db.h"
#include "framework/actions.h"
#include "framework/explorelist.h"
#include "framework/zavroot.h"
#include "shell/session.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMenu>
#include <QFile>
#include <QTest>

namespace {

// Tests the main window against a real configuration file; the two helpers drive it as the user
// does, and each waits with Settle before returning so the checks that follow see the result.
class MainWindowTest : public TWindowTest {
protected:
    // Presses a key in the window as the user would (shortcuts included).
    void Key(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Window shortcuts such as Ctrl+R or Ctrl+N reach the tree only while its window is
        // active, so the window is activated before every key.
        m_form->activateWindow();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        Settle();
    }
    // Types a name into the label editor that is open in the tree and presses Enter.
    void TypeLabel(TExplorerTree *tree, const QString &text)
    {
        // The label editor opened by F2, Ctrl+M or a new alias is a QLineEdit on the tree's
        // viewport, found by type; without one the helper stops the test here.
        auto *editor = tree->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr) << "no label editor open";
        // Selecting all first makes the typed text replace the proposed label, for example
        // STANDARD1 becomes SALES instead of STANDARD1SALES.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Return commits the label, and the rename question, if any, is asked then, so its answer
        // must be scripted before TypeLabel is called.
        QTest::keyClick(editor, Qt::Key_Return);
        Settle();
    }
};

TEST_F(MainWindowTest, ShowsBothTreesTheDatabasesExpandedAndTheSelectedAliasParameters)
{
    // The tab widget named Trees must hold exactly two tabs, Databases first and Configuration
    // second.
    auto *trees = m_form->findChild<QTabWidget *>(QStringLiteral("Trees"));
    ASSERT_EQ(trees->count(), 2);
    EXPECT_EQ(trees->tabText(0), QStringLiteral("Databases"));
    EXPECT_EQ(trees->tabText(1), QStringLiteral("Configuration"));
    const QModelIndex top = IndexOf(Databases());
    EXPECT_TRUE(DatabasesTree()->isExpanded(top));
    EXPECT_EQ(ShownChildren(top), QStringList{"DEMO"});
    // The status line counts the children of the selected Databases node: DEMO alone gives "1 item
    // in Databases.".
    EXPECT_EQ(StatusText(), QStringLiteral("1 item in Databases."));

    Select(Alias(QStringLiteral("DEMO")));
    // Rows come in the alias's order, Type first, and PATH holds the data directory of the default
    // session.
    EXPECT_EQ(Rows(), (QStringList{"Type=STANDARD", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE",
                                   "PATH=" + DataDir()}));
    EXPECT_EQ(PageTitle(), QStringLiteral("Definition of DEMO"));
    EXPECT_TRUE(Command(QStringLiteral("MDelete"))->isEnabled());
    // Apply stays disabled because nothing is pending yet; Delete and Save As are offered on an
    // unchanged alias.
    EXPECT_FALSE(Command(QStringLiteral("MApply"))->isEnabled());
    EXPECT_TRUE(Command(QStringLiteral("MSaveAs"))->isEnabled());
    // An alias shows the database image; a closed one has no open overlay.
    EXPECT_EQ(IndexOf(Alias(QStringLiteral("DEMO"))).data(TExplorerModel::OverlayRole).toInt(), 0);
    EXPECT_FALSE(
        IndexOf(Alias(QStringLiteral("DEMO"))).data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(MainWindowTest, RefreshKeepsTheDatabasesNodeExpandableWithItsAliases)
{
    TExplorerTree *tree = DatabasesTree();
    Select(Databases());
    // Ctrl+R refreshes Databases; afterwards the node must still carry its expand marker and stay
    // expanded with DEMO under it.
    Key(tree, Qt::Key_R, Qt::ControlModifier);
    const QModelIndex top = IndexOf(Databases());
    EXPECT_TRUE(HasMarker(top));
    EXPECT_TRUE(tree->isExpanded(top));
    EXPECT_EQ(ShownChildren(top), QStringList{"DEMO"});

    // Closed and opened again from the keyboard.
    Key(tree, Qt::Key_Minus);
    EXPECT_FALSE(tree->isExpanded(top));
    Key(tree, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(HasMarker(top));
    Key(tree, Qt::Key_Plus);
    EXPECT_TRUE(tree->isExpanded(top));
    EXPECT_EQ(ShownChildren(top), QStringList{"DEMO"});
}

TEST_F(MainWindowTest, ThePendingEditMarkerFollowsEditApplyAndCancel)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    // An unchanged alias has a plain font and state image 0; a pending edit switches to italics
    // and state image 4, and a screen reader hears "modified".
    EXPECT_FALSE(FontOf(demo).italic());
    EXPECT_EQ(StateImageOf(demo), 0);

    ASSERT_TRUE(Rows().contains(QStringLiteral("ENABLE BCD=FALSE")));
    EditValue(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
    EXPECT_TRUE(FontOf(demo).italic());
    EXPECT_EQ(StateImageOf(demo), 4);
    EXPECT_EQ(IndexOf(demo).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("modified"));

    // The answer to the Save question is scripted before the command runs, because Apply asks it
    // synchronously.
    m_ui->AnswerMessage(QStringLiteral("Save all edits to DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("MApply"))->trigger();
    Settle();
    EXPECT_FALSE(FontOf(demo).italic());
    EXPECT_EQ(StateImageOf(demo), 0);
    EXPECT_EQ(
        File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"), QStringLiteral("ENABLE BCD")),
        QStringLiteral("TRUE"));
    // The inspector row and the file now both hold TRUE.
    EXPECT_TRUE(Rows().contains(QStringLiteral("ENABLE BCD=TRUE")));

    // Cancel goes back to the stored value, which is now TRUE after the apply, not the FALSE the
    // alias started with.
    EditValue(QStringLiteral("ENABLE BCD"), QStringLiteral("FALSE"));
    EXPECT_TRUE(FontOf(demo).italic());
    m_ui->AnswerMessage(QStringLiteral("Cancel all edits to DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("MCancel"))->trigger();
    Settle();
    EXPECT_FALSE(FontOf(demo).italic());
    EXPECT_EQ(StateImageOf(demo), 0);
    EXPECT_TRUE(Rows().contains(QStringLiteral("ENABLE BCD=TRUE")));
}

TEST_F(MainWindowTest, NewAliasIsNamedInPlaceShownNewAndPlainOnceApplied)
{
    Select(Databases());
    // The new alias dialog is answered with STANDARD, and the proposed name is that driver's name
    // plus 1.
    m_ui->AnswerNewAlias(QStringLiteral("STANDARD"));
    Key(DatabasesTree(), Qt::Key_N, Qt::ControlModifier);
    TExploreObject *fresh = m_form->ActiveObject();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Name(), QStringLiteral("STANDARD1"));
    // A new, unapplied alias is shown bold and italic with state image 5.
    EXPECT_TRUE(FontOf(fresh).bold() && FontOf(fresh).italic());
    EXPECT_EQ(StateImageOf(fresh), 5);

    // The user types the name into the node's label.
    TypeLabel(DatabasesTree(), QStringLiteral("SALES"));
    EXPECT_EQ(fresh->Name(), QStringLiteral("SALES"));
    EXPECT_EQ(ShownChildren(Databases()), (QStringList{"DEMO", "SALES"}));

    m_ui->AnswerMessage(QStringLiteral("Save all edits to SALES?"), TMsgButton::Ok);
    Command(QStringLiteral("MApply"))->trigger();
    Settle();
    EXPECT_EQ(fresh->EditState(), ZaVEdit::Unchanged);
    EXPECT_FALSE(FontOf(fresh).bold() || FontOf(fresh).italic());
    EXPECT_EQ(StateImageOf(fresh), 0);
    // Once applied under its new name, the file holds a DB INFO section for SALES with
    // TYPE=STANDARD.
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\SALES\\DB INFO"), QStringLiteral("TYPE")),
              QStringLiteral("STANDARD"));
}

TEST_F(MainWindowTest, CancellingANewAliasAsksTheDeleteQuestion)
{
    Select(Databases());
    m_ui->AnswerNewAlias(QStringLiteral("STANDARD"));
    Command(QStringLiteral("MNew"))->trigger();
    Settle();
    // Closes the label editor MNew left open, so the alias keeps the proposed name STANDARD1.
    DatabasesTree()->EndEdit(true);
    ASSERT_EQ(m_form->ActiveObject()->Name(), QStringLiteral("STANDARD1"));
    // Cancelling an alias that was never applied asks the Delete question rather than the Cancel
    // question, and Ok removes it from the tree.
    m_ui->AnswerMessage(QStringLiteral("Delete STANDARD1?"), TMsgButton::Ok);
    Command(QStringLiteral("MCancel"))->trigger();
    Settle();
    EXPECT_EQ(ShownChildren(Databases()), QStringList{"DEMO"});
}

TEST_F(MainWindowTest, RenameAsksWithBothNamesAndMovesTheNode)
{
    // The alias is written to the file behind the window's back; the tree shows it only after
    // MRefresh re-reads the list.
    Session().AddAlias(QStringLiteral("ALPHA"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + DataDir()});
    Session().SaveConfigFile();
    Select(Databases());
    Command(QStringLiteral("MRefresh"))->trigger();
    Settle();
    ASSERT_EQ(ShownChildren(Databases()), (QStringList{"ALPHA", "DEMO"}));
    TDb *alpha = Alias(QStringLiteral("ALPHA"));
    Select(alpha);

    // A Cancel answer to the rename question leaves both the name and the order as they were.
    m_ui->AnswerMessage(QStringLiteral("Rename ALPHA to ZETA?"), TMsgButton::Cancel);
    Key(DatabasesTree(), Qt::Key_F2);
    TypeLabel(DatabasesTree(), QStringLiteral("ZETA"));
    EXPECT_EQ(ShownChildren(Databases()), (QStringList{"ALPHA", "DEMO"}));

    m_ui->AnswerMessage(QStringLiteral("Rename ALPHA to ZETA?"), TMsgButton::Ok);
    // Ctrl+M opens the same label editor as F2; after Ok, ZETA sorts after DEMO and the file's
    // section moves to the new name.
    Key(DatabasesTree(), Qt::Key_M, Qt::ControlModifier);
    TypeLabel(DatabasesTree(), QStringLiteral("ZETA"));
    EXPECT_EQ(ShownChildren(Databases()), (QStringList{"DEMO", "ZETA"}));
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\ZETA\\DB INFO")).has_value());
    EXPECT_FALSE(File().Section(QStringLiteral("\\DATABASES\\ALPHA\\DB INFO")).has_value());
}

TEST_F(MainWindowTest, DeleteAsksForAnUnchangedAliasAndRemovesItFromTreeAndFile)
{
    Select(Alias(QStringLiteral("DEMO")));
    m_ui->AnswerMessage(QStringLiteral("Delete DEMO?"), TMsgButton::Cancel);
    // Ctrl+D answered with Cancel must leave the alias's section in the file.
    Key(DatabasesTree(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\DEMO\\DB INFO")).has_value());

    m_ui->AnswerMessage(QStringLiteral("Delete DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("MDelete"))->trigger();
    Settle();
    EXPECT_FALSE(File().Section(QStringLiteral("\\DATABASES\\DEMO\\DB INFO")).has_value());
    // With DEMO gone, Databases has no children left.
    EXPECT_TRUE(ShownChildren(Databases()).isEmpty());
    // An emptied list shows no expand marker.
    EXPECT_FALSE(HasMarker(IndexOf(Databases())));
}

TEST_F(MainWindowTest, AValueOutsideTheListIsReportedAndCannotBeAppliedUntilCancelled)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    // DEFAULT DRIVER takes only names from its list, so NOPE raises exactly this message as soon
    // as the value is entered.
    m_ui->AnswerMessage(QStringLiteral("DEFAULT DRIVER cannot have a value of NOPE"),
                        TMsgButton::Ok);
    EditValue(QStringLiteral("DEFAULT DRIVER"), QStringLiteral("NOPE"));
    EXPECT_EQ(m_ui->MessageTexts().size(), 1);
    // The failed check keeps the edit pending, marked so, and offers only Cancel.
    EXPECT_EQ(demo->CheckLevel(), ZaVCheck::Failed);
    // State image 1 marks the failed check, distinct from 4 for an ordinary pending edit.
    EXPECT_EQ(StateImageOf(demo), 1);
    EXPECT_FALSE(Command(QStringLiteral("MApply"))->isEnabled());
    ASSERT_TRUE(Command(QStringLiteral("MCancel"))->isEnabled());

    m_ui->AnswerMessage(QStringLiteral("Cancel all edits to DEMO?"), TMsgButton::Ok);
    Command(QStringLiteral("MCancel"))->trigger();
    Settle();
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(StateImageOf(demo), 0);
    // Cancel brings back PARADOX, and the file was never written with NOPE.
    EXPECT_TRUE(Rows().contains(QStringLiteral("DEFAULT DRIVER=PARADOX")));
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"),
                           QStringLiteral("DEFAULT DRIVER")),
              QStringLiteral("PARADOX"));
}

// A number setting refuses what is no number of its range as it is typed: the message names the
// setting and the numbers it takes, nothing can be applied, the file stays; a FALSE/TRUE word
// typed in any form shows, and is saved, as the list spells it.
TEST_F(MainWindowTest, ANumberOrWordTheSettingCannotTakeIsRefusedAsItIsTyped)
{
    // INIT sits under Configuration, then System.
    TExploreObject *init = Child(Child(Config(), QStringLiteral("System")), QStringLiteral("INIT"));
    Select(init);
    // The file's bytes are kept before the edit so the end can prove the refused value wrote
    // nothing; an unreadable file yields an empty array, and the later ASSERT on open catches
    // that.
    const QByteArray before = [this] {
        QFile file(ConfigFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    m_ui->AnswerMessage(
        QStringLiteral("MAXFILEHANDLES takes a whole number from 1 to 65535; \"abc\" is not one"),
        TMsgButton::Ok);
    EditValue(QStringLiteral("MAXFILEHANDLES"), QStringLiteral("abc"));
    // No scripted answer is left over, so the refusal was shown during the edit itself, not later
    // on Apply.
    EXPECT_EQ(m_ui->Pending(), 0u);
    EXPECT_EQ(init->CheckLevel(), ZaVCheck::Failed);
    EXPECT_FALSE(Command(QStringLiteral("MApply"))->isEnabled());
    Shot(m_form, QStringLiteral("numberrefused"));
    m_ui->AnswerMessage(QStringLiteral("Cancel all edits to INIT?"), TMsgButton::Ok);
    Command(QStringLiteral("MCancel"))->trigger();
    Settle();
    // After Cancel the row shows the stored 48 again.
    EXPECT_TRUE(Rows().contains(QStringLiteral("MAXFILEHANDLES=48")))
        << Rows().join(u',').toStdString();
    QFile file(ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    EditValue(QStringLiteral("LOCAL SHARE"), QStringLiteral("yes"));
    EXPECT_TRUE(Rows().contains(QStringLiteral("LOCAL SHARE=TRUE")))
        << Rows().join(u',').toStdString();
}

TEST_F(MainWindowTest, SaveAsCopiesTheAliasToItsSortedPlaceAndLeavesTheOriginal)
{
    Select(Alias(QStringLiteral("DEMO")));
    m_ui->AnswerSaveAs(QStringLiteral("ARCHIVE"));
    // Ctrl+S with ARCHIVE answered: the copy sorts before DEMO, becomes the active node and
    // carries DEMO's PATH into the file.
    Key(DatabasesTree(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ShownChildren(Databases()), (QStringList{"ARCHIVE", "DEMO"}));
    EXPECT_EQ(m_form->ActiveObject()->Name(), QStringLiteral("ARCHIVE"));
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\ARCHIVE\\DB INFO"), QStringLiteral("PATH")),
              DataDir());
    EXPECT_TRUE(File().Section(QStringLiteral("\\DATABASES\\DEMO\\DB INFO")).has_value());

    // Its own name on an unchanged alias does nothing.
    Select(Alias(QStringLiteral("DEMO")));
    // Saving an unchanged alias under its own name must not add a second DEMO.
    m_ui->AnswerSaveAs(QStringLiteral("DEMO"));
    Command(QStringLiteral("MSaveAs"))->trigger();
    Settle();
    EXPECT_EQ(ShownChildren(Databases()), (QStringList{"ARCHIVE", "DEMO"}));
}

TEST_F(MainWindowTest, DroppingAnAliasOnDatabasesCopiesItUnderAUniqueName)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    // A drop is refused on the dragged alias itself and on the Configuration node; only Databases
    // accepts it.
    EXPECT_FALSE(m_form->CanDrop(demo, demo));
    EXPECT_FALSE(m_form->CanDrop(demo, Config()));
    ASSERT_TRUE(m_form->CanDrop(demo, Databases()));
    m_form->DropOn(demo, Databases());
    Settle();
    // The copy takes the first free numbered name, DEMO becoming DEMO1; it is stored at once, so
    // its state is Unchanged and its PATH is already in the file.
    EXPECT_EQ(ShownChildren(Databases()), (QStringList{"DEMO", "DEMO1"}));
    EXPECT_EQ(m_form->ActiveObject()->Name(), QStringLiteral("DEMO1"));
    EXPECT_EQ(m_form->ActiveObject()->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO1\\DB INFO"), QStringLiteral("PATH")),
              DataDir());
}

TEST_F(MainWindowTest, PreviousShownAndDraggedNodesAreLetGoOnlyWhenTheirOwnRowLeaves)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    // Two drops of the same alias give DEMO1 and then DEMO2, because DEMO1 is already taken.
    m_form->DropOn(demo, Databases());
    m_form->DropOn(demo, Databases());
    Settle();
    ASSERT_EQ(ShownChildren(Databases()), (QStringList{"DEMO", "DEMO1", "DEMO2"}));
    TExploreObject *demo1 = Alias(QStringLiteral("DEMO1"));
    TExploreObject *demo2 = Alias(QStringLiteral("DEMO2"));
    // Selecting DEMO1 and then DEMO2 makes DEMO1 the previous node while DEMO2 is shown.
    Select(demo1);
    Select(demo2);
    ASSERT_EQ(m_form->PreviousObject(), demo1);
    // DEMO2 is both the shown node and the dragged one when it is deleted below.
    DatabasesTree()->DragStarted(demo2);
    ASSERT_EQ(m_form->Trees()->Dragged(), demo2);

    // The shown and dragged node leaves: the pages show the node selected now, the drag has
    // nothing left to drop, and the node shown before it can still be shown again.
    m_ui->AnswerMessage(QStringLiteral("Delete DEMO2?"), TMsgButton::Ok);
    Command(QStringLiteral("MDelete"))->trigger();
    Settle();
    ASSERT_EQ(ShownChildren(Databases()), (QStringList{"DEMO", "DEMO1"}));
    EXPECT_EQ(m_form->Trees()->Dragged(), nullptr);
    // With nothing dragged, CanDrop answers false for any target.
    EXPECT_FALSE(m_form->CanDrop(m_form->Trees()->Dragged(), Databases()));
    ASSERT_NE(m_form->ActiveObject(), nullptr);
    EXPECT_EQ(m_form->ShownObject(), m_form->ActiveObject());
    EXPECT_EQ(m_form->PreviousObject(), demo1);
    Command(QStringLiteral("MPrevious"))->trigger();
    Settle();
    EXPECT_EQ(m_form->ActiveObject(), demo1);
    EXPECT_EQ(PageTitle(), QStringLiteral("Definition of DEMO1"));

    // Renaming moves the previous node to its sorted place: it stays the previous one.
    Select(demo);
    ASSERT_EQ(m_form->PreviousObject(), demo1);
    // The rename goes through the object, not the tree; ADEMO sorts before DEMO, so DEMO1's row
    // moves to the top.
    ASSERT_TRUE(TDbExplorerForm::Guarded([&] { demo1->Rename(QStringLiteral("ADEMO")); }));
    Settle();
    ASSERT_EQ(ShownChildren(Databases()), (QStringList{"ADEMO", "DEMO"}));
    EXPECT_EQ(m_form->PreviousObject(), demo1);

    // The previous node leaves while another is shown: Previous is no longer offered.
    ASSERT_TRUE(TDbExplorerForm::Guarded([&] { demo1->Delete(); }));  // an unchanged alias goes
    Settle();
    EXPECT_EQ(ShownChildren(Databases()), QStringList{"DEMO"});
    EXPECT_EQ(m_form->PreviousObject(), nullptr);
    // Command states are recomputed explicitly so MPrevious reflects the previous node being gone.
    m_form->UpdateCommands();
    EXPECT_FALSE(Command(QStringLiteral("MPrevious"))->isEnabled());
    EXPECT_EQ(m_form->ShownObject(), demo);
}

TEST_F(MainWindowTest, WithoutAnActiveObjectEveryCommandIsDisabled)
{
    // Clearing the active object and preparing the object menu recomputes every command, both the
    // menu ones (M) and the speed bar ones (SB).
    m_form->SetActiveObject(nullptr);
    Settle();
    m_form->PrepareObjectMenu();
    for (const char *name : {"MOpen", "MClose", "MNew", "MDelete", "MRename", "MApply", "MCancel",
                             "MSaveAs", "SBOpen", "SBDelete", "SBCancel", "SBSave"})
        EXPECT_FALSE(Command(QString::fromLatin1(name))->isEnabled()) << name;
    // New without an active object must return without asking anything.
    m_form->NewObject();
    EXPECT_EQ(m_ui->Questions().size(), 0u);
}

// A registered action bound to the TDb class; Execute records the name of each node it runs on, so
// the test can see which node the menu passed.
class TestAction : public TERegisteredAction {
public:
    TestAction() : TERegisteredAction(ClassOf<TDb>(), QStringLiteral("&Check Alias"), QString()) {}
    void Execute(TExploreObject *object) override { Ran << object->Name(); }
    QStringList Ran;
};

TEST_F(MainWindowTest, RegisteredActionsOfTheNodeAppearInTheObjectAndContextMenus)
{
    // Created before PrepareObjectMenu so the menu built there can include it.
    auto *action = new TestAction;  // the registry owns it
    Select(Alias(QStringLiteral("DEMO")));
    m_form->PrepareObjectMenu();
    auto *objectMenu = m_form->findChild<QMenu *>(QStringLiteral("MObject"));
    QAction *item = nullptr;
    // Items are matched by their text, mnemonic ampersand included.
    for (QAction *a : objectMenu->actions()) {
        if (a->text() == QStringLiteral("&Check Alias"))
            item = a;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(action->Ran, QStringList{"DEMO"});

    QStringList context;
    // Only visible items that are not separators count, so hidden commands and dividers do not
    // affect the expected list.
    for (QAction *a : m_form->ContextMenu()->actions()) {
        if (a->isVisible() && !a->isSeparator())
            context << a->text();
    }
    // The Configuration units' actions an alias is offered come first, in registration order.
    EXPECT_EQ(context,
              (QStringList{"&Open", "&Close", "&Refresh", "&New...", "&Delete", "Rena&me", "&Apply",
                           "Cance&l", "&Save As...", "Test Connect&ion", "&Version Information...",
                           "O&pen Configuration...", "Mer&ge Configuration...",
                           "Save As Con&figuration...", "Op&tions...", "&Check Alias"}));

    // The Databases node is no alias: the action is not offered there.
    Select(Databases());
    // The menu is prepared again for Databases, which is not a TDb, so the action must be missing.
    m_form->PrepareObjectMenu();
    for (QAction *a : objectMenu->actions())
        EXPECT_NE(a->text(), QStringLiteral("&Check Alias"));
}

TEST_F(MainWindowTest, ClosingWithPendingEditsAsksAndDoesWhatWasChosen)
{
    // Cancel keeps the window open with the file unchanged, No closes without saving, and Yes
    // closes after saving TRUE.
    const struct {
        TMsgButton Answer;
        bool Closed;
        const char *Stored;  // ENABLE BCD in the file afterwards
    } cases[] = {{TMsgButton::Cancel, false, "FALSE"},
                 {TMsgButton::No, true, "FALSE"},
                 {TMsgButton::Yes, true, "TRUE"}};
    // The title shows the file after two spaces; the question quotes it with one.
    m_form->ShowConfigFile(ConfigFile());
    ASSERT_TRUE(m_form->windowTitle().contains(QStringLiteral("  ")));
    for (const auto &c : cases) {
        TDb *demo = Alias(QStringLiteral("DEMO"));
        // Each case first makes a fresh pending edit on DEMO, so the close question is asked every
        // time.
        demo->SetPropertyText(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
        // The expected question is built from the title with simplified(), which turns the title's
        // two spaces into one.
        m_ui->AnswerMessage(
            QStringLiteral("Save all edits to %1?").arg(m_form->windowTitle().simplified()),
            c.Answer);
        const bool closed = m_form->close();
        Settle();
        EXPECT_EQ(closed, c.Closed);
        EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"),
                               QStringLiteral("ENABLE BCD")),
                  QString::fromLatin1(c.Stored));
        if (c.Answer == TMsgButton::Cancel) {
            // After Cancel the window has no active object; the edit is cancelled directly so the
            // next case starts from an unchanged alias.
            EXPECT_EQ(m_form->ActiveObject(), nullptr);
            TDbExplorerForm::Guarded([&] { demo->Cancel(); });
        }
        if (closed)
            break;
    }
}

class ManyAliasesTest : public MainWindowTest {
protected:
    void PrepareConfiguration() override
    {
        // Besides DEMO, forty ORACLE aliases are added; the two-digit, zero-padded number, for
        // example 3 giving ORA03, keeps their sorted order the same as their numeric order.
        MainWindowTest::PrepareConfiguration();
        // Aliases whose database cannot be opened here: each open raises an engine error.
        for (int i = 0; i < 40; ++i)
            Session().AddAlias(QStringLiteral("ORA%1").arg(i, 2, 10, QLatin1Char('0')),
                               QStringLiteral("ORACLE"), {QStringLiteral("SERVER NAME=nowhere")});
    }
};

TEST_F(ManyAliasesTest, StarExpandsWhatIsLoadedWithoutOpeningAnyDatabase)
{
    TExplorerTree *tree = DatabasesTree();
    Select(Databases());
    // The asterisk key expands what is already loaded; no alias may be opened by it, so no engine
    // error box appears.
    Key(tree, Qt::Key_Asterisk);
    // The scripted user interface fails the test on any error box.
    EXPECT_TRUE(m_ui->Questions().empty());
    const QModelIndex top = IndexOf(Databases());
    EXPECT_TRUE(tree->isExpanded(top));
    // 41 rows: the forty ORA aliases plus DEMO.
    ASSERT_EQ(ShownChildren(top).size(), 41);
    for (int row = 0; row < 41; ++row) {
        const QModelIndex alias = top.model()->index(row, 0, top);
        EXPECT_FALSE(tree->isExpanded(alias)) << alias.data().toString().toStdString();
        EXPECT_FALSE(TExplorerModel::ObjectOf(alias)->IsOpen());
    }
}

// The aliases are leaf rows that hold no node of their own until their children show; rows
// follow the list through a rename, another program's added and deleted aliases and an opened
// alias, and a kept row stays on its alias. The model tester checks every change it signals.
TEST_F(ManyAliasesTest, AliasRowsFollowTheListAndMakeNodesOnlyForShownChildren)
{
    TExplorerTree *tree = DatabasesTree();
    TExplorerModel *model = tree->Model();
    // In Fatal mode the tester aborts on the first model signal whose rows do not add up.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex top = IndexOf(Databases());
    // The alias names in the order of the Databases list, which the shown rows must match.
    const auto listed = [&] {
        QStringList names;
        for (TExploreObject *child : Databases()->Children()->Items())
            names.append(child->Name());
        return names;
    };
    // The names of the top rows that own a node; a leaf row has none.
    const auto nodes = [&] {
        QStringList names;
        for (const TTreeRow &row : model->TopNode()->Rows)
            if (row.Node)
                names.append(row.Object->Name());
        return names;
    };
    ASSERT_EQ(model->rowCount(top), 41);
    // Before anything is expanded, no alias row owns a node.
    EXPECT_TRUE(nodes().isEmpty());
    // A persistent index on ORA20 must survive the rename, the insert and the delete below and
    // still point at ORA20.
    const QPersistentModelIndex kept(IndexOf(Alias(QStringLiteral("ORA20"))));

    // ZZZ sorts after every ORA name, so the renamed row must move to the end.
    TDbExplorerForm::Guarded(
        [&] { Alias(QStringLiteral("ORA10"))->Rename(QStringLiteral("ZZZ")); });
    EXPECT_EQ(ShownChildren(top), listed());
    EXPECT_EQ(ShownChildren(top).last(), QStringLiteral("ZZZ"));

    // These changes are written to the file from outside the window; the refresh that follows must
    // insert AAA first and remove ORA03.
    Session().AddAlias(QStringLiteral("AAA"), QStringLiteral("ORACLE"),
                       {QStringLiteral("SERVER NAME=nowhere")});
    Session().DeleteAlias(QStringLiteral("ORA03"));
    Session().SaveConfigFile();
    Select(Databases());
    Command(QStringLiteral("MRefresh"))->trigger();
    Settle();
    EXPECT_EQ(ShownChildren(top), listed());
    EXPECT_EQ(ShownChildren(top).first(), QStringLiteral("AAA"));
    EXPECT_FALSE(ShownChildren(top).contains(QStringLiteral("ORA03")));
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(TExplorerModel::ObjectOf(kept), Alias(QStringLiteral("ORA20")));
    EXPECT_EQ(IndexOf(Alias(QStringLiteral("ORA20"))), QModelIndex(kept));

    // An opened alias shows its object sets: its row gets a node, the others stay leaves.
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    // Plus opens DEMO and shows its object sets, so DEMO's row is the only one that gets a node.
    Key(tree, Qt::Key_Plus);
    ASSERT_TRUE(tree->isExpanded(IndexOf(demo)));
    EXPECT_FALSE(ShownChildren(demo).isEmpty());
    EXPECT_EQ(nodes(), QStringList{"DEMO"});
    EXPECT_EQ(TExplorerModel::ObjectOf(kept), Alias(QStringLiteral("ORA20")));
}

TEST_F(ManyAliasesTest, ExpandingAnAliasThatCannotOpenReportsOnceAndStaysClosed)
{
    TExplorerTree *tree = DatabasesTree();
    TDb *alias = Alias(QStringLiteral("ORA00"));
    Select(alias);
    // The single engine error is answered with Ok; exactly one message must appear, and the row
    // stays collapsed while keeping its marker.
    m_ui->AnswerMessage(QString(), TMsgButton::Ok);
    Key(tree, Qt::Key_Plus);
    EXPECT_EQ(m_ui->MessageTexts().size(), 1);
    EXPECT_FALSE(tree->isExpanded(IndexOf(alias)));
    EXPECT_TRUE(HasMarker(IndexOf(alias)));
}

}  // namespace
