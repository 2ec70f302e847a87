// The property inspector driven by real keys and mouse on the properties of real nodes: typed
// values stored as pending edits, Esc, refused values, moving by keys, name search, the value
// list, editors, the split and leaving the inspector.
#include "tests/ui/inspector/inspectortestenv.h"

#include "ui/listbutton.h"

#include "config/system.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "framework/errors.h"
#include "framework/property.h"
#include "framework/propertyeditor.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

// An editor attached to a real property for the tests that need one: it counts its runs and
// can offer a value list, fail to read, or store on every keystroke.
class TCountingEditor : public TEPropertyEditor {
public:
    // The attributes decide which of the editor's features the inspector uses. values is what
    // GetValues offers, and it is empty by default.
    explicit TCountingEditor(TEPropertyAttributes attributes, QStringList values = {})
        : m_values(std::move(values))
    {
        SetEditorAttributes(attributes);
    }
    // Each run is counted and sets the level-1 text to a fixed path. A test can then see both that
    // the editor ran and that its result reached the value editor.
    void Edit(TEProperty *property) override
    {
        ++Runs;
        property->SetText(1, QStringLiteral("/from/the/editor"));
    }
    // The stored values are offered one at a time through the callback. With none stored, the
    // value list is empty.
    void GetValues(TEProperty *, const TValueCallback &callback) override
    {
        for (const QString &value : m_values)
            callback(value);
    }
    // With FailReading set, reading the text throws an EZaVError. Its message appears in the row
    // after "Internal error: ".
    QString GetText(TEProperty *property, int level) override
    {
        if (FailReading)
            throw EZaVError(QStringLiteral("no such value"));
        return TEPropertyEditor::GetText(property, level);
    }
    int Runs = 0;
    bool FailReading = false;

private:
    QStringList m_values;
};

class PropExplBoxTest : public TInspectorTest {
protected:
    // The configuration's System/INIT node, used where a list longer than one page is needed.
    TExploreObject *Init()
    {
        return Child(Child(Config(), QStringLiteral("System")), QStringLiteral("INIT"));
    }
    QString CurrentName() const { return m_box->Item(m_box->CurrentIndex())->Name(); }
    // The centre of row index in the viewport.
    QPoint RowPoint(int index, int x) const
    {
        // Rows are counted from the first visible row. For example, row 5 with first visible row 2
        // and row height 18 gives y = 3*18 + 9 = 63.
        return QPoint(x, (index - m_box->FirstVisible()) * m_box->RowHeight() +
                             m_box->RowHeight() / 2);
    }
    // PATH of DEMO with a test editor attached (released with the node's properties).
    TEProperty *PathWith(TCountingEditor *editor)
    {
        // The fixture takes ownership of the editor, so tests create editors with new and do not
        // delete them.
        m_editors.emplace_back(editor);
        TEProperty *path =
            Alias(QStringLiteral("DEMO"))->Properties()->GetProperty(QStringLiteral("PATH"));
        // Only DEMO's PATH property gets the test editor, and every other row keeps its own.
        path->SetEditor(editor);
        return path;
    }
    // Outlive the root, whose properties point at them.
    std::vector<std::unique_ptr<TCountingEditor>> m_editors;
};

TEST_F(PropExplBoxTest, TypedValueAndEnterStoreAPendingValueAndMarkTheNodeModified)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    // Entering the inspector puts the caret in the value column of the first row.
    EXPECT_EQ(QApplication::focusWidget(), m_box->Editor());
    EXPECT_EQ(m_box->CurrentIndex(), 0);

    GoTo(QStringLiteral("PATH"));
    // Before any typing, PATH shows the test data directory it was loaded with.
    EXPECT_EQ(m_box->Editor()->text(), DataDir());
    Type(QStringLiteral("/srv/sales"));
    // Typing alone leaves the node unchanged. Only Return stores the text as a pending edit and
    // marks the node modified.
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    Key(Qt::Key_Return);
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(m_box->Editor()->text(), QStringLiteral("/srv/sales"));
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/srv/sales")));
    EXPECT_EQ(CurrentName(), QStringLiteral("PATH"));

    // The window empties and fills the inspector again on the change: the caret stays in the
    // value column and the next typing is not lost.
    const int row = m_box->CurrentIndex();
    // These steps repeat what the window does on a change: empty the inspector, add every property
    // again, then restore the current row.
    m_box->Clear();
    for (int i = 0; i < demo->Properties()->Count(); ++i)
        m_box->Add(demo->Properties()->Property(i));
    m_box->SetCurrentIndex(row);
    EXPECT_EQ(QApplication::focusWidget(), m_box->Editor());
    Type(QStringLiteral("/srv/again"));
    Key(Qt::Key_Return);
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/srv/again")));
}

TEST_F(PropExplBoxTest, EscRestoresTheLoadedTextAndLeavesTheNodeUnchanged)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    GoTo(QStringLiteral("PATH"));
    Type(QStringLiteral("/typed/by/mistake"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(m_box->Editor()->text(), DataDir());
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=") + DataDir()));
}

TEST_F(PropExplBoxTest, RefusedValuesAreReportedAndTheRowStaysCurrent)
{
    const struct {
        const char *row;
        const char *typed;
        const char *message;
    } cases[] = {
        {"DEFAULT DRIVER", "NOPE", "DEFAULT DRIVER cannot have a value of NOPE"},
        {"ENABLE BCD", "MAYBE", "ENABLE BCD cannot have a value of MAYBE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        Show(Alias(QStringLiteral("DEMO")));
        GoTo(QString::fromLatin1(c.row));
        // The expected refusal message is queued to be answered with Ok before Return is pressed.
        // A pending count of 0 afterwards shows that the message appeared and was answered.
        m_ui->AnswerMessage(QString::fromLatin1(c.message), TMsgButton::Ok);
        Type(QString::fromLatin1(c.typed));
        Key(Qt::Key_Return);
        EXPECT_EQ(m_ui->Pending(), 0u);
        EXPECT_EQ(CurrentName(), QString::fromLatin1(c.row));
        EXPECT_EQ(QApplication::focusWidget(), m_box->Editor());
        // Cancelling reloads the properties: the window empties the inspector first.
        m_box->Clear();
        // Cancel drops the refused edit, so the next case starts from the loaded values.
        Alias(QStringLiteral("DEMO"))->Cancel();
    }
}

TEST_F(PropExplBoxTest, ReadOnlyRowsTakeNoTyping)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    // The first row, Type, is read-only and shows STANDARD, so typed keys must not change it.
    ASSERT_EQ(CurrentName(), QStringLiteral("Type"));
    EXPECT_TRUE(m_box->Editor()->isReadOnly());
    Type(QStringLiteral("ORACLE"));
    Key(Qt::Key_Return);
    EXPECT_EQ(m_box->Editor()->text(), QStringLiteral("STANDARD"));
    EXPECT_EQ(demo->EditState(), ZaVEdit::Unchanged);
}

TEST_F(PropExplBoxTest, UpDownAndPageKeysMoveTheCurrentRowWithinTheList)
{
    Show(Init());
    const int last = m_box->Count() - 1;
    // A page is one row fewer than the visible rows, so PageDown from row 0 lands on row page.
    const int page = m_box->VisibleRows() - 1;
    ASSERT_GT(page, 1);
    ASSERT_GT(last, page + 2) << "the list must be longer than a page";
    // The cases cover both ends (Up from 0, Down from last), full page moves in each direction
    // with and without Ctrl, and page moves cut short by an end: PageUp from 1 stops at 0, and
    // PageDown from last-1 stops at last.
    const struct {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    } cases[] = {
        {0, Qt::Key_Down, Qt::NoModifier, 1},
        {0, Qt::Key_Up, Qt::NoModifier, 0},
        {last, Qt::Key_Down, Qt::NoModifier, last},
        {0, Qt::Key_PageDown, Qt::NoModifier, page},
        {0, Qt::Key_PageDown, Qt::ControlModifier, page},
        {page + 1, Qt::Key_PageUp, Qt::NoModifier, 1},
        {page + 1, Qt::Key_PageUp, Qt::ControlModifier, 1},
        {1, Qt::Key_PageUp, Qt::NoModifier, 0},
        {last - 1, Qt::Key_PageDown, Qt::NoModifier, last},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        m_box->SetCurrentIndex(c.from);
        Key(c.key, c.modifiers);
        EXPECT_EQ(m_box->CurrentIndex(), c.to);
        // The editor shows the row's value and its row is in view.
        EXPECT_EQ(m_box->Editor()->text(), m_box->Item(c.to)->Value());
        // The selection overlay marks the current row. Keeping it within the viewport's height
        // shows that row was scrolled into view.
        const QRect overlay = m_box->Selection()->geometry();
        EXPECT_GE(overlay.top(), 0);
        EXPECT_LE(overlay.bottom(), m_box->viewport()->height());
    }
}

TEST_F(PropExplBoxTest, OneTabPerRowAndCtrlTabLeavesTheInspector)
{
    Show(Alias(QStringLiteral("DEMO")));
    // Starting in the line edit above the inspector, the first Tab enters the value editor and the
    // second moves to the name column (Selection). The third returns to the value, and Ctrl+Tab
    // leaves for the line edit below.
    m_before->setFocus();
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_box->Editor());
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_box->Selection());
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_box->Editor());
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), m_after);
}

TEST_F(PropExplBoxTest, NameSearchFollowsTheTypedPrefix)
{
    Show(Init());
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), m_box->Selection());
    const struct {
        const char *keys;  // typed; "\b" is Backspace, "\x1b" Esc
        const char *row;
    } steps[] = {
        {"ma", "MAXBUFSIZE"}, {"xf", "MAXFILEHANDLES"}, {"q", "MAXFILEHANDLES"},
        {"\b", "MAXBUFSIZE"}, {"\b\b", "mytitle"},      {"E", "MEMSIZE"},
        {"\x1b", "MEMSIZE"},  {"lo", "LOCAL SHARE"},    {"w", "LOW MEMORY USAGE LIMIT"},
    };
    // Matching is case-insensitive. "ma" then "xf" reach MAXFILEHANDLES. "q" matches nothing and
    // is dropped, so one Backspace gives "max" and MAXBUFSIZE. Two more give "m", which lands on
    // mytitle, and "E" then makes "me". Esc empties the prefix without moving the row, after which
    // "lo" and "w" build "low".
    for (const auto &step : steps) {
        SCOPED_TRACE(step.keys);
        // Each character is sent as a separate key: Backspace and Esc as key presses, everything
        // else as typed text.
        for (const char key : QByteArray(step.keys)) {
            if (key == '\b')
                Key(Qt::Key_Backspace);
            else if (key == '\x1b')
                Key(Qt::Key_Escape);
            else
                Type(QString(QLatin1Char(key)));
        }
        EXPECT_EQ(CurrentName(), QString::fromLatin1(step.row));
        EXPECT_EQ(QApplication::focusWidget(), m_box->Selection());
    }
    // Esc clears the prefix, a second Esc goes back to the value.
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), m_box->Editor());
    EXPECT_EQ(CurrentName(), QStringLiteral("LOW MEMORY USAGE LIMIT"));
}

TEST_F(PropExplBoxTest, ValueListOpensOnTheCurrentValueAndAcceptsByKeyAndByDrag)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    GoTo(QStringLiteral("DEFAULT DRIVER"));
    // The DEFAULT DRIVER row has a value list, so its button is shown.
    TListButton *button = m_box->Button();
    ASSERT_TRUE(button->isVisible());

    // Alt+Down opens the list with the current value, PARADOX, already selected.
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(button->ListShown());
    QListWidget *list = button->List();
    ASSERT_GT(list->count(), 1);
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("PARADOX"));
    const int paradox = list->currentRow();
    // The chosen neighbour is the item above PARADOX, or the one below when PARADOX is first, so a
    // single arrow key always moves to a different item.
    const QString next = list->item(paradox == 0 ? 1 : paradox - 1)->text();
    QTest::keyClick(list, paradox == 0 ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(button->ListShown());
    EXPECT_EQ(m_box->Editor()->text(), next);
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    // After the list accepts a value, the focus goes back to the value editor.
    EXPECT_EQ(QApplication::focusWidget(), m_box->Editor());

    // Press on the button, drag into the list and release over the first item.
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(button->ListShown());
    const QRect first = list->visualItemRect(list->item(0));
    QTest::mouseMove(list->viewport(), first.center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_FALSE(button->ListShown());
    EXPECT_EQ(m_box->Editor()->text(), list->item(0)->text());
}

TEST_F(PropExplBoxTest, EditorRunsFromTheButtonCtrlEnterAndASecondClickOnTheRow)
{
    // With only the Editor attribute, the button runs the editor instead of opening a list.
    auto *editor = new TCountingEditor(ZaVAttr::Editor);
    TEProperty *path = PathWith(editor);
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    const int row = m_box->FindByName(QStringLiteral("PATH"));
    GoTo(QStringLiteral("PATH"));
    ASSERT_TRUE(m_box->Button()->isVisible());

    QTest::mouseClick(m_box->Button(), Qt::LeftButton, {}, m_box->Button()->rect().center());
    EXPECT_EQ(editor->Runs, 1);
    EXPECT_EQ(m_box->Editor()->text(), QStringLiteral("/from/the/editor"));
    // The text the editor set is held on the property as a pending edit.
    EXPECT_EQ(path->PendingState(), ZaVEdit::Modified);

    // Ctrl+Return runs the editor a second time.
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(editor->Runs, 2);

    // Clicking another row and then the same row again, quickly, is a double click.
    Key(Qt::Key_Up);
    // Up moves the current row off PATH first. The click 20 pixels right of the split makes PATH
    // current again, and the following click on the value editor counts as a second click on the
    // row, which runs the editor a third time.
    QTest::mouseClick(m_box->viewport(), Qt::LeftButton, {}, RowPoint(row, m_box->Middle() + 20));
    EXPECT_EQ(m_box->CurrentIndex(), row);
    QTest::mouseClick(m_box->Editor(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(editor->Runs, 3);
}

TEST_F(PropExplBoxTest, AnEmptyValueListRunsTheEditorInsteadOfDroppingDown)
{
    // The editor has both the Values and Editor attributes but no values. The empty list is not
    // shown, and the editor runs instead.
    auto *editor = new TCountingEditor(ZaVAttr::Values | ZaVAttr::Editor);
    PathWith(editor);
    Show(Alias(QStringLiteral("DEMO")));
    GoTo(QStringLiteral("PATH"));
    QTest::mouseClick(m_box->Button(), Qt::LeftButton, {}, m_box->Button()->rect().center());
    EXPECT_FALSE(m_box->Button()->ListShown());
    EXPECT_EQ(editor->Runs, 1);
}

TEST_F(PropExplBoxTest, AutoUpdateStoresEveryKeystroke)
{
    // With AutoUpdate, each keystroke is written to the property's level-1 text without Return.
    // After "/a" then "b" the text is "/ab".
    auto *editor = new TCountingEditor(ZaVAttr::AutoUpdate);
    TEProperty *path = PathWith(editor);
    Show(Alias(QStringLiteral("DEMO")));
    GoTo(QStringLiteral("PATH"));
    Type(QStringLiteral("/a"));
    EXPECT_EQ(path->GetText(1), QStringLiteral("/a"));
    Type(QStringLiteral("b"));
    EXPECT_EQ(path->GetText(1), QStringLiteral("/ab"));
}

TEST_F(PropExplBoxTest, AValueThatCannotBeReadShowsTheInternalError)
{
    // No attributes are set, and only reading the value fails.
    auto *editor = new TCountingEditor(TEPropertyAttributes());
    PathWith(editor);
    editor->FailReading = true;
    Show(Alias(QStringLiteral("DEMO")));
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=Internal error: no such value")));
    Screenshot(QStringLiteral("inspector-internal-error"));
}

TEST_F(PropExplBoxTest, LeavingTheInspectorOrClickingAnotherRowStoresWhatWasTyped)
{
    TDb *demo = Alias(QStringLiteral("DEMO"));
    Show(demo);
    GoTo(QStringLiteral("PATH"));
    Type(QStringLiteral("/by/focus"));
    // Moving the focus out of the inspector with the mouse stores the typed text, as Return would.
    m_after->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(demo->EditState(), ZaVEdit::Modified);
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/by/focus")));

    m_box->setFocus(Qt::TabFocusReason);
    GoTo(QStringLiteral("PATH"));
    Type(QStringLiteral("/by/click"));
    // Clicking row 0 near its left edge moves the current row and also stores the text typed into
    // PATH.
    QTest::mouseClick(m_box->viewport(), Qt::LeftButton, {}, RowPoint(0, 20));
    EXPECT_EQ(m_box->CurrentIndex(), 0);
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/by/click")));
}

TEST_F(PropExplBoxTest, SplitDragStaysWithinItsBoundsAndCutNamesShowATooltip)
{
    Show(Init());
    // middleChanged carries the new split position, and each drag's last emission must equal
    // Middle().
    QSignalSpy moved(m_box, &TPropExplBox::middleChanged);
    QWidget *view = m_box->viewport();
    const int row = m_box->RowHeight();
    const int y = row / 2;
    // A drag to x 1 is clamped to two row heights, and a drag to the full width is clamped to
    // three row heights short of the right edge. 150 lies inside both bounds and is kept. With a
    // row height of 18, the bounds are 36 and width minus 54.
    const struct {
        int to;
        int expected;
    } drags[] = {
        {1, 2 * row},
        {view->width(), view->width() - 3 * row},
        {150, 150},
    };
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.to);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(m_box->Middle(), y));
        QTest::mouseMove(view, QPoint(drag.to, y));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(drag.to, y));
        EXPECT_EQ(m_box->Middle(), drag.expected);
        ASSERT_FALSE(moved.isEmpty());
        EXPECT_EQ(moved.last().at(0).toInt(), drag.expected);
        // The value editor starts right of the split.
        EXPECT_EQ(m_box->Editor()->geometry().left(), drag.expected + 3);
    }

    // The narrowest split cuts "LOW MEMORY USAGE LIMIT": hovering shows it whole.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(m_box->Middle(), y));
    // Dragging to 0 puts the split at its minimum of two row heights, which cuts off the long
    // name.
    QTest::mouseMove(view, QPoint(0, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(0, y));
    const int low = m_box->FindByName(QStringLiteral("LOW MEMORY USAGE LIMIT"));
    m_box->SetCurrentIndex(0);
    const QPoint at = RowPoint(low, 5);
    // The tooltip request is sent directly as a QHelpEvent at a point 5 pixels into that row's
    // name column.
    QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("LOW MEMORY USAGE LIMIT"));
    Screenshot(QStringLiteral("inspector-narrow-split"));
    // The tooltip is application-wide, so it is hidden before the test ends.
    QToolTip::hideText();
}

TEST_F(PropExplBoxTest, KeyboardOnlyNewAliasWithTypedPathIsAppliedIntoTheFile)
{
    // Creates a STANDARD alias under the databases root.
    TExploreObject *fresh = Databases()->CreateChild(QStringLiteral("STANDARD"));
    ASSERT_NE(fresh, nullptr);
    // As the window names a new node before the user renames it.
    fresh->Rename(fresh->MakeName(fresh->Name(), true));
    // If creating or renaming left the node in editing mode, EndEdit finishes it before the
    // inspector shows the node.
    if (fresh->BusyMode() == ZaVBusy::Editing)
        fresh->EndEdit();
    // The name after the rename is the one the configuration file's section is keyed by.
    const QString name = fresh->Name();
    Show(fresh);
    GoTo(QStringLiteral("PATH"));
    Type(QStringLiteral("/srv/new"));
    Key(Qt::Key_Return);
    EXPECT_TRUE(Rows().contains(QStringLiteral("PATH=/srv/new")));
    // Apply writes the pending PATH into the file, under the section \DATABASES\name\DB INFO.
    fresh->Apply();
    EXPECT_EQ(File().Value(QStringLiteral("\\DATABASES\\") + name + QStringLiteral("\\DB INFO"),
                           QStringLiteral("PATH")),
              QStringLiteral("/srv/new"));
}

// The value being edited is drawn where the rows draw their values: the row's value area looks
// the same while its editor is shown (the text unselected, without the caret) as while another
// row is current.
TEST_F(PropExplBoxTest, TheEditedValueIsDrawnWhereTheRowsDrawTheirValues)
{
    Show(Alias(QStringLiteral("DEMO")));
    GoTo(QStringLiteral("DEFAULT DRIVER"));
    const int row = m_box->CurrentIndex();
    ASSERT_GT(row, 0);
    // The compared area starts one pixel right of the split at the row's top. It is as wide as
    // "PARADOX" plus 12 pixels and one pixel less than a row high.
    const QRect value(m_box->Middle() + 1, (row - m_box->FirstVisible()) * m_box->RowHeight(),
                      m_box->fontMetrics().horizontalAdvance(QStringLiteral("PARADOX")) + 12,
                      m_box->RowHeight() - 1);
    // Clearing the selection and moving the focus to the line edit above removes the highlight and
    // the caret, which the plainly drawn row does not have.
    m_box->Editor()->deselect();
    m_before->setFocus();  // no caret
    QApplication::processEvents();
    ASSERT_TRUE(m_box->Editor()->isVisible());
    const QImage edited = m_box->viewport()->grab(value).toImage();
    // Moving to the row above takes the editor off this row, so the second grab shows the row's
    // own drawing of its value.
    m_box->SetCurrentIndex(row - 1);
    QApplication::processEvents();
    const QImage still = m_box->viewport()->grab(value).toImage();
    edited.save(QStringLiteral(MYR_SCREENSHOT_DIR "/inspector-value-edited.png"));
    still.save(QStringLiteral(MYR_SCREENSHOT_DIR "/inspector-value-still.png"));
    // The two images must match pixel for pixel. Both are saved first, so a failure can be looked
    // at.
    EXPECT_EQ(edited, still) << "see inspector-value-edited.png and inspector-value-still.png";
}

TEST_F(PropExplBoxTest, ScreenshotsOfAnAliasADriverAndInit)
{
    TExploreObject *paradox =
        Child(Child(Child(Config(), QStringLiteral("Drivers")), QStringLiteral("Native")),
              QStringLiteral("PARADOX"));
    const struct {
        const char *name;
        TExploreObject *node;
    } shots[] = {{"alias", Alias(QStringLiteral("DEMO"))}, {"driver", paradox}, {"init", Init()}};
    // Each node is shot at both window sizes, and files are named by node and width, for example
    // inspector-alias-420.
    for (const QSize size : {QSize(420, 320), QSize(700, 520)}) {
        m_window->resize(size);
        for (const auto &shot : shots) {
            Show(shot.node);
            // Down moves the current row to the second row before each shot.
            Key(Qt::Key_Down);
            Screenshot(QStringLiteral("inspector-%1-%2")
                           .arg(QString::fromLatin1(shot.name))
                           .arg(size.width()));
        }
    }
    Show(Alias(QStringLiteral("DEMO")));
    GoTo(QStringLiteral("DEFAULT DRIVER"));
    // Alt+Down opens the value list for the last shots. The popup is grabbed on its own as well as
    // through the window.
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(m_box->Button()->ListShown());
    Screenshot(QStringLiteral("inspector-list-window"));
    m_box->Button()->List()->grab().save(
        QStringLiteral(MYR_SCREENSHOT_DIR "/inspector-list-popup.png"));
    m_box->Button()->CloseUp(false);
}

}  // namespace
