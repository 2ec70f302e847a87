#pragma once

// TDbExplorerForm: the program's main window. Left, one tree per top-level object of the root
// ("Databases", "Configuration", TExplorerTrees); right, the information pages of the selected
// node (TInfoPages: "Definition" lists its properties, edited in place); the menus, keys and
// tool buttons come from TWindowCommands. The window runs the commands: each goes to the active
// explore object through its public operations, and a command is enabled only when its bit is
// in the object's EnabledOps, read again whenever a menu opens or the selection changes.

#include "framework/exploreobserver.h"
#include "framework/zavroot.h"
#include "ui/blobviewer.h"
#include "ui/explorersettings.h"
#include "ui/nodecommands.h"
#include "ui/windowcommands.h"

#include <QHash>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QSplitter;
class QThread;
class TConfigFileWatcher;
class TConnectionTestDialog;
class TExploreObject;
class TFileChangedBar;
class TExplorerTree;
class TExplorerTrees;
class TInfoPages;
class TNodeCommands;
class TSession;
class TUserInterface;

class TDbExplorerForm : public QMainWindow,
                        public TZaVWindow,
                        private TExploreObserver,
                        private TCommandWindow {
    Q_OBJECT

public:
    // switches: the program's arguments; "-EnableEdits" and "-ZaV" (also with "/", any case)
    // are taken, everything else is ignored here.
    explicit TDbExplorerForm(const QStringList &switches, QWidget *parent = nullptr);
    ~TDbExplorerForm() override;

    void SetZaVRoot(TZaVForm *root) override;
    // The window observes its root as it observes the trees' models.
    TExploreObserver *RootObserver() override { return this; }
    // Shows the configuration file in use in the caption, after the program title and two
    // spaces, and follows it.
    void ShowConfigFile(const QString &file);
    TZaVForm *ZaVRoot() const { return m_root; }
    // The user interface of the bound root's context; an unbound window's asks nobody.
    TUserInterface &UI() const override;
    // The engine session of the bound root's context; an internal error when none is bound.
    TSession &EngineSession() const;
    TExploreObject *ActiveObject() const override;
    void SetActiveObject(TExploreObject *object) override;
    TExplorerTree *CurrentTree() const override;
    TExplorerTree *TreeOf(const TExploreObject *object) const override;
    bool EditsEnabled() const { return m_editsEnabled; }
    bool RawAttributes() const { return m_rawAttributes; }
    TExploreObject *ShownObject() const override;
    TPropExplBox *Inspector() const override;
    // The object shown before the one shown now, while its row is in its tree.
    TExploreObject *PreviousObject() const;

    // Blob viewer: opens (or brings to the front) and closes it, pressing or releasing
    // "Explore Blobs" and checking or unchecking "Blob &Explorer"; the setting
    // "ZaV.ViewingBlobs" keeps it between runs.
    void SetViewingBlobs(bool on);
    bool ViewingBlobs() const { return m_viewingBlobs; }
    TBlobForm *BlobForm() const { return m_blobForm; }

    // Runs a command on the core: engine errors, framework errors and silent aborts never
    // leave it (they are reported through the application's error handler).
    static bool Guarded(const std::function<void()> &command);

    // Nesting of running operations; a page refresh asked for meanwhile runs at the end.
    void BeginUpdate() override;
    void EndUpdate() override;
    void RefreshPages();

    // Following the configuration file in use (configreload.cpp): watched from ShowConfigFile;
    // when another program saves it, the trees are read again in place keeping their expanded
    // nodes and selection, or, while edits are pending, the file-changed bar offers Reload
    // (drop the edits) and Keep mine.
    void WatchConfigFile(const QString &file);
    void ConfigFileChanged();
    // Reads the changed file into the engine on a worker, then follows it in place; false when
    // it cannot start (the caller reads it on the spot).
    bool ReadConfigOnWorker();
    void ReloadConfigInPlace(bool dropEdits);
    bool HasPendingEdits() const;
    // At the end of every command: when the engine took in what another program saved (a save
    // merged with it, or refused over it), the trees show the engine's configuration again, at
    // once or, while edits are pending, once they are applied or cancelled.
    void FollowEngineConfig();
    // Whether Refresh of a tree's top and Refresh All ask what becomes of the pending edits:
    // the file on disk, or the engine's configuration, is newer than what the trees show.
    bool RefreshAsksAboutEdits() const;
    // That question: Keep mine (the file is read again and shown around the pending edits),
    // Reload (the edits are dropped and the file shown) or Cancel. True when the refresh was
    // handled here.
    bool RefreshKeepingOrDroppingEdits();
    TFileChangedBar *FileChangedBar() const { return m_fileChangedBar; }

    // The commands, as the menus, tool bar and keys run them.
    void OpenOrClose();
    void RefreshNode();
    void NewObject();
    void DeleteObject();
    void RenameObject();
    void ApplyObject();
    void CancelObject();
    void SaveAsObject();
    // Opens and closes the active alias on a worker thread and shows the outcome in a dialog
    // of its own; returns that dialog (null when the active object is no alias the engine
    // holds).
    TConnectionTestDialog *TestConnection();
    void ShowPrevious();
    void RefreshAll();
    void SwitchView();
    // The drop of the dragged object on target (copy of an alias onto "Databases").
    void DropOn(TExploreObject *dragged, TExploreObject *target);
    bool CanDrop(TExploreObject *dragged, TExploreObject *target) const;
    // The context menu for the active object, filled as it would open now.
    QMenu *ContextMenu();
    // Fills the Object menu's and the context menu's enabling and actions as on opening.
    void PrepareObjectMenu();

    // The parts of the window.
    TInfoPages *Pages() const { return m_pages; }
    TExplorerTrees *Trees() const { return m_trees; }
    TWindowCommands *Commands() const override { return m_commands; }
    // The pages are filled again when the running operations end.
    void RequestPageRefresh() override { m_refreshPending = true; }
    void SetStatusText(const QString &text) override;
    // The status bar's text for the selected node: its own, else how many items it holds.
    void ShowStatusOf(TExploreObject *x) override;
    // Enables the commands for the active object as they would be now.
    void UpdateCommands() override;

    // Window settings in the user hive (key named by SetSettingsKey).
    static void SetSettingsKey(const QString &key);
    static QString SettingsKey();
    void LoadSettings();
    void StoreSettings();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ConnectParts();
    void RunCommand(TCommand command, bool checked);
    void RunNodeAction(int index);
    void ClearTrees();
    // What changed on the pages' object: the values shown, or the rows (properties or children
    // came or went; rows referring to properties that go are cleared at once).
    enum class TPageChange { Values, Rows };
    void NotePageChange(TPageChange change);
    void NoteChildrenChange(TExploreObject *sender, TExploreObject *child);
    void OperationsChanged(TExploreObject *sender, TOperationSet previous) override;
    void PropertiesChanged(TExploreObject *sender, TPropertiesChange change) override;
    void OpeningOrClosing(TExploreObject *sender, bool open) override;
    void OpenStateChanged(TExploreObject *sender, bool open) override;
    void EditStateChanged(TExploreObject *sender, TEditState state) override;
    void ChildAdded(TExploreObject *sender, TExploreObject *child) override;
    void ChildrenLoaded(TExploreObject *sender) override;
    void ChildRemoved(TExploreObject *sender, TExploreObject *child) override;
    void ChildrenCleared(TExploreObject *sender) override;
    void NameChanged(TExploreObject *sender, const QString &name) override;
    void Destroyed(TExploreObject *sender) override;
    // The root's: the configuration file in use, and the rebuild of what the window shows after
    // the engine changed its configuration (the selection cleared and the reactions held
    // before, the first node expanded again after).
    void ConfigFileShown(TExploreObject *sender, const QString &file) override;
    void DisplayRebuild(TExploreObject *sender, bool starting) override;
    void NodeExpanded(TExplorerTree *tree, const QModelIndex &index);
    void TreeDoubleClicked(TExplorerTree *tree);
    bool SaveAllOnClose();
    void ShowHelp();
    THelpContext HelpContextOfFocus() const;
    void PopupContextMenu(const QPoint &globalPos);
    // Apply's keys pressed while Apply is not offered: says so when a refused value is why.
    void ExplainApplyRefused();
    // Where the context menu key opens the menu: at the selected row of the tree.
    QPoint ContextMenuKeyPoint() const;
    void SetToolBarOn(bool on);
    void SetStatusBarOn(bool on);
    void SetRawAttributes(bool on);

    TZaVForm *m_root = nullptr;
    bool m_editsEnabled = false;
    bool m_zavSwitch = false;
    bool m_rawAttributes = false;
    bool m_refreshPending = false;
    bool m_settingsLoaded = false;
    bool m_placedWithFrame = false;  // fitted to the screen again once shown
    bool m_closing = false;
    bool m_viewingBlobs = false;
    QPointer<TBlobForm> m_blobForm;
    int m_updateDepth = 0;
    quint32 m_configTaken = 0;   // the engine's count of other programs' files taken in, as shown
    bool m_diskChanged = false;  // the file changed on disk while edits were pending
    bool m_engineAhead = false;  // the engine took in the file while edits were pending
    bool m_reloadWhenEditsEnd = false;  // the trees are read again once no edits are pending
    QPersistentModelIndex m_previous;
    int m_mainSplit = 260;       // width of the tree column, applied once the window has its size
    TExplorerSettings m_loaded;  // what was read and is written back as it was

    QSplitter *m_mainSplitter = nullptr;
    TExplorerTrees *m_trees = nullptr;
    TConfigFileWatcher *m_fileWatcher = nullptr;
    QThread *m_reloadWorker = nullptr;  // reading the file another program saved
    bool m_readAgain = false;           // it changed again while the worker read it
    TFileChangedBar *m_fileChangedBar = nullptr;
    TInfoPages *m_pages = nullptr;
    TWindowCommands *m_commands = nullptr;
    std::unique_ptr<TNodeCommands> m_nodeCommands;
};
