#pragma once

// TDbExplorerForm: the program's main window. Left, one tree per top-level object of the root
// ("Databases", "Configuration"); right, the information pages of the selected node ("Definition"
// lists its properties, edited in place). Every command goes to the active explore object
// through its public operations, and a command is enabled only when its bit is in the object's
// EnabledOps, read again whenever a menu opens or the selection changes. The trees mirror the
// objects through their notifications; nothing is cached in a widget that the object does not
// also hold.

#include "framework/zavroot.h"
#include "ui/blobviewer.h"
#include "ui/windowsettings.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class TExploreObject;
class TPropExplBox;
class TExplorerModel;
class TExplorerTree;
struct TChangeArg;
struct TTreeNode;

class TDbExplorerForm : public QMainWindow, public TZaVWindow {
    Q_OBJECT

public:
    // switches: the program's arguments; "-EnableEdits" and "-ZaV" (also with "/", any case)
    // are taken, everything else is ignored here.
    explicit TDbExplorerForm(const QStringList &switches, QWidget *parent = nullptr);
    ~TDbExplorerForm() override;

    void SetZaVRoot(TZaVForm *root) override;
    void ShowConfigFile(const QString &file) override;
    TZaVForm *ZaVRoot() const { return m_root; }
    TExploreObject *ActiveObject() const;
    void SetActiveObject(TExploreObject *object);
    TExplorerTree *CurrentTree() const;
    bool EditsEnabled() const { return m_editsEnabled; }
    bool RawAttributes() const { return m_rawAttributes; }
    TExploreObject *ShownObject() const { return m_shown; }
    TExploreObject *PreviousObject() const { return m_previous; }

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
    void BeginUpdate();
    void EndUpdate();
    void RefreshPages();
    // Rebuilds what the window shows after the engine changed its configuration: clears the
    // selection, runs work (the refresh of the root), expands the first node again.
    void RebuildDisplay(const std::function<void()> &work) override;

    // The commands, as the menus, tool bar and keys run them.
    void OpenOrClose();
    void RefreshNode();
    void NewObject();
    void DeleteObject();
    void RenameObject();
    void ApplyObject();
    void CancelObject();
    void SaveAsObject();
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

    // Window settings in the user hive (key named by SetSettingsKey).
    static void SetSettingsKey(const QString &key);
    static QString SettingsKey();
    void LoadSettings();
    void StoreSettings();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TPageSet;

    void BuildMenus();
    void BuildPages(QWidget *parent);
    void BuildTree(TExploreObject *top);
    void ClearTrees();
    void NodeChanged(TExplorerModel *model, TExploreObject *sender, TNotifyKind kind,
                     const TChangeArg &arg);
    void NotePageChange(bool clear);
    void Forget(const TTreeNode *subtree);
    void NodeExpanded(TExplorerTree *tree, const QModelIndex &index);
    void TreeDoubleClicked(TExplorerTree *tree);
    void TreesChange();
    void Renamed(TExploreObject *object, const QString &text);
    void UpdateCommands();
    void UpdateToolButtons(TExploreObject *object);
    void UpdateEditMenu();
    void FillActions(QMenu *menu, QAction *after, QAction *before);
    void RunEditCommand(const char *command);
    void CommitInput(bool cancel);
    bool RunNodeCommand(bool forceRefresh, const std::function<void(TExploreObject *)> &operation,
                        TExploreObject *object);
    void AdoptNewObject(TExploreObject *object, const QString &name, bool unique);
    bool Confirm(int code, TExploreObject *object, const QString &newName = {});
    bool SaveAllOnClose();
    void ShowPage(int page);
    void FillInspector(TExploreObject *object);
    void FillText(TExploreObject *object);
    void FillSummary(TExploreObject *object);
    void SetStatusText(const QString &text);
    void ShowHelp();
    int HelpContextOfFocus() const;
    void PopupContextMenu(const QPoint &globalPos);
    void SetToolBarOn(bool on);
    void SetStatusBarOn(bool on);
    void SetRawAttributes(bool on);
    void SelectTabOf(const QString &className);

    TZaVForm *m_root = nullptr;
    bool m_editsEnabled = false;
    bool m_zavSwitch = false;
    bool m_confirmations = true;
    bool m_warnings = true;
    bool m_rawAttributes = false;
    bool m_fillingPages = false;
    bool m_refreshPending = false;
    bool m_settingsLoaded = false;
    bool m_closing = false;
    bool m_viewingBlobs = false;
    QPointer<TBlobForm> m_blobForm;
    int m_updateDepth = 0;
    TExploreObject *m_shown = nullptr;
    TExploreObject *m_previous = nullptr;
    TExploreObject *m_dragged = nullptr;
    const void *m_lastShownClass = nullptr;
    TFontSetting m_textFont;
    bool m_wordWrap = false;
    int m_mainSplit = 260;  // width of the tree column, applied once the window has its size
    QHash<QString, QString> m_carried;  // settings kept for pages this program does not show

    QSplitter *m_mainSplitter = nullptr;
    QWidget *m_treePanel = nullptr;
    QTabWidget *m_trees = nullptr;
    QLabel *m_treeInfo = nullptr;
    QLabel *m_dataInfo = nullptr;
    QTabWidget *m_pages = nullptr;
    TPropExplBox *m_definition = nullptr;
    QListWidget *m_summary = nullptr;
    QPlainTextEdit *m_definitionMemo = nullptr;
    QPlainTextEdit *m_editsMemo = nullptr;
    QSplitter *m_textSplitter = nullptr;
    QToolBar *m_speedBar = nullptr;
    QMenu *m_objectMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_contextMenu = nullptr;

    QAction *m_open = nullptr;
    QAction *m_close = nullptr;
    QAction *m_new = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_rename = nullptr;
    QAction *m_apply = nullptr;
    QAction *m_cancel = nullptr;
    QAction *m_saveAs = nullptr;
    QAction *m_actionsBreak = nullptr;
    QAction *m_exitBreak = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_clear = nullptr;
    QAction *m_selectAll = nullptr;
    QAction *m_toolBarOn = nullptr;
    QAction *m_statusBarOn = nullptr;
    QAction *m_previousCmd = nullptr;
    QAction *m_refresh = nullptr;
    QAction *m_refreshAll = nullptr;
    QAction *m_confirm = nullptr;
    QAction *m_warn = nullptr;
    QAction *m_saveText = nullptr;
    QAction *m_sbOpen = nullptr;
    QAction *m_sbDelete = nullptr;
    QAction *m_sbCancel = nullptr;
    QAction *m_sbSave = nullptr;
    QAction *m_sbShowAllAttrs = nullptr;
    QAction *m_viewBlobs = nullptr;
    QAction *m_sbViewBlobs = nullptr;
};
