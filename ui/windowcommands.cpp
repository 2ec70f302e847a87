/*
 * Builds a main window's menus, tool bar and command keys from the kCommands table, one QAction
 * per row, kept in m_actions at that row's index. Non-edit actions report through the triggered
 * signal with their command and check state, while the edit rows act directly on the focused line
 * or text editor. Update enables each action by its row's rule from a TCommandState, and
 * FillObjectActions and FillContextMenu put the active object's own actions between two separators
 * each time a menu opens. An event filter on every menu turns F1 into help for the highlighted
 * item.
 */
#include "ui/windowcommands.h"

#include "framework/actions.h"
#include "framework/helpcontexts.h"
#include "framework/userinterface.h"
#include "ui/errorhandler.h"
#include "ui/nodeimages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolBar>

namespace {

// Dynamic property names: the help context of an action or item, and the index of an object's
// action on the menu item made for it.
const char kHelpProperty[] = "helpContext";
const char kActionTag[] = "actionTag";

// Values index the menus array in the constructor; Window maps to its null entry and ToolBar rows
// are built apart.
enum class TMenuId { Object, Edit, View, Options, Help, Window, ToolBar };

// What enables a command; commands without a rule stay enabled.
enum class TEnabling {
    // Update leaves the enabled state of these rows untouched.
    Always,
    Operation,    // the active object offers Needs
    WhenClosed,   // ... and is closed
    WhenOpen,     // ... and is open
    ToolOpen,     // ... and the button is down while the object is open
    Copy,         // the parent takes a copy of the active object
    Previous,     // there is an object to go back to
    RootRefresh,  // the root can be refreshed
    Alias,        // offered for an alias, enabled once the engine holds it
};

// None makes the action not checkable; On and Off are the starting check state.
enum class TCheck { None, On, Off };
// Hidden rows are never visible; ZaVOnly rows show only when the constructor gets zavSwitch set.
enum class TShown { Always, Hidden, ZaVOnly };
// Toggled commands also follow a check state set by the window (settings).
enum class TSignal { Triggered, Toggled };

// One command: where it appears, its texts, keys and help, and the rule Update applies to it.
struct TCommandRow {
    TCommand Id;
    TMenuId Menu;
    const char *Name;
    const char *Caption;
    // Parsed by QKeySequence::listFromString; an empty string gives no shortcut.
    const char *Keys;  // "; "-separated, portable text
    THelpContext Help;
    const char *Hint;
    TEnabling Enabling = TEnabling::Always;
    TOperationSet Needs = TOperationSet();
    TCheck Check = TCheck::None;
    TShown Shown = TShown::Always;
    TSignal Signal = TSignal::Triggered;
    // Puts a separator above the item, when it has a menu.
    bool BreakBefore = false;
    // Icon name passed to ToolIcon for the row's tool button.
    const char *Image = nullptr;  // tool buttons
};

using M = TMenuId;
using E = TEnabling;

// In menu order; the tool buttons in their order at the end.
const TCommandRow kCommands[] = {
    {TCommand::Open, M::Object, "MOpen", "&Open", "", HelpContext::Open, "Open the selected object",
     E::WhenClosed, ZaVOp::OpenClose},
    {TCommand::Close, M::Object, "MClose", "&Close", "", HelpContext::Close,
     "Close the selected object", E::WhenOpen, ZaVOp::OpenClose},
    {TCommand::New, M::Object, "MNew", "&New...", "Ctrl+N", HelpContext::New,
     "Create a new object of the selected type", E::Operation, ZaVOp::New},
    {TCommand::Delete, M::Object, "MDelete", "&Delete", "Ctrl+D", HelpContext::Delete,
     "Delete the selected object", E::Operation, ZaVOp::Delete},
    {TCommand::Rename, M::Object, "MRename", "Rena&me", "Ctrl+M", HelpContext::Rename,
     "Rename the selected object", E::Operation, ZaVOp::Rename},
    {TCommand::Apply, M::Object, "MApply", "&Apply", "Ctrl+A", HelpContext::Apply,
     "Apply current changes to the selected objects", E::Operation, ZaVOp::Apply},
    {TCommand::Cancel, M::Object, "MCancel", "Cance&l", "Alt+Backspace", HelpContext::Cancel,
     "Cancel pending changes to the selected objects", E::Operation, ZaVOp::Cancel},
    {TCommand::SaveAs, M::Object, "MSaveAs", "&Save As...", "Ctrl+S", HelpContext::SaveAsCommand,
     "Save a copy of the selected object", E::Copy},
    {TCommand::TestConnection, M::Object, "MTestConnection", "Test Connect&ion", "Ctrl+T",
     HelpContext::TestConnection, "Open and close the selected alias to test its connection",
     E::Alias},
    {TCommand::Exit, M::Object, "MExit", "E&xit", "", HelpContext::Exit, "Close the Explorer"},
    {TCommand::Undo, M::Edit, "MUndo", "&Undo", "Ctrl+Z", HelpContext::Undo, "Undo last change"},
    {TCommand::Cut, M::Edit, "MCut", "Cu&t", "Ctrl+X; Shift+Del; Ctrl+Del", HelpContext::Cut,
     "Cut to clipboard"},
    {TCommand::Copy, M::Edit, "MCopy", "&Copy", "Ctrl+C; Ctrl+Ins", HelpContext::Copy,
     "Copy to clipboard"},
    {TCommand::Paste, M::Edit, "MPaste", "&Paste", "Ctrl+V; Shift+Ins", HelpContext::Paste,
     "Paste from clipboard"},
    {TCommand::Clear, M::Edit, "MEditDelete", "&Delete", "", HelpContext::Clear,
     "Delete selected text"},
    {TCommand::SelectAll, M::Edit, "MSelectAll", "Se&lect All", "", HelpContext::SelectAll,
     "Select all text"},
    {TCommand::ToolBar, M::View, "MToolbar", "&Toolbar", "", HelpContext::ToolBar, nullptr,
     E::Always, TOperationSet(), TCheck::On, TShown::Always, TSignal::Toggled},
    {TCommand::StatusBar, M::View, "MStatusBar", "Status &Bar", "", HelpContext::StatusBar, nullptr,
     E::Always, TOperationSet(), TCheck::On, TShown::Always, TSignal::Toggled},
    {TCommand::Previous, M::View, "MPrevious", "&Previous", "Ctrl+P", HelpContext::Previous,
     nullptr, E::Previous, TOperationSet(), TCheck::None, TShown::Always, TSignal::Triggered, true},
    {TCommand::Refresh, M::View, "MRefresh", "&Refresh", "Ctrl+R", HelpContext::Refresh, nullptr,
     E::Operation, ZaVOp::Refresh},
    {TCommand::RefreshAll, M::View, "MRefreshAll", "Refres&h All", "", THelpContext::None, nullptr,
     E::RootRefresh, TOperationSet(), TCheck::None, TShown::ZaVOnly},
    // The viewer has no data grid to follow here: its item and button stay hidden, the
    // setting "ZaV.ViewingBlobs" opens it.
    {TCommand::ViewBlobs, M::View, "MViewBlobs", "Blob &Explorer", "", THelpContext::None, nullptr,
     E::Always, TOperationSet(), TCheck::Off, TShown::Hidden},
    {TCommand::SwitchView, M::Window, "MSwitchView", "Switch View", "F12", THelpContext::None,
     nullptr},
    {TCommand::ShowConfirms, M::Options, "MShowConfirms", "Show &Confirmations", "",
     HelpContext::ShowConfirmations, nullptr, E::Always, TOperationSet(), TCheck::On,
     TShown::Always, TSignal::Toggled},
    {TCommand::ShowWarnings, M::Options, "MShowWarnings", "Show &Warnings", "",
     HelpContext::ShowWarnings, nullptr, E::Always, TOperationSet(), TCheck::On, TShown::Always,
     TSignal::Toggled},
    {TCommand::Contents, M::Help, "MContents", "&Contents", "", HelpContext::HelpContents, nullptr},
    {TCommand::About, M::Help, "MAbout", "&About...", "", HelpContext::About, nullptr},
    // Keys without a visible item.
    {TCommand::RenameKey, M::Window, "PMRename", "_Rename", "F2", THelpContext::None, nullptr},
    {TCommand::ContextMenuKey, M::Window, "PMHotKey", "HotKey", "Alt+F10; Shift+F10",
     THelpContext::None, nullptr},
    {TCommand::HelpKey, M::Window, "MHelpKey", "Help", "F1", THelpContext::None, nullptr},
    {TCommand::SaveText, M::Window, "PMSaveText", "Save &Text to File...", "",
     HelpContext::SaveText, nullptr},
    // The tool bar: the hint is also the button's text.
    {TCommand::ToolOpen, M::ToolBar, "SBOpen", "", "", THelpContext::None, "Open or Close",
     E::ToolOpen, ZaVOp::OpenClose, TCheck::Off, TShown::Always, TSignal::Triggered, false,
     "tool_open"},
    {TCommand::ToolDelete, M::ToolBar, "SBDelete", "", "", THelpContext::None, "Delete",
     E::Operation, ZaVOp::Delete, TCheck::None, TShown::Always, TSignal::Triggered, false,
     "tool_delete"},
    {TCommand::ToolCancel, M::ToolBar, "SBCancel", "", "", THelpContext::None, "Cancel",
     E::Operation, ZaVOp::Cancel, TCheck::None, TShown::Always, TSignal::Triggered, false,
     "tool_cancel"},
    {TCommand::ToolApply, M::ToolBar, "SBSave", "", "", THelpContext::None, "Apply", E::Operation,
     ZaVOp::Apply, TCheck::None, TShown::Always, TSignal::Triggered, false, "tool_apply"},
    {TCommand::ToolViewBlobs, M::ToolBar, "SBViewBlobs", "", "", THelpContext::None,
     "Explore Blobs", E::Always, TOperationSet(), TCheck::Off, TShown::Hidden, TSignal::Triggered,
     false, "tool_open"},
    {TCommand::ToolRawAttributes, M::ToolBar, "SBShowAllAttrs", "", "", THelpContext::None,
     "Show Raw Attrs", E::Always, TOperationSet(), TCheck::Off, TShown::ZaVOnly, TSignal::Triggered,
     false, "tool_rawattrs"},
};

// With one row per command, and m_actions also indexed by int(TCommand) elsewhere in this file,
// the rows must stay in TCommand order.
static_assert(std::size(kCommands) == size_t(TCommand::Count));

// Relies on Undo to SelectAll being one unbroken run of the enum, in the order of RunEditCommand's
// slot names.
bool IsEditCommand(TCommand command)
{
    return command >= TCommand::Undo && command <= TCommand::SelectAll;
}

}  // namespace

void SetHelpContext(QObject *object, THelpContext context)
{
    // Stored as an int property; HelpContextOf reads it back.
    object->setProperty(kHelpProperty, int(context));
}

THelpContext HelpContextOf(const QObject *object)
{
    // A null object, as for a menu with no highlighted item, gives None; an object without the
    // property gives the context whose value is 0.
    return object ? THelpContext{object->property(kHelpProperty).toInt()} : THelpContext::None;
}

TWindowCommands::TWindowCommands(QMainWindow *window, bool zavSwitch) : QObject(window)
{
    QMenuBar *bar = window->menuBar();
    m_objectMenu = bar->addMenu(QStringLiteral("&Object"));
    m_objectMenu->setObjectName(QStringLiteral("MObject"));
    // The Dictionary menu takes its place in the bar but never shows.
    bar->addMenu(QStringLiteral("&Dictionary"))->menuAction()->setVisible(false);
    m_editMenu = bar->addMenu(QStringLiteral("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("MEdit"));
    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MView"));
    QMenu *options = bar->addMenu(QStringLiteral("O&ptions"));
    options->setObjectName(QStringLiteral("MOptions"));
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MHelp"));
    // Indexed by int(TMenuId); Window rows get the null entry, so they exist only as window-wide
    // keys.
    QMenu *const menus[] = {m_objectMenu, m_editMenu, view, options, help, nullptr};

    for (int row = 0; row < int(std::size(kCommands)); ++row) {
        const TCommandRow &r = kCommands[row];
        if (r.Menu == M::ToolBar)
            continue;
        QAction *action = Make(menus[int(r.Menu)], row);
        window->addAction(action);  // keys work while the menu bar is hidden or without an item
        if (IsEditCommand(r.Id))
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);  // the control's first
    }
    // Built after the menus so that every m_actions entry exists before the visibility loop below.
    BuildToolBar(window);
    for (int row = 0; row < int(std::size(kCommands)); ++row) {
        const TShown shown = kCommands[row].Shown;
        // Hidden gives false; ZaVOnly gives zavSwitch.
        if (shown != TShown::Always)
            m_actions[row]->setVisible(shown == TShown::ZaVOnly && zavSwitch);
    }

    // The owner fills and enables the Object and View menus on these signals, just before they
    // show.
    connect(m_objectMenu, &QMenu::aboutToShow, this, &TWindowCommands::objectMenuOpening);
    connect(view, &QMenu::aboutToShow, this, &TWindowCommands::viewMenuOpening);
    // The edit items follow the focused control and the clipboard at the moment the menu opens.
    connect(m_editMenu, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
    connect(m_editMenu, &QMenu::aboutToHide, this, [this] {
        // Keys work again whatever the focused control is; the command itself decides.
        for (auto c = int(TCommand::Undo); c <= int(TCommand::SelectAll); ++c)
            m_actions[c]->setEnabled(true);
    });
    // Every menu of the bar, the hidden Dictionary menu included, gets the F1 filter.
    for (QMenu *menu : bar->findChildren<QMenu *>()) {
        menu->installEventFilter(this);
        // A screen reader announces the open menu by this name.
        menu->setAccessibleName(QString(menu->title()).remove(QLatin1Char('&')));
    }
    // One context menu, reused and refilled by FillContextMenu on each opening.
    m_contextMenu = new QMenu(window);
    m_contextMenu->setObjectName(QStringLiteral("BasePopupMenu"));
    m_contextMenu->installEventFilter(this);
}

QAction *TWindowCommands::Make(QMenu *menu, int row)
{
    const TCommandRow &r = kCommands[row];
    // Before Exit go two separators: the hidden MActions marks where the object's own actions
    // start and MExitBreak where they end; FillActions inserts between them and shows MActions
    // once any were added.
    if (r.Id == TCommand::Exit) {
        m_actionsBreak = menu->addSeparator();
        m_actionsBreak->setObjectName(QStringLiteral("MActions"));
        m_actionsBreak->setVisible(false);
        m_exitBreak = menu->addSeparator();
        m_exitBreak->setObjectName(QStringLiteral("MExitBreak"));
    } else if (r.BreakBefore && menu) {
        menu->addSeparator();
    }
    // Parented to the window, so the context menu can show the same action and clearing that menu
    // does not delete it.
    auto *action = new QAction(QString::fromLatin1(r.Caption), parent());
    action->setObjectName(QString::fromLatin1(r.Name));
    if (*r.Keys)
        action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(r.Keys)));
    if (r.Hint)
        action->setStatusTip(QString::fromLatin1(r.Hint));
    SetHelpContext(action, r.Help);
    if (r.Check != TCheck::None) {
        action->setCheckable(true);
        action->setChecked(r.Check == TCheck::On);
    }
    // Edit commands never reach the triggered signal; they run on the focused control.
    if (IsEditCommand(r.Id)) {
        connect(action, &QAction::triggered, this, [this, id = r.Id] { RunEditCommand(id); });
    } else {
        // Toggled rows report through toggled, which also fires when the window sets their check
        // state from the settings; the rest report triggered, whose argument is false for an
        // action that cannot be checked.
        connect(action, r.Signal == TSignal::Toggled ? &QAction::toggled : &QAction::triggered,
                this, [this, id = r.Id](bool checked) { emit triggered(id, checked); });
    }
    // Window rows have no menu, but their action is still made, stored and given its keys.
    if (menu)
        menu->addAction(action);
    m_actions[row] = action;
    return action;
}

void TWindowCommands::BuildToolBar(QMainWindow *window)
{
    // The title is what the window's own menu of bars and an accessibility client show.
    m_toolBar = window->addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("SpeedBar"));
    m_toolBar->setAccessibleName(QStringLiteral("Tool bar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    for (int row = 0; row < int(std::size(kCommands)); ++row) {
        const TCommandRow &r = kCommands[row];
        if (r.Menu != M::ToolBar)
            continue;
        const QString hint = QString::fromLatin1(r.Hint);
        // The hint is both the button's text and its tooltip; a checkable button shows the down
        // state Update sets, yet reports only through triggered.
        QAction *action = m_toolBar->addAction(ToolIcon(QString::fromLatin1(r.Image)), hint);
        action->setObjectName(QString::fromLatin1(r.Name));
        action->setToolTip(hint);
        action->setCheckable(r.Check != TCheck::None);
        connect(action, &QAction::triggered, this,
                [this, id = r.Id](bool checked) { emit triggered(id, checked); });
        m_actions[row] = action;
    }
}

QList<QKeySequence> TWindowCommands::CommandKeys() const
{
    QList<QKeySequence> keys;
    for (int row = 0; row < int(std::size(kCommands)); ++row) {
        // Only the edit commands' keys are left out of the list.
        if (!IsEditCommand(kCommands[row].Id))
            keys << m_actions[row]->shortcuts();
    }
    return keys;
}

bool TWindowCommands::IsChecked(TCommand command) const
{
    return Action(command)->isChecked();
}

void TWindowCommands::Update(const TCommandState &state)
{
    // With no active object there are no operations and nothing is open, so every operation-based
    // row turns off.
    TExploreObject *o = state.Object;
    const TOperationSet ops = o ? o->EnabledOps() : TOperationSet();
    const bool open = o && o->IsOpen();
    for (int row = 0; row < int(std::size(kCommands)); ++row) {
        const TCommandRow &r = kCommands[row];
        // testAnyFlags with an empty Needs is false, so a row without Needs is never offered.
        const bool offered = ops.testAnyFlags(r.Needs);
        QAction *action = m_actions[row];
        switch (r.Enabling) {
        case E::Always:
            break;
        case E::Operation:
            // Refresh is also enabled while the top is active and RefreshAsks is set, even if the
            // object does not offer it.
            action->setEnabled(offered ||
                               (r.Needs == ZaVOp::Refresh && state.TopActive && state.RefreshAsks));
            break;
        case E::WhenClosed:
            action->setEnabled(offered && !open);
            break;
        case E::WhenOpen:
            action->setEnabled(offered && open);
            break;
        case E::ToolOpen:
            // The Open button is down while the object is open and up once it is closed.
            action->setEnabled(offered);
            action->setChecked(offered && open);
            break;
        case E::Copy:
            action->setEnabled(state.CanCopy);
            break;
        case E::Previous:
            action->setEnabled(state.HasPrevious);
            break;
        case E::RootRefresh:
            action->setEnabled((state.RootOps & ZaVOp::Refresh) || state.RefreshAsks);
            break;
        case E::Alias:
            // Test Connection is shown only for an alias and enabled only when CanTest is set.
            action->setVisible(state.IsAlias);
            action->setEnabled(state.CanTest);
            break;
        }
    }
}

void TWindowCommands::FillObjectActions(TExploreObject *object)
{
    // The Object menu's own actions go between the MActions and MExitBreak separators made with
    // Exit.
    FillActions(m_objectMenu, m_actionsBreak, m_exitBreak, object);
}

QMenu *TWindowCommands::FillContextMenu(TExploreObject *object, bool withSaveText)
{
    // clear deletes only the actions the menu owns, such as the separators below; the shared
    // command actions belong to the window and remain.
    m_contextMenu->clear();
    for (TCommand c : {TCommand::Open, TCommand::Close, TCommand::Refresh, TCommand::New,
                       TCommand::Delete, TCommand::Rename, TCommand::Apply, TCommand::Cancel,
                       TCommand::SaveAs, TCommand::TestConnection})
        m_contextMenu->addAction(Action(c));
    if (withSaveText)
        m_contextMenu->addAction(Action(TCommand::SaveText));
    QAction *actions = m_contextMenu->addSeparator();
    actions->setObjectName(QStringLiteral("PMActions"));
    // The hidden end separator keeps the object's actions at the bottom, after the PMActions
    // separator.
    QAction *end = m_contextMenu->addSeparator();
    end->setVisible(false);
    FillActions(m_contextMenu, actions, end, object);
    return m_contextMenu;
}

void TWindowCommands::FillActions(QMenu *menu, QAction *after, QAction *before,
                                  TExploreObject *object)
{
    // Drop the items of the previous opening.
    const QList<QAction *> items = menu->actions();
    // Only tagged items between the two separators are removed; command items and the separators
    // themselves stay.
    bool inside = false;
    for (QAction *item : items) {
        if (item == after) {
            inside = true;
            continue;
        }
        if (item == before)
            break;
        if (inside && item->property(kActionTag).isValid()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
    // Counts the inserted items; the after separator is shown only when at least one was added.
    int added = 0;
    // Should the object's action list throw, filling stops, items added so far stay, and the
    // separator is still updated below.
    Guarded([&] {
        TEActions *actions = object ? object->GetActions() : nullptr;
        const int count = actions ? actions->Count() : 0;
        for (int i = 0; i < count; ++i) {
            TEAction *action = actions->Item(i);
            const TActionState state = action->GetState(object);
            // An action not offered gets no item at all; every other state shows one, enabled only
            // when the state is Enabled.
            if (state == ZaVAction::NotOffered)
                continue;
            auto *item = new QAction(action->Caption(), menu);
            // The tag is the action's index, which nodeActionChosen reports and which marks the
            // item for removal on the next opening.
            item->setProperty(kActionTag, i);
            SetHelpContext(item, action->HelpContext());
            item->setEnabled(state == ZaVAction::Enabled);
            connect(item, &QAction::triggered, this, [this, i] { emit nodeActionChosen(i); });
            // Inserting before the end separator keeps the actions in the object's order.
            menu->insertAction(before, item);
            ++added;
        }
    });
    after->setVisible(added > 0);
}

void TWindowCommands::UpdateEditMenu()
{
    QWidget *focus = QApplication::focusWidget();
    const bool clipboardText =
        QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
    // Any other control, a tree or a list, gets only Undo and Select All.
    bool undo = true, cut = false, copy = false, paste = false, clear = false, all = true;
    if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
        const bool selection = edit->hasSelectedText();
        // Copy is set again on the next line from the selection alone, so a read-only line edit
        // still allows Copy.
        cut = copy = clear = selection && !edit->isReadOnly();
        copy = selection;
        paste = clipboardText && !edit->isReadOnly();
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(focus)) {
        const bool selection = memo->textCursor().hasSelection();
        cut = clear = selection && !memo->isReadOnly();
        copy = selection;
        paste = clipboardText && !memo->isReadOnly();
    } else if (qobject_cast<QTableView *>(focus)) {
        // A data grid; a tree or a list is any other control (Undo and Select All).
        undo = all = false;
        cut = copy = paste = clear = true;
    }
    Action(TCommand::Undo)->setEnabled(undo);
    Action(TCommand::Cut)->setEnabled(cut);
    Action(TCommand::Copy)->setEnabled(copy);
    Action(TCommand::Paste)->setEnabled(paste);
    Action(TCommand::Clear)->setEnabled(clear);
    Action(TCommand::SelectAll)->setEnabled(all);
}

void TWindowCommands::RunEditCommand(TCommand command)
{
    // Indexed by the command minus Undo, so this list follows the edit rows' order.
    static const char *const kSlots[] = {"undo", "cut", "copy", "paste", "del", "selectAll"};
    const char *slot = kSlots[int(command) - int(TCommand::Undo)];
    QWidget *focus = QApplication::focusWidget();
    // With no focused control an edit command does nothing.
    if (!focus)
        return;
    if (auto *memo = qobject_cast<QPlainTextEdit *>(focus)) {
        // Clear removes the selection through the cursor instead of invoking a slot by name.
        if (command == TCommand::Clear)
            memo->textCursor().removeSelectedText();
        else
            QMetaObject::invokeMethod(memo, slot);
        return;
    }
    // Any other focused control, a grid included, gets no edit call here.
    if (qobject_cast<QLineEdit *>(focus))
        QMetaObject::invokeMethod(focus, slot);
}

// Only an F1 key press in a menu is handled: help opens for the highlighted item's context, or for
// the fallback when it has none, and true consumes the key.
bool HelpKeyInMenu(QObject *watched, QEvent *event, THelpContext fallback)
{
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu || event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
        return false;
    // With no highlighted item activeAction is null, and HelpContextOf gives None.
    const THelpContext context = HelpContextOf(menu->activeAction());
    // The menu is closed before help opens.
    menu->close();
    CurrentUI().Help(context != THelpContext::None ? context : fallback);
    return true;
}

bool TWindowCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Only F1 in a watched menu is consumed; every other event passes to the base filter.
    return HelpKeyInMenu(watched, event) || QObject::eventFilter(watched, event);
}
