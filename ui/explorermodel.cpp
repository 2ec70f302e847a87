#include "ui/explorermodel.h"

#include "framework/explorelist.h"
#include "framework/exploreobject.h"
#include "ui/nodeimages.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <optional>

const QString TExplorerModel::kMimeType = QStringLiteral("application/x-myr-explore-node");

namespace {

// The loaded children as they stand, without loading them.
std::optional<TExploreMembers> LoadedChildren(const TExploreObject *object)
{
    const TExploreList *children = object->MadeChildren();
    if (!children || !children->Loaded())
        return std::nullopt;
    return children->Items();
}

}  // namespace

TExplorerModel::TExplorerModel(TExploreObject *top, TExploreObserver *listener, QObject *parent)
    : QAbstractItemModel(parent), m_listener(listener)
{
    m_top = BuildNode(nullptr, top);
}

TExplorerModel::~TExplorerModel()
{
    if (m_top)
        Detach(m_top);
}

TExploreObject *TExplorerModel::ObjectOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<TTreeNode *>(index.internalPointer())->Object : nullptr;
}

QModelIndex TExplorerModel::IndexOf(const TTreeNode *node) const
{
    return node ? createIndex(node->Row, 0, const_cast<TTreeNode *>(node)) : QModelIndex();
}

TTreeNode *TExplorerModel::BuildNode(TTreeNode *parent, TExploreObject *object)
{
    auto *node = new TTreeNode{object, parent, {}, 0, {}};
    m_nodes.insert(object, node);
    object->SetObserver(this);
    if (const std::optional<TExploreMembers> children = LoadedChildren(object)) {
        node->Children.reserve(size_t(children->size()));
        for (TExploreObject *child : *children) {
            if (!m_nodes.contains(child)) {
                node->Children.push_back(BuildNode(node, child));
                node->Children.back()->Row = int(node->Children.size()) - 1;
            }
        }
    }
    return node;
}

void TExplorerModel::Detach(TTreeNode *node)
{
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
        Detach(*it);
    node->Children.clear();
    if (node->Object && m_nodes.value(node->Object) == node) {
        m_nodes.remove(node->Object);
        node->Object->SetObserver(nullptr);
    }
    delete node;
}

void TExplorerModel::Renumber(TTreeNode *parent, size_t from)
{
    for (size_t i = from; i < parent->Children.size(); ++i)
        parent->Children[i]->Row = int(i);
}

TTreeNode *TExplorerModel::AddNode(TTreeNode *parent, TExploreObject *object)
{
    if (TTreeNode *existing = NodeOf(object))
        return existing;
    // The object's place among its siblings that already have nodes.
    size_t row = parent->Children.size();
    if (const TExploreList *list = parent->Object->Children()) {
        const int place = list->IndexOf(object);
        row = 0;
        for (int i = 0; i < place && row < parent->Children.size(); ++i) {
            if (parent->Children[row]->Object == list->Items().at(i))
                ++row;
        }
    }
    beginInsertRows(IndexOf(parent), int(row), int(row));
    TTreeNode *node = BuildNode(parent, object);
    parent->Children.insert(parent->Children.begin() + qsizetype(row), node);
    Renumber(parent, row);
    endInsertRows();
    return node;
}

void TExplorerModel::AddChildNodes(TTreeNode *node)
{
    const std::optional<TExploreMembers> children = LoadedChildren(node->Object);
    if (!children)
        return;
    if (node->Children.empty() && !children->isEmpty()) {
        // The common case, a whole list arriving: one insertion for all of them.
        std::vector<TTreeNode *> built;
        built.reserve(size_t(children->size()));
        for (TExploreObject *child : *children) {
            if (!m_nodes.contains(child))
                built.push_back(BuildNode(node, child));
        }
        if (built.empty())
            return;
        beginInsertRows(IndexOf(node), 0, int(built.size()) - 1);
        node->Children = std::move(built);
        Renumber(node, 0);
        endInsertRows();
        return;
    }
    for (TExploreObject *child : *children) {
        if (!m_nodes.contains(child))
            AddNode(node, child);
    }
}

void TExplorerModel::PlaceNode(TTreeNode *node)
{
    TTreeNode *parent = node->Parent;
    if (!parent)
        return;
    const TExploreList *list = parent->Object->Children();
    const int place = list ? list->IndexOf(node->Object) : -1;
    if (place < 0)
        return;
    // The target row: the number of siblings with nodes that come before the object.
    int target = 0;
    for (int i = 0; i < place; ++i) {
        TTreeNode *sibling = NodeOf(list->Items().at(i));
        if (sibling && sibling->Parent == parent)
            ++target;
    }
    const int from = node->Row;
    if (target == from)
        return;
    const QModelIndex parentIndex = IndexOf(parent);
    if (!beginMoveRows(parentIndex, from, from, parentIndex, target > from ? target + 1 : target))
        return;
    parent->Children.erase(parent->Children.begin() + from);
    parent->Children.insert(parent->Children.begin() + target, node);
    Renumber(parent, size_t(std::min(from, target)));
    endMoveRows();
}

void TExplorerModel::RemoveNode(TTreeNode *node)
{
    TTreeNode *parent = node->Parent;
    if (!parent) {
        // The top node leaves with its tree.
        beginResetModel();
        Detach(node);
        m_top = nullptr;
        endResetModel();
        return;
    }
    const int row = node->Row;
    beginRemoveRows(IndexOf(parent), row, row);
    parent->Children.erase(parent->Children.begin() + row);
    Renumber(parent, size_t(row));
    Detach(node);
    endRemoveRows();
}

void TExplorerModel::RemoveChildNodes(TTreeNode *node)
{
    if (node->Children.empty())
        return;
    beginRemoveRows(IndexOf(node), 0, int(node->Children.size()) - 1);
    std::vector<TTreeNode *> children = std::move(node->Children);
    node->Children.clear();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        Detach(*it);
    endRemoveRows();
}

void TExplorerModel::UpdateNode(TTreeNode *node)
{
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
}

void TExplorerModel::UpdateChildMarker(TTreeNode *node)
{
    // The view asks hasChildren again when the row changes; an empty loaded list hides the marker.
    // Only an answer that changed is worth that: a layout change lays out every row again.
    UpdateNode(node);
    if (node->Children.empty() && node->Marker) {
        const QModelIndex index = IndexOf(node);
        if (*node->Marker != hasChildren(index)) {
            emit layoutAboutToBeChanged({index});
            emit layoutChanged({index});
        }
    }
}

// ---- the changes the objects tell

template<typename Tell, typename Apply>
void TExplorerModel::Follow(TExploreObject *sender, Tell tell, Apply apply)
{
    if (!NodeOf(sender))
        return;
    if (m_listener)
        tell(*m_listener);
    // Looked up again: the listener may have run work that changed the tree.
    if (TTreeNode *node = NodeOf(sender))
        apply(node);
}

void TExplorerModel::OperationsChanged(TExploreObject *sender, TOperationSet previous)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.OperationsChanged(sender, previous); },
        [this](TTreeNode *node) { UpdateNode(node); });
}

void TExplorerModel::PropertiesChanged(TExploreObject *sender, TPropertiesChange change)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.PropertiesChanged(sender, change); },
        [](TTreeNode *) {});
}

void TExplorerModel::OpeningOrClosing(TExploreObject *sender, bool open)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.OpeningOrClosing(sender, open); }, [](TTreeNode *) {});
}

void TExplorerModel::OpenStateChanged(TExploreObject *sender, bool open)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.OpenStateChanged(sender, open); },
        [this](TTreeNode *node) { UpdateNode(node); });
}

void TExplorerModel::EditStateChanged(TExploreObject *sender, TEditState state)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.EditStateChanged(sender, state); },
        [this](TTreeNode *node) {
            UpdateNode(node);
            UpdateChildMarker(node);
        });
}

void TExplorerModel::CheckStateChanged(TExploreObject *sender, TCheckLevel level)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.CheckStateChanged(sender, level); },
        [this](TTreeNode *node) { UpdateNode(node); });
}

void TExplorerModel::ChildAdded(TExploreObject *sender, TExploreObject *child)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildAdded(sender, child); },
        [&](TTreeNode *node) { AddNode(node, child); });
}

void TExplorerModel::ChildrenLoaded(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildrenLoaded(sender); },
        [this](TTreeNode *node) {
            UpdateChildMarker(node);
            AddChildNodes(node);
        });
}

void TExplorerModel::ChildRemoved(TExploreObject *sender, TExploreObject *child)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildRemoved(sender, child); },
        [&](TTreeNode *) {
            if (TTreeNode *gone = NodeOf(child))
                RemoveNode(gone);
        });
}

void TExplorerModel::ChildrenCleared(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildrenCleared(sender); },
        [this](TTreeNode *node) {
            emit childrenDropped(IndexOf(node));
            RemoveChildNodes(node);
            UpdateChildMarker(node);
        });
}

void TExplorerModel::NameChanged(TExploreObject *sender, const QString &name)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.NameChanged(sender, name); },
        [this](TTreeNode *node) {
            UpdateNode(node);
            PlaceNode(node);
        });
}

void TExplorerModel::ChildMoved(TExploreObject *sender, TExploreObject *child)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildMoved(sender, child); },
        [&](TTreeNode *) {
            if (TTreeNode *moved = NodeOf(child))
                PlaceNode(moved);
        });
}

void TExplorerModel::ShowMe(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ShowMe(sender); },
        [this](TTreeNode *node) { emit showRequested(IndexOf(node)); });
}

void TExplorerModel::Destroyed(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.Destroyed(sender); },
        [this](TTreeNode *node) { RemoveNode(node); });
}

// ---- the model interface

QModelIndex TExplorerModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && m_top ? createIndex(0, 0, m_top) : QModelIndex();
    auto *node = static_cast<TTreeNode *>(parent.internalPointer());
    if (size_t(row) >= node->Children.size())
        return {};
    return createIndex(row, 0, node->Children[size_t(row)]);
}

QModelIndex TExplorerModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(static_cast<TTreeNode *>(child.internalPointer())->Parent);
}

int TExplorerModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_top ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    return int(static_cast<TTreeNode *>(parent.internalPointer())->Children.size());
}

int TExplorerModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TExplorerModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_top != nullptr;
    auto *node = static_cast<TTreeNode *>(parent.internalPointer());
    // Not loaded yet: the marker shows until expanding tells.
    const std::optional<TExploreMembers> children =
        node->Children.empty() ? LoadedChildren(node->Object) : std::nullopt;
    node->Marker = !node->Children.empty() || !children || !children->isEmpty();
    return *node->Marker;
}

QVariant TExplorerModel::data(const QModelIndex &index, int role) const
{
    TExploreObject *object = ObjectOf(index);
    if (!object)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return object->Name();
    case Qt::DecorationRole:
        return NodeIcon(object);
    case Qt::FontRole:
        if (object->EditState() >= ZaVEdit::Modified)
            return EditStateFont(object->EditState());
        return {};
    case Qt::AccessibleDescriptionRole:
        return NodeStateText(object);
    case StateImageRole:
        return StateImageIndex(object);
    case OverlayRole:
        return OverlayIndex(object) >= 0 ? 1 : 0;
    default:
        return {};
    }
}

bool TExplorerModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TExploreObject *object = ObjectOf(index);
    if (!object || role != Qt::EditRole || !m_rename)
        return false;
    const QString text = value.toString();
    if (text == object->Name())
        return false;
    m_rename(object, text);
    return true;
}

Qt::ItemFlags TExplorerModel::flags(const QModelIndex &index) const
{
    TExploreObject *object = ObjectOf(index);
    if (!object)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (object->EnabledOps() & ZaVOp::Rename)
        flags |= Qt::ItemIsEditable;
    return flags;
}

Qt::DropActions TExplorerModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions TExplorerModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

QStringList TExplorerModel::mimeTypes() const
{
    return {kMimeType};
}

QMimeData *TExplorerModel::mimeData(const QModelIndexList &indexes) const
{
    // The payload is only a name for outside readers; the window keeps the dragged object.
    auto *data = new QMimeData;
    TExploreObject *object = indexes.isEmpty() ? nullptr : ObjectOf(indexes.first());
    data->setData(kMimeType, object ? object->Name().toUtf8() : QByteArray());
    data->setText(object ? object->Name() : QString());
    return data;
}

// ---- the view

TExplorerTree::TExplorerTree(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAnimated(false);
    setAutoExpandDelay(-1);
}

TExplorerModel *TExplorerTree::Model() const
{
    return qobject_cast<TExplorerModel *>(model());
}

TExploreObject *TExplorerTree::CurrentObject() const
{
    return TExplorerModel::ObjectOf(currentIndex());
}

TExploreObject *TExplorerTree::ObjectAt(const QPoint &viewportPos) const
{
    return TExplorerModel::ObjectOf(indexAt(viewportPos));
}

void TExplorerTree::ExpandLoaded(const QModelIndex &index)
{
    TExploreObject *object = TExplorerModel::ObjectOf(index);
    if (!object)
        return;
    // An object that must connect to load (a closed database) is left closed: "*" on a long
    // list of aliases would otherwise open every database, one error box per failure.
    const bool loaded = object->Children() && object->Children()->Loaded();
    if (!loaded && (object->Capabilities() & ZaVOp::OpenClose) && !object->IsOpen())
        return;
    expand(index);
    TExplorerModel *m = Model();
    for (int row = 0; m && row < m->rowCount(index); ++row)
        ExpandLoaded(m->index(row, 0, index));
}

void TExplorerTree::EndEdit(bool cancel)
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !viewport()->isAncestorOf(editor))
        return;
    if (!cancel)
        commitData(editor);
    closeEditor(editor,
                cancel ? QAbstractItemDelegate::RevertModelCache : QAbstractItemDelegate::NoHint);
}

void TExplorerTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Asterisk && currentIndex().isValid()) {
        ExpandLoaded(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TExplorerTree::startDrag(Qt::DropActions supportedActions)
{
    if (DragStarted)
        DragStarted(CurrentObject());
    QTreeView::startDrag(supportedActions);
    if (DragEnded)
        DragEnded();
}

bool TExplorerTree::AcceptsDrop(QDropEvent *event) const
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(TExplorerModel::kMimeType))
        return false;
    TExploreObject *target = ObjectAt(event->position().toPoint());
    return target && CanDrop && CanDrop(target);
}

void TExplorerTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(TExplorerModel::kMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TExplorerTree::dragMoveEvent(QDragMoveEvent *event)
{
    if (AcceptsDrop(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TExplorerTree::dropEvent(QDropEvent *event)
{
    if (!AcceptsDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (Drop)
        Drop(ObjectAt(event->position().toPoint()));
}
