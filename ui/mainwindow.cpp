/*
 * Implements the main window: a splitter with the explorer trees (and a file-change bar) on the
 * left and the info pages on the right, a command set whose actions are routed through RunCommand,
 * and the listener that receives object-change notifications from the trees. Work that changes
 * what is shown runs between BeginUpdate and EndUpdate. While m_updateDepth is raised, a request
 * to refill the pages only sets m_refreshPending, and the outermost EndUpdate then runs a single
 * RefreshPages followed by FollowEngineConfig. Node commands are passed to TNodeCommands, and
 * engine calls that may throw go through Guarded. Closing first asks about open transactions and
 * unsaved edits.
 */
#include "ui/mainwindow.h"

#include "ui/filechangedbar.h"

#include "databases/admincontext.h"
#include "databases/databases.h"
#include "databases/db.h"
#include "eobjects/eobjects.h"
#include "framework/actions.h"
#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/exploreobject.h"
#include "framework/helpcontexts.h"
#include "framework/property.h"
#include "framework/stringtable.h"
#include "framework/userinterface.h"
#include "shell/database.h"
#include "shell/session.h"
#include "ui/connectiontestdialog.h"
#include "ui/dialogparts.h"
#include "ui/errorhandler.h"
#include "ui/explorermodel.h"
#include "ui/explorertrees.h"
#include "ui/infopages.h"
#include "ui/nodecommands.h"
#include "ui/propexplbox.h"
#include "ui/windowsettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>

TDbExplorerForm::TDbExplorerForm(const QStringList &switches, QWidget *parent) : QMainWindow(parent)
{
    // Only arguments beginning with '-' or '/' are switches; the rest of the name is compared
    // ignoring case, so '/enableedits' turns edits on, and unknown switches are ignored.
    for (const QString &arg : switches) {
        if (!arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QLatin1Char('/')))
            continue;
        const QString name = arg.mid(1);
        if (name.compare(QStringLiteral("EnableEdits"), Qt::CaseInsensitive) == 0)
            m_editsEnabled = true;
        else if (name.compare(QStringLiteral("ZaV"), Qt::CaseInsensitive) == 0)
            m_zavSwitch = true;
    }
    setObjectName(QStringLiteral("DbExplorerForm"));
    setWindowTitle(QStringLiteral("MYR Administrator"));
    resize(900, 600);

    m_mainSplitter = new QSplitter(this);
    m_mainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    m_mainSplitter->setChildrenCollapsible(false);
    m_trees = new TExplorerTrees(m_mainSplitter);
    m_fileChangedBar = new TFileChangedBar(m_trees);
    // The bar takes position 1 in the trees' column only when that column is a QVBoxLayout;
    // otherwise it stays a child of the trees with no place in their layout.
    if (auto *column = qobject_cast<QVBoxLayout *>(m_trees->layout()))
        column->insertWidget(1, m_fileChangedBar);  // below the tree's description line
    m_pages = new TInfoPages(m_mainSplitter);
    // When the window is resized, only the pages grow, so the tree column keeps its width.
    m_mainSplitter->setStretchFactor(0, 0);
    m_mainSplitter->setStretchFactor(1, 1);
    m_trees->setMinimumWidth(160);
    // The first split gives m_mainSplit to the trees and the rest of the 900-pixel starting width
    // to the pages; showEvent splits again once the real width is known.
    m_mainSplitter->setSizes({m_mainSplit, 900 - m_mainSplit});
    setCentralWidget(m_mainSplitter);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setAccessibleName(QStringLiteral("Status"));
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    statusBar()->setSizeGripEnabled(true);
    // The message is painted, not a child: a screen reader reads it as the bar's description.
    connect(statusBar(), &QStatusBar::messageChanged, this,
            [bar = statusBar()](const QString &text) { bar->setAccessibleDescription(text); });

    ConnectParts();

    m_commands = new TWindowCommands(this, m_zavSwitch);
    connect(m_commands, &TWindowCommands::triggered, this, &TDbExplorerForm::RunCommand);
    connect(m_commands, &TWindowCommands::nodeActionChosen, this, &TDbExplorerForm::RunNodeAction);
    connect(m_commands, &TWindowCommands::objectMenuOpening, this,
            &TDbExplorerForm::PrepareObjectMenu);
    connect(m_commands, &TWindowCommands::viewMenuOpening, this, &TDbExplorerForm::UpdateCommands);
    m_pages->Definition()->SetCommandKeys(m_commands->CommandKeys());
    // Apply's keys while Apply is not offered: a refused value holding it back is named
    // instead of the keys doing nothing.
    QAction *apply = m_commands->Action(TCommand::Apply);
    // A second shortcut on Apply's key sequence, enabled exactly while Apply is disabled, so the
    // action and the shortcut never both claim the keys.
    auto *refusedApply = new QShortcut(apply->shortcut(), this);
    refusedApply->setObjectName(QStringLiteral("ApplyRefusedKey"));
    refusedApply->setContext(Qt::WindowShortcut);
    refusedApply->setEnabled(!apply->isEnabled());
    connect(apply, &QAction::enabledChanged, refusedApply,
            [refusedApply](bool enabled) { refusedApply->setEnabled(!enabled); });
    connect(refusedApply, &QShortcut::activated, this, &TDbExplorerForm::ExplainApplyRefused);
    // The commands get their first enabled states before any tree is shown.
    UpdateCommands();
}

TUserInterface &TDbExplorerForm::UI() const
{
    // With no root, or a root without a context, a static TNoUserInterface is returned, so callers
    // always have an object to call.
    if (TZaVContext *context = m_root ? m_root->FindContext() : nullptr)
        return context->UI();
    static TNoUserInterface nobody;
    return nobody;
}

TSession &TDbExplorerForm::EngineSession() const
{
    // A root is required; without one an internal error is raised instead of returning.
    if (!m_root)
        RaiseInternalError(QStringLiteral("the window shows no tree"));
    return ::EngineSession(*m_root);
}

void TDbExplorerForm::ExplainApplyRefused()
{
    TExploreObject *o = ActiveObject();
    // Anything other than an active object whose check level is Failed gets only a beep.
    if (!o || o->CheckLevel() != ZaVCheck::Failed) {
        UI().Beep();
        return;
    }
    ShowMessage(UI(), QStringLiteral("Apply"),
                QStringLiteral("The edits to %1 cannot be applied: a value it cannot take is "
                               "pending. Correct the value marked in the Definition page, or "
                               "cancel the edits.")
                    .arg(o->Name()),
                TMsgButton::Ok, TMsgIcon::Warning);
}

// The trees and pages report to the window: selection, expansion, drops, renames, page fills.
void TDbExplorerForm::ConnectParts()
{
    // The window becomes the trees' listener and receives the notifications handled below.
    m_trees->SetListener(this);
    // TNodeCommands works on the window through its TCommandWindow interface.
    m_nodeCommands = std::make_unique<TNodeCommands>(static_cast<TCommandWindow &>(*this));
    m_trees->CanDrop = [this](TExploreObject *d, TExploreObject *t) { return CanDrop(d, t); };
    m_trees->Drop = [this](TExploreObject *d, TExploreObject *t) { DropOn(d, t); };
    m_trees->Renamed = [this](TExploreObject *o, const QString &text) {
        m_nodeCommands->Renamed(o, text);
    };
    connect(m_trees, &TExplorerTrees::currentObjectChanged, this, [this] { RefreshPages(); });
    connect(m_trees, &TExplorerTrees::nodeExpanded, this, &TDbExplorerForm::NodeExpanded);
    connect(m_trees, &TExplorerTrees::nodeDoubleClicked, this, &TDbExplorerForm::TreeDoubleClicked);
    connect(m_trees, &TExplorerTrees::contextMenuRequested, this,
            &TDbExplorerForm::PopupContextMenu);
    // A page fill counts as an update, so refreshes requested during it wait for EndUpdate.
    m_pages->FillStarted = [this] { BeginUpdate(); };
    m_pages->FillEnded = [this] {
        // Filling asks for no second fill.
        m_refreshPending = false;
        EndUpdate();
    };
    connect(m_pages, &TInfoPages::descriptionChanged, this, &TDbExplorerForm::SetStatusText);
    connect(m_pages, &TInfoPages::testConnectionRequested, this, [this] { TestConnection(); });
    // The row shown left its tree: the pages are filled again once the running work ends.
    connect(m_pages, &TInfoPages::shownLeft, this, [this] {
        m_refreshPending = true;
        // With no update running, the refill is queued to the event loop rather than run inside
        // the signal; during an update, EndUpdate performs it.
        if (m_updateDepth == 0)
            QTimer::singleShot(0, this, [this] { RefreshPages(); });
    });
    // The blob viewer follows the grid of the page in front; a long cell opened shows in it.
    connect(m_pages, &TInfoPages::currentGridChanged, this, [this] {
        if (m_blobForm)
            m_blobForm->Follow(m_pages->CurrentGrid());
    });
    connect(m_pages, &TInfoPages::blobRequested, this, [this] { SetViewingBlobs(true); });
    connect(m_pages, &TInfoPages::summaryShowInTree, this, [this](const QString &name) {
        // The name is looked up among the shown object's children, and the match is selected in
        // the tree; an unknown name does nothing.
        if (TExploreObject *shown = m_pages->Shown())
            if (TExploreObject *child = shown->Children()->FindByName(name))
                SetActiveObject(child);
    });
}

TDbExplorerForm::~TDbExplorerForm()
{
    // Set first, so that refresh and blob-view requests made during teardown are ignored.
    m_closing = true;
    // The engine is in use until the read of the file ends.
    if (m_reloadWorker) {
        // Waits for the reload worker to finish before the trees are cleared.
        m_reloadWorker->wait();
        delete m_reloadWorker;
    }
    if (m_root) {
        // Settings are stored only if they were loaded, so a window that never loaded them does
        // not overwrite them.
        if (m_settingsLoaded)
            StoreSettings();
        ClearTrees();
    }
    // A connection test still running is not waited for: the window closes at once, and the
    // program ends without it (main).
    // Gone before this window's members: its closed signal must not reach them.
    if (m_blobForm) {
        disconnect(m_blobForm, nullptr, this, nullptr);
        delete m_blobForm;
    }
}

void TDbExplorerForm::RunCommand(TCommand command, bool checked)
{
    // Menu and toolbar forms of a command share one handler; checked carries the toggled state for
    // the checkable ones.
    switch (command) {
    case TCommand::Open:
    case TCommand::Close:
    case TCommand::ToolOpen:
        return OpenOrClose();
    case TCommand::New:
        return NewObject();
    case TCommand::Delete:
    case TCommand::ToolDelete:
        return DeleteObject();
    case TCommand::Rename:
    case TCommand::RenameKey:
        return RenameObject();
    case TCommand::Apply:
    case TCommand::ToolApply:
        return ApplyObject();
    case TCommand::Cancel:
    case TCommand::ToolCancel:
        return CancelObject();
    case TCommand::SaveAs:
        return SaveAsObject();
    case TCommand::TestConnection:
        TestConnection();
        return;
    case TCommand::Exit:
        close();
        return;
    case TCommand::ToolBar:
        return SetToolBarOn(checked);
    case TCommand::StatusBar:
        return SetStatusBarOn(checked);
    case TCommand::Previous:
        return ShowPrevious();
    case TCommand::Refresh:
        return RefreshNode();
    case TCommand::RefreshAll:
        return RefreshAll();
    case TCommand::ViewBlobs:
    case TCommand::ToolViewBlobs:
        return SetViewingBlobs(checked);
    case TCommand::SwitchView:
        return SwitchView();
    case TCommand::Contents:
        return UI().Help(HelpContext::Contents);
    case TCommand::About:
        return UI().About();
    case TCommand::ContextMenuKey:
        return PopupContextMenu(ContextMenuKeyPoint());
    case TCommand::HelpKey:
        return ShowHelp();
    case TCommand::SaveText:
        return m_pages->SaveText();
    case TCommand::ToolRawAttributes:
        return SetRawAttributes(checked);
    default:
        return;  // the options are read from their check state; the Edit menu runs itself
    }
}

void TDbExplorerForm::SetViewingBlobs(bool on)
{
    if (m_closing)
        return;
    m_viewingBlobs = on;
    // The menu item and the toolbar button are both kept in step with on.
    m_commands->Action(TCommand::ViewBlobs)->setChecked(on);
    m_commands->Action(TCommand::ToolViewBlobs)->setChecked(on);
    if (!on) {
        // Forgotten at once: it is deleted later, and a new one may be asked for meanwhile.
        if (TBlobForm *form = m_blobForm) {
            m_blobForm = nullptr;
            // Disconnected before the close, so the form's closed signal cannot call back into
            // this method.
            disconnect(form, nullptr, this, nullptr);
            form->close();
        }
        return;
    }
    // The form is created once per viewing; its closed signal turns viewing off, which unchecks
    // both actions.
    if (!m_blobForm) {
        m_blobForm = new TBlobForm(this, SettingsKey());
        connect(m_blobForm, &TBlobForm::closed, this, [this] {
            m_blobForm = nullptr;
            SetViewingBlobs(false);
        });
    }
    // Re-pointed only when it follows a different grid from the page in front.
    if (m_blobForm->Grid() != m_pages->CurrentGrid())
        m_blobForm->Follow(m_pages->CurrentGrid());
    m_blobForm->show();
    m_blobForm->raise();
    m_blobForm->activateWindow();
}

bool TDbExplorerForm::Guarded(const std::function<void()> &command)
{
    return ::Guarded(command);
}

void TDbExplorerForm::SetZaVRoot(TZaVForm *root)
{
    // Setting a new root stores the old root's settings (if loaded) and clears its trees first; a
    // null root only clears. A new root then receives the edits switch, has its config state noted
    // when a file watcher exists, gets one tree per top child, and loads its settings.
    if (m_root == root)
        return;
    if (m_root) {
        if (m_settingsLoaded)
            StoreSettings();
        ClearTrees();
    }
    m_root = root;
    if (!m_root)
        return;
    m_root->SetEditsEnabled(m_editsEnabled);
    if (m_fileWatcher)
        Guarded([this] { m_configTaken = EngineSession().ConfigTakenFromDisk(); });
    Guarded([this] {
        TExploreList *tops = m_root->Children();
        for (int i = 0; i < tops->Count(); ++i)
            m_trees->Add(tops->Item(i));
    });
    LoadSettings();
    m_trees->NoteCurrentTree();
}

void TDbExplorerForm::ClearTrees()
{
    // The models go with their trees: the previous and the shown rows with them.
    m_trees->Clear();
}

// ---------------------------------------------------------------- notifications

void TDbExplorerForm::NotePageChange(TPageChange change)
{
    // A change of rows clears the pages' rows at once, because those rows refer to properties that
    // are going away.
    const bool rows = change == TPageChange::Rows;
    if (rows && m_pages->Shown())
        m_pages->ClearRows();  // they refer to properties that are going away
    const int page = m_pages->CurrentPage();
    // Only the Definition and Text pages are refilled; during an update a refill is marked
    // pending, and outside one a change of values alone starts nothing.
    if (page != TInfoPages::PageDefinition && page != TInfoPages::PageText)
        return;
    if (m_updateDepth > 0)
        m_refreshPending = true;
    else if (rows)
        QTimer::singleShot(0, this, [this] { RefreshPages(); });
}

// The window's part in the changes of the objects the trees show, before the trees follow them.

void TDbExplorerForm::OperationsChanged(TExploreObject *sender, TOperationSet)
{
    if (sender != ActiveObject())
        return;
    // Menu items follow at once too, so that their keys work.
    UpdateCommands();
    // The Text page is shown only while the object offers the Text operation.
    m_pages->SetPageShown(TInfoPages::PageText, sender->EnabledOps() & ZaVOp::Text);
}

void TDbExplorerForm::PropertiesChanged(TExploreObject *sender, TPropertiesChange change)
{
    if (sender != ActiveObject())
        return;
    // Loading or unloading properties changes the rows; any other change of properties changes
    // only values.
    const bool rows = change == TPropertiesChange::Unloaded || change == TPropertiesChange::Loaded;
    NotePageChange(rows ? TPageChange::Rows : TPageChange::Values);
}

void TDbExplorerForm::OpeningOrClosing(TExploreObject *sender, bool)
{
    if (sender == ActiveObject())
        NotePageChange(TPageChange::Rows);
}

void TDbExplorerForm::OpenStateChanged(TExploreObject *sender, bool)
{
    if (sender != ActiveObject())
        return;
    UpdateCommands();
    RefreshPages();
}

void TDbExplorerForm::EditStateChanged(TExploreObject *, TEditState)
{
    // Not filtered by sender: any edit-state change marks a refill pending when it comes during an
    // update and the Definition or Text page is in front.
    NotePageChange(TPageChange::Values);
}

// The children of sender changed (child: the one that came or went, null for the whole list).
void TDbExplorerForm::NoteChildrenChange(TExploreObject *sender, TExploreObject *child)
{
    // The rows change when the active object is the parent whose children changed, or is itself
    // the child added or removed; with a null child only the parent case applies.
    if (TExploreObject *a = ActiveObject(); a && (a == sender || a == child))
        NotePageChange(TPageChange::Rows);
}

void TDbExplorerForm::ChildAdded(TExploreObject *sender, TExploreObject *child)
{
    NoteChildrenChange(sender, child);
}

void TDbExplorerForm::ChildrenLoaded(TExploreObject *sender)
{
    NoteChildrenChange(sender, nullptr);
}

void TDbExplorerForm::ChildRemoved(TExploreObject *sender, TExploreObject *child)
{
    NoteChildrenChange(sender, child);
}

void TDbExplorerForm::ChildrenCleared(TExploreObject *sender)
{
    NoteChildrenChange(sender, nullptr);
}

void TDbExplorerForm::NameChanged(TExploreObject *sender, const QString &name)
{
    // The title follows a rename only while the Definition page is in front.
    if (sender == ActiveObject() && m_pages->CurrentPage() == TInfoPages::PageDefinition)
        m_pages->SetTitle(QStringLiteral("Definition of %1").arg(name));
}

void TDbExplorerForm::Destroyed(TExploreObject *sender)
{
    if (sender == ActiveObject())
        NotePageChange(TPageChange::Rows);
}

// ---------------------------------------------------------------- selection and tree events

TExplorerTree *TDbExplorerForm::CurrentTree() const
{
    return m_trees->Current();
}

TExploreObject *TDbExplorerForm::ActiveObject() const
{
    return m_trees->ActiveObject();
}

TExploreObject *TDbExplorerForm::ShownObject() const
{
    return m_pages->Shown();
}

TPropExplBox *TDbExplorerForm::Inspector() const
{
    return m_pages->Definition();
}

TExplorerTree *TDbExplorerForm::TreeOf(const TExploreObject *object) const
{
    return m_trees->TreeOf(object);
}

void TDbExplorerForm::SetActiveObject(TExploreObject *object)
{
    m_trees->SetActiveObject(object);
}

void TDbExplorerForm::NodeExpanded(TExplorerTree *tree, const QModelIndex &index)
{
    TExploreObject *x = TExplorerModel::ObjectOf(index);
    if (!x)
        return;
    // A deleted node refuses expansion with a beep.
    if (x->EditState() == ZaVEdit::Deleted) {
        UI().Beep();
        tree->collapse(index);
        return;
    }
    if (x->Properties()->Loaded() && x->Children()->Loaded()) {
        // Loaded by the view on its own: the pages may follow what the node holds now (an
        // open alias offers Enter SQL once it shows its objects).
        if (x == m_pages->Shown())
            RefreshPages();
        return;
    }
    // The load runs inside an update, so refreshes requested while loading become one refill at
    // EndUpdate.
    BeginUpdate();
    // Guarded returns false when the load threw; the wait cursor lasts only for the load.
    const bool loaded = Guarded([&] {
        TWaitCursor wait(UI());
        x->EnsureLoaded();
    });
    // The pages are refilled at EndUpdate if the loaded node is the one shown.
    if (tree->Model()->Shows(x) && x == m_pages->Shown())
        m_refreshPending = true;
    // A node that could not load stays closed, so that the next expansion tries again.
    if (!loaded && tree->Model()->Shows(x) &&
        tree->Model()->rowCount(tree->Model()->IndexOf(x)) == 0)
        tree->collapse(tree->Model()->IndexOf(x));
    EndUpdate();
}

void TDbExplorerForm::TreeDoubleClicked(TExplorerTree *tree)
{
    TExploreObject *shown = m_pages->Shown();
    if (!shown)
        return;
    TExploreObject *found = nullptr;
    // The shown object is looked up again by its own path; if the result is already the tree's
    // current object nothing changes, otherwise it becomes active and its row is expanded.
    Guarded([&] { found = shown->FindByPath(shown->GetPath()); });
    if (!found || found == tree->CurrentObject())
        return;
    SetActiveObject(found);
    if (TExplorerTree *current = CurrentTree())
        current->expand(current->currentIndex());
}

// ---------------------------------------------------------------- command state

void TDbExplorerForm::UpdateCommands()
{
    // Collects the active object's state into one TCommandState for the command set and the pages;
    // if asking the parent for link kinds throws, Guarded catches it and CanCopy keeps its
    // default.
    TCommandState state;
    state.Object = ActiveObject();
    if (state.Object && state.Object->Parent())
        Guarded([&] {
            state.CanCopy =
                state.Object->Parent()->GetLinkKinds(state.Object) & LinkKindBit(TLinkKind::Copy);
        });
    state.HasPrevious = m_previous.isValid();
    state.RootOps = m_root ? m_root->EnabledOps() : TOperationSet();
    state.RefreshAsks = RefreshAsksAboutEdits();
    // True when the active object is a direct child of the root, that is, a tree's top node as
    // added in SetZaVRoot.
    state.TopActive = m_root && state.Object && state.Object->Parent() == m_root;
    // Only a TDb counts as an alias, and an alias in the New edit state cannot be tested.
    if (auto *alias = dynamic_cast<TDb *>(state.Object)) {
        state.IsAlias = true;
        state.CanTest = alias->EditState() != ZaVEdit::New;
    }
    m_commands->Update(state);
    m_pages->SetTestConnectionOffered(state.IsAlias, state.CanTest);
}

void TDbExplorerForm::PrepareObjectMenu()
{
    // An object that needs no open is loaded first, so that its actions can be listed in the menu.
    if (TExploreObject *o = ActiveObject(); o && !o->NeedsOpen())
        Guarded([o] { o->EnsureLoaded(); });
    UpdateCommands();
    m_commands->FillObjectActions(ActiveObject());
}

QMenu *TDbExplorerForm::ContextMenu()
{
    PrepareObjectMenu();
    // Text-page items are added only when the Text page is both in front and shown.
    const bool text = m_pages->CurrentPage() == TInfoPages::PageText &&
                      m_pages->IsPageShown(TInfoPages::PageText);
    return m_commands->FillContextMenu(ActiveObject(), text);
}

QPoint TDbExplorerForm::ContextMenuKeyPoint() const
{
    // Below the selected row, where the eye is, as far as it is in view.
    if (TExplorerTree *tree = CurrentTree()) {
        const QRect row = tree->visualRect(tree->currentIndex());
        if (row.isValid() && tree->viewport()->rect().intersects(row)) {
            const QRect inView = row.intersected(tree->viewport()->rect());
            // Example: a row fully in view, 300 pixels wide, puts the menu 24 pixels in along its
            // bottom edge; a visible part narrower than 24 uses its own width.
            return tree->viewport()->mapToGlobal(
                QPoint(inView.left() + std::min(inView.width(), 24), inView.bottom()));
        }
        // If the current row is out of view, or there is none, the menu opens at the viewport's
        // top-left corner.
        return tree->viewport()->mapToGlobal(QPoint(0, 0));
    }
    // With no tree, the menu opens a third of the way into the window.
    return mapToGlobal(QPoint(width() / 3, height() / 3));
}

void TDbExplorerForm::PopupContextMenu(const QPoint &globalPos)
{
    if (TExplorerTree *tree = CurrentTree())
        tree->setFocus();
    ContextMenu()->popup(globalPos);
}

void TDbExplorerForm::RunNodeAction(int index)
{
    TExploreObject *target = ActiveObject();
    if (!target)
        return;
    BeginUpdate();
    // The guard ends the update on every exit from this method.
    auto end = qScopeGuard([this] { EndUpdate(); });
    Guarded([&] {
        TEActions *list = target->GetActions();
        // An index beyond the current action list runs nothing.
        if (list && index < list->Count())
            RunAction(list->Item(index), target);
    });
}

// ---------------------------------------------------------------- update depth

void TDbExplorerForm::BeginUpdate()
{
    ++m_updateDepth;
}

void TDbExplorerForm::EndUpdate()
{
    // Only the outermost EndUpdate acts: it runs a pending RefreshPages unless the window is
    // closing, then FollowEngineConfig. RefreshPages opens its own bracket, so its EndUpdate also
    // reaches depth zero.
    if (--m_updateDepth == 0 && m_refreshPending && !m_closing)
        RefreshPages();
    if (m_updateDepth == 0)
        FollowEngineConfig();
}

void TDbExplorerForm::ShowConfigFile(const QString &file)
{
    // The title is the program title, two spaces, then the file.
    setWindowTitle(LoadStr(StrId::ProgramTitle) + QStringLiteral("  ") + file);
    WatchConfigFile(file);
}

void TDbExplorerForm::ConfigFileShown(TExploreObject *sender, const QString &file)
{
    if (sender == m_root)
        ShowConfigFile(file);
}

void TDbExplorerForm::DisplayRebuild(TExploreObject *sender, bool starting)
{
    if (sender != m_root)
        return;
    // A rebuild of the root is bracketed: at the start the update is raised and the selection
    // cleared, so no removed object stays active.
    if (starting) {
        BeginUpdate();
        m_trees->SetActiveObject(nullptr);
        return;
    }
    // Runs after SelectTop, even if that throws, so the depth raised at the start always drops and
    // a refill is forced.
    auto end = qScopeGuard([this] {
        m_refreshPending = true;
        EndUpdate();
    });
    m_trees->SelectTop(true);
}

// ---------------------------------------------------------------- commands

void TDbExplorerForm::OpenOrClose()
{
    m_nodeCommands->OpenOrClose();
}

void TDbExplorerForm::RefreshNode()
{
    TExploreObject *o = ActiveObject();
    // For a top node, RefreshKeepingOrDroppingEdits may handle the refresh itself; when it returns
    // true, nothing more is done.
    if (o && m_root && o->Parent() == m_root && RefreshKeepingOrDroppingEdits())
        return;
    m_nodeCommands->RefreshNode();
}

void TDbExplorerForm::NewObject()
{
    m_nodeCommands->NewObject();
}

void TDbExplorerForm::DeleteObject()
{
    m_nodeCommands->DeleteObject();
}

void TDbExplorerForm::RenameObject()
{
    m_nodeCommands->RenameObject();
}

void TDbExplorerForm::ApplyObject()
{
    m_nodeCommands->ApplyObject();
}

void TDbExplorerForm::CancelObject()
{
    m_nodeCommands->CancelObject();
}

void TDbExplorerForm::SaveAsObject()
{
    m_nodeCommands->SaveAsObject();
}

TConnectionTestDialog *TDbExplorerForm::TestConnection()
{
    // Only a TDb that is not in the New state can be tested; returns the dialog shown, or null
    // when none is.
    auto *alias = dynamic_cast<TDb *>(ActiveObject());
    if (!alias || alias->EditState() == ZaVEdit::New)
        return nullptr;
    // A value still being typed counts among the pending edits the test leaves out.
    m_pages->Definition()->Commit(TPropExplBox::TCommit::IfModified);
    TConnectionTestDialog *dialog = nullptr;
    Guarded([&] {
        // Read after the commit, so a value that was just committed counts as pending.
        const bool pending = alias->EditState() != ZaVEdit::Unchanged;
        TConnectionTest test = alias->ConnectionTest();
        // The login an open would ask for ("Database Login"), used for this test only and never
        // stored or shown.
        if (!alias->AskTestLogin(test))
            return;
        // The test moves into a modeless dialog parented to the window.
        dialog = new TConnectionTestDialog(std::move(test), pending, this);
        dialog->show();
    });
    return dialog;
}

bool TDbExplorerForm::CanDrop(TExploreObject *dragged, TExploreObject *target) const
{
    return m_nodeCommands->CanDrop(dragged, target);
}

void TDbExplorerForm::DropOn(TExploreObject *dragged, TExploreObject *target)
{
    m_nodeCommands->DropOn(dragged, target);
}

TExploreObject *TDbExplorerForm::PreviousObject() const
{
    return TExplorerModel::ObjectOf(m_previous);
}

void TDbExplorerForm::ShowPrevious()
{
    if (TExploreObject *previous = PreviousObject())
        Guarded([previous] { previous->ShowMe(); });
}

void TDbExplorerForm::RefreshAll()
{
    // RefreshKeepingOrDroppingEdits may take the refresh over; otherwise the root's Refresh
    // operation is needed, the current tree's selection moves to its top node, and the root is
    // refreshed through RunNodeCommand.
    if (RefreshKeepingOrDroppingEdits())
        return;
    if (!m_root || !(m_root->EnabledOps() & ZaVOp::Refresh))
        return;
    if (TExplorerTree *tree = CurrentTree(); tree && tree->Model())
        tree->setCurrentIndex(tree->Model()->IndexOf(tree->Model()->TopNode()));
    m_nodeCommands->RunNodeCommand(
        false, [](TExploreObject *x) { x->Refresh(); }, m_root);
}

void TDbExplorerForm::SwitchView()
{
    QWidget *page = m_pages->Tabs()->currentWidget();
    // Focus moves from the trees to the page in front; from anywhere else it goes to the current
    // tree.
    if (m_trees->isAncestorOf(QApplication::focusWidget()) && page)
        page->setFocus();
    else if (TExplorerTree *tree = CurrentTree())
        tree->setFocus();
}

// ---------------------------------------------------------------- pages

void TDbExplorerForm::ShowStatusOf(TExploreObject *x)
{
    TExplorerTree *tree = CurrentTree();
    // Only the current tree's current object gets a status line. A tree's top has no status text
    // of its own, and an empty text becomes a count of the children once the object needs no open:
    // one child gives "1 item in Name.".
    if (!x || !tree || x != tree->CurrentObject())
        return;
    QString text = tree->Model() && x == tree->Model()->Top() ? QString() : x->GetStatusText();
    if (text.isEmpty() && !x->NeedsOpen()) {
        const int count = x->Children()->Count();
        // A set counts its objects in its owner: "3 Tables in Shop."
        if (x->InheritsFrom(ClassOf<TEObjectSet>()) && x->Parent())
            text = QStringLiteral("%1 %2 in %3.").arg(count).arg(x->Name(), x->Parent()->Name());
        else
            text = count == 1 ? QStringLiteral("1 item in %1.").arg(x->Name())
                              : QStringLiteral("%1 items in %2.").arg(count).arg(x->Name());
    }
    SetStatusText(text);
}

void TDbExplorerForm::SetStatusText(const QString &text)
{
    statusBar()->showMessage(text);
}

void TDbExplorerForm::RefreshPages()
{
    // Deferred while an update runs, while the window is hidden, while the pages are filling or
    // while the window is closing; the pending flag lets a later EndUpdate or showEvent do the
    // refill.
    if (m_updateDepth > 0 || !isVisible() || m_pages->Filling() || m_closing) {
        m_refreshPending = true;
        return;
    }
    BeginUpdate();
    try {
        TExplorerTree *tree = CurrentTree();
        const QModelIndex row = tree ? tree->currentIndex() : QModelIndex();
        TExploreObject *x = TExplorerModel::ObjectOf(row);
        // The row shown before the refill, kept so it can become the previous one.
        const QPersistentModelIndex before = m_pages->ShownRow();
        // A change told from here on (the status line loading an open alias's children drops
        // its properties) asks for another fill once this one ends.
        m_refreshPending = false;
        m_pages->Clear();
        SetStatusText(QString());
        UpdateCommands();
        m_pages->ShowObject(row, m_rawAttributes);
        // A row that left its tree is no previous one: the one before it stays.
        if (before.isValid() && x != TExplorerModel::ObjectOf(before))
            m_previous = before;
        if (x) {
            tree->scrollTo(tree->currentIndex());
            ShowStatusOf(x);
        }
    } catch (...) {
        // On failure the depth is dropped without EndUpdate, so no pending refresh follows the
        // error, and the tabs are hidden.
        --m_updateDepth;
        m_pages->Tabs()->hide();
        HandleException(std::current_exception());
        return;
    }
    EndUpdate();
}

// ---------------------------------------------------------------- options, help, close

void TDbExplorerForm::SetToolBarOn(bool on)
{
    m_commands->ToolBar()->setVisible(on);
    // Checked only when the state differs, so a call coming from the action's own toggle does not
    // toggle it again.
    if (QAction *item = m_commands->Action(TCommand::ToolBar); item->isChecked() != on)
        item->setChecked(on);
}

void TDbExplorerForm::SetStatusBarOn(bool on)
{
    statusBar()->setVisible(on);
    if (QAction *item = m_commands->Action(TCommand::StatusBar); item->isChecked() != on)
        item->setChecked(on);
}

void TDbExplorerForm::SetRawAttributes(bool on)
{
    m_rawAttributes = on;
    m_commands->Action(TCommand::ToolRawAttributes)->setChecked(on);
    // Raw attributes change how the pages show the object, so the pages are refilled at once.
    RefreshPages();
}

THelpContext TDbExplorerForm::HelpContextOfFocus() const
{
    // Walks from the focus widget up through its parents: a tree gives its current object's help
    // context (None with no object), the first other widget with a context gives that context, and
    // if none is found the result is Contents.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *tree = qobject_cast<TExplorerTree *>(w)) {
            TExploreObject *o = tree->CurrentObject();
            return o ? o->HelpContext() : THelpContext::None;
        }
        if (const THelpContext context = HelpContextOf(w); context != THelpContext::None)
            return context;
    }
    return HelpContext::Contents;
}

void TDbExplorerForm::ShowHelp()
{
    UI().Help(HelpContextOfFocus());
}

void TDbExplorerForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only a show the program requests runs the setup; a spontaneous show from the window system
    // stops here.
    if (event->spontaneous())
        return;
    // Placed before it showed, the window may not have known its frame yet: once shown it keeps
    // its title bar on the screen with the frame it has.
    if (!m_placedWithFrame) {
        m_placedWithFrame = true;
        QTimer::singleShot(0, this, [this] {
            // Fitted on the screen only when the window-state setting is 0.
            if (WindowStateSetting(*this) == 0)
                FitWindowOnScreen(*this, false);
        });
    }
    // The splitter shares out the width only now; the tree column keeps its own.
    m_mainSplitter->setSizes({m_mainSplit, std::max(m_mainSplitter->width() - m_mainSplit, 100)});
    // The bracket forces one refill at EndUpdate, after the top may have been expanded.
    BeginUpdate();
    m_refreshPending = true;
    if (TExplorerTree *tree = CurrentTree(); tree && tree->Model() && tree->Model()->Top()) {
        tree->setFocus();
        TExploreObject *top = tree->Model()->Top();
        // The top is expanded only if it cannot be opened or is already open, so expanding never
        // opens it.
        if (!(top->Capabilities() & ZaVOp::OpenClose) || top->IsOpen())
            tree->expand(tree->Model()->IndexOf(top));
    }
    EndUpdate();
}

bool TDbExplorerForm::SaveAllOnClose()
{
    // Nothing is asked with no root or no edits. Cancel keeps the window; Yes applies and No
    // cancels all edits, and if either throws, Guarded returns false and the window stays open.
    if (!m_root || m_root->EditState() == ZaVEdit::Unchanged)
        return true;
    const TMsgButton answer =
        ShowMessage(UI(), QStringLiteral("Confirm"),
                    QStringLiteral("Save all edits to %1?").arg(windowTitle().simplified()),
                    TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel, TMsgIcon::Warning);
    if (answer == TMsgButton::Cancel)
        return false;
    return Guarded([&] {
        TWaitCursor wait(UI());
        if (answer == TMsgButton::Yes)
            m_root->Apply();
        else
            m_root->Cancel();
    });
}

void TDbExplorerForm::closeEvent(QCloseEvent *event)
{
    // Changes held in a transaction are not rolled back unasked.
    const std::vector<TDatabase *> databases =
        m_root ? EngineSession().Databases() : std::vector<TDatabase *>();
    // Each database is asked in turn; the first the user will not leave, or whose question throws,
    // stops the close.
    for (TDatabase *database : databases) {
        bool left = false;
        Guarded([&] { left = ConfirmEndTransaction(UI(), *database); });
        if (!left) {
            event->ignore();
            return;
        }
    }
    SetActiveObject(nullptr);
    BeginUpdate();
    if (!SaveAllOnClose()) {
        // A cancelled save lowers the depth again and the window stays open.
        EndUpdate();
        event->ignore();
        return;
    }
    // The update depth stays raised: no page refresh while the window goes.
    m_closing = true;
    // The blob viewer is hidden as the window goes, while its deletion waits for the destructor.
    if (m_blobForm)
        m_blobForm->hide();
    event->accept();
}
