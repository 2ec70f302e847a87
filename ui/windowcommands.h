#pragma once

// The main window's commands: every menu item, key and tool button comes from one table that
// gives its caption, keys, help context, hint and the rule that enables it. The Edit menu acts
// on the focused text control itself; every other command is handed to the window by its id.
// The node's own actions (TEActions) join the Object menu and the context menu as they open.

#include "framework/exploreobject.h"

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <array>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

// Each command of the window; the tool buttons are commands of their own.
enum class TCommand {
    Open,
    Close,
    New,
    Delete,
    Rename,
    Apply,
    Cancel,
    SaveAs,
    TestConnection,
    Exit,
    Undo,
    Cut,
    Copy,
    Paste,
    Clear,
    SelectAll,
    ToolBar,
    StatusBar,
    Previous,
    Refresh,
    RefreshAll,
    ViewBlobs,
    SwitchView,
    ShowConfirms,
    ShowWarnings,
    Contents,
    About,
    RenameKey,
    ContextMenuKey,
    HelpKey,
    SaveText,
    ToolOpen,
    ToolDelete,
    ToolCancel,
    ToolApply,
    ToolViewBlobs,
    ToolRawAttributes,
    Count
};

// What the enabling of the commands is read from: the active object and the window's history.
struct TCommandState {
    TExploreObject *Object = nullptr;
    bool CanCopy = false;      // the active object's parent takes a copy of it (Save As)
    bool HasPrevious = false;  // "Previous" has an object to go back to
    TOperationSet RootOps = {};
    bool TopActive = false;    // the active object is the top of a tree
    bool RefreshAsks = false;  // Refresh of a top asks about pending edits (the file is newer)
    bool IsAlias = false;      // the active object is a database alias: Test Connection is offered
    bool CanTest = false;      // ... and the engine holds it (it is not new)
};

// The help context a widget or an action carries (0: none).
void SetHelpContext(QObject *object, THelpContext context);
THelpContext HelpContextOf(const QObject *object);
// F1 in an open menu: closes it and shows the help of its active item (fallback when the item
// has none); true when the event was that key.
bool HelpKeyInMenu(QObject *watched, QEvent *event, THelpContext fallback = THelpContext::None);

class TWindowCommands : public QObject {
    Q_OBJECT

public:
    // Builds the menus and the tool bar of window; zavSwitch shows the commands kept for
    // "-ZaV".
    TWindowCommands(QMainWindow *window, bool zavSwitch);

    QAction *Action(TCommand command) const { return m_actions[size_t(command)]; }
    bool IsChecked(TCommand command) const;
    // The keys of every command but the Edit menu's: they win over a text control's own use.
    QList<QKeySequence> CommandKeys() const;
    QMenu *ObjectMenu() const { return m_objectMenu; }
    QToolBar *ToolBar() const { return m_toolBar; }

    // Enables every command by its rule for the state.
    void Update(const TCommandState &state);
    // The node's actions placed into the Object menu as it would open now.
    void FillObjectActions(TExploreObject *object);
    // The context menu for object; withSaveText adds "Save Text to File...".
    QMenu *FillContextMenu(TExploreObject *object, bool withSaveText);

signals:
    // A command was chosen (checked: the new check state of a checkable command).
    void triggered(TCommand command, bool checked);
    // The node's action at index was chosen from a menu.
    void nodeActionChosen(int index);
    // The Object and View menus are about to open: the enabling is read again.
    void objectMenuOpening();
    void viewMenuOpening();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *Make(QMenu *menu, int row);
    void BuildToolBar(QMainWindow *window);
    void FillActions(QMenu *menu, QAction *after, QAction *before, TExploreObject *object);
    void UpdateEditMenu();
    void RunEditCommand(TCommand command);

    std::array<QAction *, size_t(TCommand::Count)> m_actions{};
    QMenu *m_objectMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_contextMenu = nullptr;
    QToolBar *m_toolBar = nullptr;
    QAction *m_actionsBreak = nullptr;
    QAction *m_exitBreak = nullptr;
};
