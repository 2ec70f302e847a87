#pragma once

// TDbExplorerForm: the program's main window. Left, one tree per top-level object of the root
// ("Databases", "Configuration"); right, the "Definition" page listing the selected node's
// properties, edited in place. Every command goes to the active explore object through its
// public operations, and a command is enabled only when its bit is in the object's EnabledOps.
// The trees mirror the objects through their notifications; nothing is cached in a widget that
// the object does not also hold.

#include "framework/zavroot.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QLabel;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class TExploreObject;
class TChangeArg;

class TDbExplorerForm : public QMainWindow, public TZaVWindow {
    Q_OBJECT

public:
    explicit TDbExplorerForm(const QStringList &switches, QWidget *parent = nullptr);
    ~TDbExplorerForm() override;

    void SetZaVRoot(TZaVForm *root) override;
    TZaVForm *ZaVRoot() const { return m_root; }
    TExploreObject *ActiveObject() const;
    void SetActiveObject(TExploreObject *object);
    QTreeWidget *CurrentTree() const;
    bool EditsEnabled() const { return m_editsEnabled; }

    // Runs a command on the core: engine errors, framework errors and silent aborts never
    // leave it (they are reported through the application's error handler).
    static bool Guarded(const std::function<void()> &command);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildMenus();
    void BuildTrees();
    void ClearTrees();
    QTreeWidgetItem *AddNode(QTreeWidgetItem *parentItem, QTreeWidget *tree, TExploreObject *object, int index = -1);
    void RemoveNode(TExploreObject *object);
    void FillChildren(QTreeWidgetItem *item);
    void Watch(TExploreObject *object);
    void NodeChanged(TExploreObject *sender, int kind, const TChangeArg &arg);
    void UpdateItem(TExploreObject *object);
    void UpdateCommands();
    void RefreshPages();
    void PropertyEdited(QTableWidgetItem *item);
    void RunOnActive(const std::function<void(TExploreObject *)> &command);
    void NewObject();
    void RenameObject();
    void DeleteObject();
    bool Confirm(const QString &text);
    bool SaveAllOnClose();

    TZaVForm *m_root = nullptr;
    bool m_editsEnabled = false;
    bool m_confirmations = true;
    bool m_fillingPages = false;
    bool m_refreshPending = false;
    bool m_refilling = false;
    int m_updateDepth = 0;
    TExploreObject *m_shown = nullptr;

    QTabWidget *m_trees = nullptr;
    QTableWidget *m_definition = nullptr;
    QLabel *m_pageTitle = nullptr;
    QLabel *m_treeInfo = nullptr;
    QAction *m_open = nullptr;
    QAction *m_close = nullptr;
    QAction *m_new = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_rename = nullptr;
    QAction *m_apply = nullptr;
    QAction *m_cancel = nullptr;
    QAction *m_refresh = nullptr;
    QAction *m_confirm = nullptr;
};
