// The window from the keyboard: the menu's keys while a value is typed in the inspector, F1
// and Shift+F10 there, Enter and Esc in the engine error dialog, the Edit menu by the focused
// control, the blob viewer's help, and help while a question box is open.
#include "tests/ui/windowtestenv.h"

#include "databases/db.h"
#include "framework/helpcontexts.h"
#include "shell/dbengineerror.h"
#include "ui/blobviewer.h"
#include "ui/engineerrordialog.h"
#include "ui/helptopics.h"
#include "ui/helpwindow.h"
#include "ui/qtuserinterface.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

namespace {

class KeyboardTest : public TWindowTest {
protected:
    // Types text into the value of the row named name, leaving the editor open.
    void Type(const QString &name, const QString &text)
    {
        TPropExplBox *box = Definition();
        const int row = box->FindByName(name);
        ASSERT_GE(row, 0) << name.toStdString();
        box->SetCurrentIndex(row);
        m_form->activateWindow();
        box->Editor()->setFocus();
        box->Editor()->selectAll();
        QTest::keyClicks(box->Editor(), text);
    }
    void Press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_form->activateWindow();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        Settle();
    }
    QString Stored() const
    {
        return File()
            .Value(QStringLiteral("\\DATABASES\\DEMO\\DB OPEN"), QStringLiteral("ENABLE BCD"))
            .value_or(QString());
    }
};

// The menu's Apply and Cancel keys win over the editor's own use of them (select all, erase a
// word): the typed value is stored first, then the command runs on it.
TEST_F(KeyboardTest, ApplyAndCancelKeysWorkWhileAValueIsTyped)
{
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char *Question;
        const char *Row;
        const char *OnDisk;
    } cases[] = {
        {Qt::Key_Backspace, Qt::AltModifier, "Cancel all edits to DEMO?", "ENABLE BCD=FALSE",
         "FALSE"},
        {Qt::Key_A, Qt::ControlModifier, "Save all edits to DEMO?", "ENABLE BCD=TRUE", "TRUE"},
    };
    TDb *demo = Alias(QStringLiteral("DEMO"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Question);
        Select(demo);
        Type(QStringLiteral("ENABLE BCD"), QStringLiteral("TRUE"));
        m_ui->AnswerMessage(QString::fromLatin1(c.Question), TMsgButton::Ok);
        Press(Definition()->Editor(), c.Key, c.Modifiers);
        EXPECT_EQ(m_ui->Pending(), 0u) << "the command did not run";
        EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
        EXPECT_TRUE(Rows().contains(QString::fromLatin1(c.Row))) << Rows().join(u' ').toStdString();
        EXPECT_EQ(Stored(), QString::fromLatin1(c.OnDisk));
    }
}

TEST_F(KeyboardTest, F1AndShiftF10WorkInTheInspector)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Select(demo);
    TPropExplBox *box = Definition();
    box->SetCurrentIndex(1);
    for (QWidget *target :
         {static_cast<QWidget *>(box->Selection()), static_cast<QWidget *>(box->Editor())}) {
        SCOPED_TRACE(target->objectName().toStdString());
        target->setFocus();
        const size_t asked = m_ui->HelpRequests().size();
        Press(target, Qt::Key_F1);
        ASSERT_EQ(m_ui->HelpRequests().size(), asked + 1);
        EXPECT_EQ(m_ui->HelpRequests().back(), demo->HelpContext());
    }
    Press(box->Editor(), Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = m_form->findChild<QMenu *>(QStringLiteral("BasePopupMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    Shot(m_form, QStringLiteral("keys-shift-f10"));
    menu->close();
}

TEST_F(KeyboardTest, TheEditMenuFollowsTheFocusedControl)
{
    Select(Alias(QStringLiteral("DEMO")));
    auto *edit = m_form->findChild<QMenu *>(QStringLiteral("MEdit"));
    // Paste follows the clipboard, which other programs share: left out.
    const QStringList names{"MUndo", "MCut", "MCopy", "MEditDelete", "MSelectAll"};
    const auto enabled = [&] {
        QStringList on;
        for (const QString &name : names) {
            if (Command(name)->isEnabled())
                on << name;
        }
        return on;
    };
    DatabasesTree()->setFocus();
    emit edit->aboutToShow();
    EXPECT_EQ(enabled(), (QStringList{"MUndo", "MSelectAll"}));
    emit edit->aboutToHide();

    TPropExplBox *box = Definition();
    box->SetCurrentIndex(box->FindByName(QStringLiteral("PATH")));
    box->Editor()->setFocus();
    box->Editor()->selectAll();
    emit edit->aboutToShow();
    EXPECT_EQ(enabled(), (QStringList{"MUndo", "MCut", "MCopy", "MEditDelete", "MSelectAll"}));
    emit edit->aboutToHide();
}

TEST_F(KeyboardTest, EnterAndEscCloseTheEngineErrorDialogWithOk)
{
    TDbEngineErrorDlg::Install();
    TDbEngineErrorDlg *dialog = TDbEngineErrorDlg::Instance();
    EDBEngineError error({{0x2108, 0, QStringLiteral("first entry")},
                          {0x3E05, 1017, QStringLiteral("second entry")}});
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString focused;
        QTimer::singleShot(0, [&] {
            QWidget *focus = dialog->focusWidget();
            focused = focus ? focus->objectName() : QString();
            if (key == Qt::Key_Return)
                Shot(dialog, QStringLiteral("engine-error-enter"));
            QTest::keyClick(focus ? focus : dialog, Qt::Key(key));
        });
        EXPECT_EQ(dialog->ShowError(error), int(QDialog::Accepted)) << key;
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(focused, QStringLiteral("OKBtn"));
    }
    // With the details open, Enter walks the entries; on the last one it closes.
    dialog->ToggleDetails();
    int shownBeforeClose = -1;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        shownBeforeClose = dialog->EntryIndex();
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog->ShowError(error), int(QDialog::Accepted));
    EXPECT_EQ(shownBeforeClose, 1);
}

// F1 on an item of the blob viewer's menu shows that item's help.
TEST_F(KeyboardTest, TheBlobViewerMenuHasItsHelp)
{
    m_form->SetViewingBlobs(true);
    TBlobForm *blob = m_form->BlobForm();
    ASSERT_NE(blob, nullptr);
    auto *menu = blob->findChild<QMenu *>(QStringLiteral("BlobPopupMenu"));
    menu->popup(blob->mapToGlobal(QPoint(10, 10)));
    for (QAction *item : menu->actions()) {
        if (item->text() == QStringLiteral("Show as Text"))
            menu->setActiveAction(item);
    }
    QTest::keyClick(menu, Qt::Key_F1);
    EXPECT_EQ(m_ui->HelpRequests().back(), HelpContext::BlobShowText);
    EXPECT_FALSE(menu->isVisible());
    m_form->SetViewingBlobs(false);
}

// A question box is modal for the window that asks: the help window opened from it takes the
// mouse (its contents can be followed) while the box waits.
TEST_F(KeyboardTest, HelpOpenedFromAQuestionBoxCanBeUsed)
{
    QString followed;
    const bool shown = WithRealForm(
        [] {
            ShowMessage(QStringLiteral("Confirm"), QStringLiteral("Delete DEMO?"),
                        TMsgButton::Ok | TMsgButton::Cancel, TMsgIcon::Confirmation);
        },
        [&](QWidget *box) {
            CurrentUI().Help(HelpContext::Delete);
            THelpWindow *help = THelpWindow::Instance();
            auto *contents = help->findChild<QTreeWidget *>();
            ASSERT_NE(contents, nullptr);
            QTreeWidgetItem *first = contents->topLevelItem(0);
            ASSERT_NE(first, nullptr);
            const QRect at = contents->visualItemRect(first);
            QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, at.center());
            followed = help->Browser()->source().toString();
            Shot(help, QStringLiteral("help-over-question"));
            EXPECT_TRUE(box->isVisible());
            help->close();
        });
    ASSERT_TRUE(shown);
    // The click reached the help window: it left the topic the question opened.
    EXPECT_FALSE(followed.isEmpty());
    EXPECT_NE(followed, HelpUrl(HelpTopicOf(HelpContext::Delete)).toString());
}

TEST_F(KeyboardTest, SaveAsOffersTheNameSelectedAndTheKeyboardBringsTheRowsDescription)
{
    Select(Alias(QStringLiteral("DEMO")));
    QString selected;
    WithRealForm([this] { m_form->SaveAsObject(); },
                 [&](QWidget *form) {
                     auto *edit = form->findChild<QLineEdit *>();
                     selected = edit ? edit->selectedText() : QString();
                 });
    EXPECT_EQ(selected, QStringLiteral("DEMO"));

    // F12 moves the focus from the tree into the inspector: the row's description shows.
    m_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form));
    DatabasesTree()->setFocus();
    Press(DatabasesTree(), Qt::Key_F12);
    ASSERT_TRUE(Definition()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == Definition());
    EXPECT_EQ(StatusText(), Definition()->CurrentProperty()->GetDescription());
}

}  // namespace
