#pragma once

// TExplorerTrees: the left-hand side of the main window, a description line over one tree per
// top-level object of the root, each with its item model. The models follow the objects; the
// window's listener hears each change first, then the model and the view apply it.

#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>

class QLabel;
class QModelIndex;
class QTabWidget;
class TExploreObject;
class TExplorerModel;
class TExplorerTree;
class TExploreObserver;

class TExplorerTrees : public QWidget {
    Q_OBJECT

public:
    explicit TExplorerTrees(QWidget *parent = nullptr);

    // The window's part in the changes of the objects shown, told before the trees follow them;
    // given to the models of the trees added after it is set.
    void SetListener(TExploreObserver *listener) { m_listener = listener; }
    // The window's drag and drop rules and the end of a label edit.
    std::function<bool(TExploreObject *dragged, TExploreObject *target)> CanDrop;
    std::function<void(TExploreObject *dragged, TExploreObject *target)> Drop;
    std::function<void(TExploreObject *object, const QString &text)> Renamed;

    QTabWidget *Tabs() const { return m_trees; }
    TExplorerTree *Current() const;
    TExploreObject *ActiveObject() const;
    // The tree that shows object (null when no tree shows it), and whether one does.
    TExplorerTree *TreeOf(const TExploreObject *object) const;
    bool Shows(const TExploreObject *object) const { return TreeOf(object) != nullptr; }
    // Selects object in its tree (nullptr: no selection in the current tree).
    void SetActiveObject(TExploreObject *object);
    // Selects and expands the top node of the current tree.
    void SelectTop(bool expand);
    // The class name of the top object of the tree at index (-1: the current tree).
    QString TopClassName(int index) const;
    // Makes the tree whose top object is of className current (the first one when none is).
    void SelectTabOf(const QString &className);

    // Adds a tree with its model for a top-level object.
    void Add(TExploreObject *top);
    // Removes every tree; the models unhook their objects.
    void Clear();
    // The current tree became another: only it takes the focus, the description follows it.
    void NoteCurrentTree();
    // The object being dragged: none once its row leaves its tree.
    TExploreObject *Dragged() const;

signals:
    // The current object changed (in the current tree, or another tree became current).
    void currentObjectChanged();
    void nodeExpanded(TExplorerTree *tree, const QModelIndex &index);
    void nodeDoubleClicked(TExplorerTree *tree);
    void contextMenuRequested(const QPoint &globalPos);

private:
    void Connect(TExplorerTree *tree);

    QLabel *m_info = nullptr;
    QTabWidget *m_trees = nullptr;
    QPersistentModelIndex m_dragged;
    TExploreObserver *m_listener = nullptr;
};
