// The window's details as a new user meets them: the status bar's count after Refresh and in
// the singular, distinct mnemonics in the object menu, the captions a screen reader reads, the
// context menu key at the selected row, the help window in front of a question box and
// closed by Esc, and the Definition page of an alias opened and closed where it stands.
#include "tests/support/defaultsession.h"
#include "tests/ui/windowtestenv.h"

#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "framework/helpcontexts.h"
#include "shell/session.h"
#include "ui/helpwindow.h"
#include "ui/qtuserinterface.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

namespace {

class WindowDetailsTest : public TWindowTest {};

TEST_F(WindowDetailsTest, TheStatusBarCountsTheItemsShownAfterRefreshInTheSingularToo)
{
    Select(Databases());
    EXPECT_EQ(StatusText(), QStringLiteral("1 item in Databases."));
    Session().AddAlias(QStringLiteral("ALPHA"), QStringLiteral("STANDARD"),
                       {QStringLiteral("PATH=") + DataDir()});
    Session().SaveConfigFile();
    Command(QStringLiteral("MRefresh"))->trigger();
    Settle();
    ASSERT_EQ(ShownChildren(Databases()), (QStringList{"ALPHA", "DEMO"}));
    EXPECT_EQ(StatusText(), QStringLiteral("2 items in Databases."));
}

// Opening the selected alias loads its children for the status line, which drops the
// properties the page had just shown: the page is filled again, not left empty.
TEST_F(WindowDetailsTest, TheSelectedAliasKeepsItsDefinitionShownWhenOpenedAndClosed)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    const QStringList closed = Rows();
    ASSERT_TRUE(closed.contains(QStringLiteral("Type=STANDARD")))
        << closed.join(u'|').toStdString();
    for (const bool open : {true, false}) {
        m_form->OpenOrClose();
        Settle();
        ASSERT_EQ(demo->IsOpen(), open);
        EXPECT_EQ(Rows(), closed) << (open ? "opened" : "closed again");
    }
}

TEST_F(WindowDetailsTest, NoTwoItemsOfTheObjectMenuShareAMnemonic)
{
    Select(Alias(QStringLiteral("DEMO")));
    QMap<QChar, QString> taken;
    for (QAction *a : m_form->ContextMenu()->actions()) {
        const QString text = a->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (!a->isVisible() || a->isSeparator() || amp < 0 || amp + 1 >= text.size())
            continue;
        const QChar letter = text.at(amp + 1).toUpper();
        EXPECT_FALSE(taken.contains(letter))
            << text.toStdString() << " and " << taken.value(letter).toStdString();
        taken.insert(letter, text);
    }
    EXPECT_EQ(taken.value(QLatin1Char('I')), QStringLiteral("Test Connect&ion"));
}

TEST_F(WindowDetailsTest, TheCaptionsAboveTheTreeAndTheInspectorAreReadWithTheirText)
{
    Select(Alias(QStringLiteral("DEMO")));
    for (const char *name : {"TreeInfoLine", "DataInfoLine"}) {
        auto *label = m_form->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_FALSE(label->text().isEmpty()) << name;
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(read->text(QAccessible::Name), label->text()) << name;
    }
}

TEST_F(WindowDetailsTest, TheContextMenuKeyOpensTheMenuAtTheSelectedRow)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    TExplorerTree *tree = DatabasesTree();
    tree->setFocus();
    m_form->activateWindow();
    QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
    Settle();
    auto *menu = m_form->findChild<QMenu *>(QStringLiteral("BasePopupMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    const QRect row = tree->visualRect(IndexOf(demo));
    const QPoint rowBottom = tree->viewport()->mapToGlobal(row.bottomLeft());
    EXPECT_LE(std::abs(menu->pos().y() - rowBottom.y()), row.height());
    EXPECT_LE(std::abs(menu->pos().x() - rowBottom.x()), 40);
    Shot(m_form, QStringLiteral("context-menu-key"));
    menu->close();
}

TEST_F(WindowDetailsTest, HelpFromAQuestionBoxOpensInFrontAndEscClosesIt)
{
    THelpWindow *help = nullptr;
    bool boxStayed = false;
    const bool shown = WithRealForm(
        [] {
            TMessageRequest request;
            request.Caption = QStringLiteral("Confirm");
            request.Text = QStringLiteral("Delete DEMO?");
            request.Buttons = TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help;
            request.HelpContext = HelpContext::Delete;
            CurrentUI().MessageBox(request);
        },
        [&](QWidget *form) {
            auto *box = qobject_cast<QMessageBox *>(form);
            ASSERT_NE(box, nullptr);
            QAbstractButton *helpButton = box->button(QMessageBox::Help);
            ASSERT_NE(helpButton, nullptr);
            helpButton->click();
            Settle();
            help = THelpWindow::Instance();
            // The question stays up, and the help is the window in front of it.
            boxStayed = box->isVisible();
            EXPECT_TRUE(help->isVisible());
            EXPECT_EQ(QApplication::activeWindow(), help);
            Shot(help, QStringLiteral("help-in-front"));
            QTest::keyClick(help->Browser(), Qt::Key_Escape);
            Settle();
            EXPECT_FALSE(help->isVisible());
        });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(boxStayed);
    ASSERT_NE(help, nullptr);
    help->close();
}

// Ctrl+A while a refused value holds Apply back says why instead of doing nothing.
TEST_F(WindowDetailsTest, ApplysKeyWithARefusedValuePendingSaysWhy)
{
    TExploreObject *init = Child(Child(Config(), QStringLiteral("System")), QStringLiteral("INIT"));
    Select(init);
    m_ui->AnswerMessage(
        QStringLiteral("MAXFILEHANDLES takes a whole number from 1 to 65535; \"abc\" is not one"),
        TMsgButton::Ok);
    EditValue(QStringLiteral("MAXFILEHANDLES"), QStringLiteral("abc"));
    ASSERT_FALSE(Command(QStringLiteral("MApply"))->isEnabled());
    // From the tree and from the inspector's editor alike.
    for (QWidget *target : {static_cast<QWidget *>(m_form->Trees()->Current()),
                            static_cast<QWidget *>(Definition()->Editor())}) {
        m_ui->AnswerMessage(QStringLiteral("The edits to INIT cannot be applied: a value it "
                                           "cannot take is pending. Correct the value marked in "
                                           "the Definition page, or cancel the edits."),
                            TMsgButton::Ok);
        m_form->activateWindow();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        Settle();
        EXPECT_EQ(m_ui->Pending(), 0u) << target->metaObject()->className();
    }
}

}  // namespace
