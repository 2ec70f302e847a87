#pragma once

// The tree binding: an item model over the explore objects of one top-level tree, and the tree
// view that shows it. A node exists for every object whose parent's node has its children
// loaded; it holds only the link to its object and its place (the view's rows). Everything
// shown (name, font, image) is read from the object when the view paints, so the tree can never
// disagree with the objects. The model observes every object that has a node, keeps its own map
// from objects to nodes and applies each change itself, after telling the window's listener.

#include "framework/exploreobserver.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QTreeView>

#include <functional>
#include <optional>
#include <vector>

class TExploreObject;

// One node: the link between an explore object and its row under its parent node.
struct TTreeNode {
    TExploreObject *Object = nullptr;
    TTreeNode *Parent = nullptr;
    std::vector<TTreeNode *> Children;  // owned
    int Row = 0;
    // What hasChildren last answered for the node, which is what the view shows.
    mutable std::optional<bool> Marker;
};

class TExplorerModel : public QAbstractItemModel, private TExploreObserver {
    Q_OBJECT

public:
    enum Role {
        StateImageRole = Qt::UserRole + 1,  // the state image index, 0 for none
        OverlayRole,                        // 1 when the open overlay shows, else 0
    };
    using TRename = std::function<void(TExploreObject *object, const QString &text)>;

    // A model whose one top node is top; the model becomes the observer of every object that
    // gets a node, and tells listener (when there is one) of each change before applying it.
    TExplorerModel(TExploreObject *top, TExploreObserver *listener, QObject *parent = nullptr);
    // Unhooks every object that still has a node.
    ~TExplorerModel() override;

    TExploreObject *Top() const { return m_top ? m_top->Object : nullptr; }
    TTreeNode *TopNode() const { return m_top; }
    static TExploreObject *ObjectOf(const QModelIndex &index);
    // The object's node in this model, null when it has none.
    TTreeNode *NodeOf(const TExploreObject *object) const { return m_nodes.value(object); }
    QModelIndex IndexOf(const TTreeNode *node) const;
    QModelIndex IndexOf(const TExploreObject *object) const { return IndexOf(NodeOf(object)); }
    // Called when the user finishes editing a label.
    void SetRenameHandler(TRename handler) { m_rename = std::move(handler); }

    // Adds a node for object under parent at the object's place in its parent's child list,
    // with nodes for its loaded children; returns it (the existing node when it has one).
    TTreeNode *AddNode(TTreeNode *parent, TExploreObject *object);
    // Adds nodes for every loaded child of node's object that has none.
    void AddChildNodes(TTreeNode *node);
    // Moves the node to its object's place in its parent's child list.
    void PlaceNode(TTreeNode *node);
    // Unhooks the node's subtree and deletes it.
    void RemoveNode(TTreeNode *node);
    void RemoveChildNodes(TTreeNode *node);
    // The object's look changed (name, state, open state, operations).
    void UpdateNode(TTreeNode *node);
    // The expand marker follows the object's children (a loaded empty list has none).
    void UpdateChildMarker(TTreeNode *node);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    static const QString kMimeType;

signals:
    // An object asked to be shown: its tree selects it.
    void showRequested(const QModelIndex &index);
    // The children of the node at index are all going: its tree closes it.
    void childrenDropped(const QModelIndex &index);

private:
    TTreeNode *BuildNode(TTreeNode *parent, TExploreObject *object);
    void Detach(TTreeNode *node);
    static void Renumber(TTreeNode *parent, size_t from);
    // Tells the listener of a change of sender, then applies it to sender's node when it still
    // has one (the listener may have changed the tree).
    template<typename Tell, typename Apply>
    void Follow(TExploreObject *sender, Tell tell, Apply apply);

    // What the objects tell: each is applied to the nodes here.
    void OperationsChanged(TExploreObject *sender, TOperationSet previous) override;
    void PropertiesChanged(TExploreObject *sender, TPropertiesChange change) override;
    void OpeningOrClosing(TExploreObject *sender, bool open) override;
    void OpenStateChanged(TExploreObject *sender, bool open) override;
    void EditStateChanged(TExploreObject *sender, TEditState state) override;
    void CheckStateChanged(TExploreObject *sender, TCheckLevel level) override;
    void ChildAdded(TExploreObject *sender, TExploreObject *child) override;
    void ChildrenLoaded(TExploreObject *sender) override;
    void ChildRemoved(TExploreObject *sender, TExploreObject *child) override;
    void ChildrenCleared(TExploreObject *sender) override;
    void NameChanged(TExploreObject *sender, const QString &name) override;
    void ChildMoved(TExploreObject *sender, TExploreObject *child) override;
    void ShowMe(TExploreObject *sender) override;
    void Destroyed(TExploreObject *sender) override;

    TTreeNode *m_top = nullptr;
    QHash<const TExploreObject *, TTreeNode *> m_nodes;
    TExploreObserver *m_listener;
    TRename m_rename;
};

// The tree view of one top-level tree: uniform rows, "*" expands what is loaded without
// opening anything, and the window decides about drags and drops.
class TExplorerTree : public QTreeView {
    Q_OBJECT

public:
    explicit TExplorerTree(QWidget *parent = nullptr);

    TExplorerModel *Model() const;
    TExploreObject *CurrentObject() const;
    TExploreObject *ObjectAt(const QPoint &viewportPos) const;

    // The window's drag and drop rules: may the object under the point take the drag; the drop
    // itself; the start of a drag (the object dragged).
    std::function<bool(TExploreObject *target)> CanDrop;
    std::function<void(TExploreObject *target)> Drop;
    std::function<void(TExploreObject *dragged)> DragStarted;
    std::function<void()> DragEnded;

    // Expands the node and every loaded node below it, loading the children of nodes that need
    // no connection; nodes that must be opened first (database aliases) stay closed.
    void ExpandLoaded(const QModelIndex &index);
    // Ends label editing, keeping the typed text unless cancel.
    void EndEdit(bool cancel);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool AcceptsDrop(QDropEvent *event) const;
};
