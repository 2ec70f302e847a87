#pragma once

// The tree binding: an item model over the explore objects of one top-level tree, and the tree
// view that shows it. A row exists for every object whose parent's children are loaded; it holds
// only the link to its object. A node (the rows below an object) exists only for an object whose
// children are shown, so a long list of leaves (the aliases) costs one small row each. An index
// names its row by the node that holds it and its row number. Everything shown (name, font,
// image) is read from the object when the view paints, so the tree can never disagree with the
// objects. The model observes every object that has a row and applies each change itself, after
// telling the window's listener.

#include "framework/exploreobserver.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TExploreObject;
struct TTreeNode;

// One row: an object and, once its children are shown, the node that holds their rows.
struct TTreeRow {
    TExploreObject *Object = nullptr;
    std::unique_ptr<TTreeNode> Node;
    // What hasChildren last answered for the row, which is what the view shows.
    mutable std::optional<bool> Marker;
};

// The rows below one object; the node of the top's parent (the model's root) holds the top.
struct TTreeNode {
    TExploreObject *Object = nullptr;
    TTreeNode *Parent = nullptr;  // null for the model's root
    int Row = 0;                  // the row of Object in Parent
    std::vector<TTreeRow> Rows;
    // Where the last search for a row found one: searches start there (removals from the back,
    // changes told in list order).
    mutable size_t Hint = 0;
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

    TExploreObject *Top() const;
    // The node that holds the top's children.
    TTreeNode *TopNode() const;
    static TExploreObject *ObjectOf(const QModelIndex &index);
    // Whether the object has a row in this model.
    bool Shows(const TExploreObject *object) const { return Find(object).Node != nullptr; }
    // The index of the node's object, or of the object's row; invalid when it has none.
    QModelIndex IndexOf(const TTreeNode *node) const;
    QModelIndex IndexOf(const TExploreObject *object) const;
    // Called when the user finishes editing a label.
    void SetRenameHandler(TRename handler) { m_rename = std::move(handler); }

    // Adds a row for object under node at the object's place in its parent's child list, with
    // rows for its loaded children (nothing when it has one).
    void AddRow(TTreeNode *node, TExploreObject *object);
    // Adds rows for every loaded child of node's object that has none.
    void AddChildRows(TTreeNode *node);
    // The object's look changed (name, state, open state, operations).
    void UpdateObject(const TExploreObject *object);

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
    // A row: the node that holds it and its number; Node is null when there is none.
    struct TPlace {
        TTreeNode *Node = nullptr;
        int Row = -1;
        TTreeRow &Entry() const { return Node->Rows[size_t(Row)]; }
    };
    TPlace Find(const TExploreObject *object) const;
    static int FindRow(const TTreeNode *node, const TExploreObject *object);
    // The node of the object's children, made (empty) when it has none; null without a row.
    TTreeNode *NodeOf(const TPlace &place);
    TTreeNode *ShownNode(const TExploreObject *object) const { return m_nodes.value(object); }
    // A row for object, with rows for its loaded children.
    TTreeRow BuildRow(TTreeNode *parent, TExploreObject *object);
    void FillNode(TTreeNode *node);
    // Unhooks the row's subtree (the row itself stays).
    void Detach(TTreeRow &row);
    static void Renumber(TTreeNode *node, size_t from);
    QModelIndex IndexOf(const TPlace &place) const;
    void UpdateRow(const TPlace &place);
    // The expand marker follows the object's children (a loaded empty list has none).
    void UpdateChildMarker(const TPlace &place);
    // Moves the row to its object's place in its parent's child list.
    void PlaceRow(const TPlace &place);
    void RemoveRow(const TPlace &place);
    void RemoveChildRows(TTreeNode *node);
    // Tells the listener of a change of sender, then applies it to sender's row when it still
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

    // The node whose one row is the top.
    std::unique_ptr<TTreeNode> m_root;
    // The nodes by their objects.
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
