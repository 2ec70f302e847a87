/*
 * An item model that mirrors a tree of explore objects, and the tree view that shows it. Each
 * shown object is a TTreeRow in the TTreeNode of its parent; a row gets its own node once its
 * children are loaded or a child must be added, and m_nodes maps each object to its node. An
 * index's internal pointer is the node that holds the row, not the row's own node, so parent()
 * climbs through that node's Parent and Row. The model observes every object it builds a row for,
 * hands each notification first to m_listener and then applies it to the rows; Detach stops the
 * observing when a row leaves.
 */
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

// Used both as the drag payload's format and as the only format a drop accepts.
const QString TExplorerModel::kMimeType = QStringLiteral("application/x-myr-explore-node");

namespace {

// The loaded children as they stand, without loading them.
std::optional<TExploreMembers> LoadedChildren(const TExploreObject *object)
{
    // nullopt when the list is not made or not loaded; a loaded empty list gives an empty set,
    // which the marker logic tells apart.
    const TExploreList *children = object->MadeChildren();
    if (!children || !children->Loaded())
        return std::nullopt;
    return children->Items();
}

}  // namespace

TExplorerModel::TExplorerModel(TExploreObject *top, TExploreObserver *listener, QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<TTreeNode>()), m_listener(listener)
{
    if (top) {
        // The top is the only row of the hidden root; its node is made at once so children can be
        // added under it before any are loaded.
        m_root->Rows.push_back(BuildRow(m_root.get(), top));
        NodeOf({m_root.get(), 0});
    }
}

TExplorerModel::~TExplorerModel()
{
    // Objects stop reporting to this model before it goes.
    for (TTreeRow &row : m_root->Rows)
        Detach(row);
}

TExploreObject *TExplorerModel::Top() const
{
    return m_root->Rows.empty() ? nullptr : m_root->Rows.front().Object;
}

TTreeNode *TExplorerModel::TopNode() const
{
    return m_root->Rows.empty() ? nullptr : m_root->Rows.front().Node.get();
}

TExploreObject *TExplorerModel::ObjectOf(const QModelIndex &index)
{
    if (!index.isValid())
        return nullptr;
    // The pointer is the node holding the row; a row past its end gives null.
    const auto *node = static_cast<const TTreeNode *>(index.internalPointer());
    return size_t(index.row()) < node->Rows.size() ? node->Rows[size_t(index.row())].Object
                                                   : nullptr;
}

int TExplorerModel::FindRow(const TTreeNode *node, const TExploreObject *object)
{
    // Outward from where the last search ended: the rows asked for one after another are
    // usually neighbours.
    const auto size = qsizetype(node->Rows.size());
    // E.g. five rows and hint 2 check 2, 1, 3, 0, 4 and then stop, each row once; an empty node
    // finds nothing.
    const qsizetype hint = std::min(qsizetype(node->Hint), size - 1);
    for (qsizetype step = 0; step <= size; ++step) {
        const qsizetype up = hint + step, down = hint - step - 1;
        if (up >= size && down < 0)
            break;
        for (const qsizetype at : {up, down}) {
            if (at >= 0 && at < size && node->Rows[size_t(at)].Object == object) {
                // Remembered even through a const node, so the next search starts here.
                node->Hint = size_t(at);
                return int(at);
            }
        }
    }
    return -1;
}

TExplorerModel::TPlace TExplorerModel::Find(const TExploreObject *object) const
{
    if (!object)
        return {};
    TTreeNode *node = nullptr;
    // The top sits in the root; any other object is reached through its parent's node, and one
    // without a parent is not found.
    if (object == Top())
        node = m_root.get();
    else if (object->Parent())
        node = ShownNode(object->Parent());
    const int row = node ? FindRow(node, object) : -1;
    return row < 0 ? TPlace{} : TPlace{node, row};
}

TTreeNode *TExplorerModel::NodeOf(const TPlace &place)
{
    if (!place.Node)
        return nullptr;
    TTreeRow &row = place.Entry();
    // Made on demand; Parent and Row let IndexOf(node) find the row's index later.
    if (!row.Node) {
        row.Node = std::make_unique<TTreeNode>();
        row.Node->Object = row.Object;
        row.Node->Parent = place.Node;
        row.Node->Row = place.Row;
        m_nodes.insert(row.Object, row.Node.get());
    }
    return row.Node.get();
}

QModelIndex TExplorerModel::IndexOf(const TPlace &place) const
{
    return place.Node ? createIndex(place.Row, 0, place.Node) : QModelIndex();
}

QModelIndex TExplorerModel::IndexOf(const TTreeNode *node) const
{
    // The root has no Parent and stands for the invalid index.
    return node && node->Parent ? createIndex(node->Row, 0, node->Parent) : QModelIndex();
}

QModelIndex TExplorerModel::IndexOf(const TExploreObject *object) const
{
    return IndexOf(Find(object));
}

TTreeRow TExplorerModel::BuildRow(TTreeNode *parent, TExploreObject *object)
{
    // The object reports to this model from now on; a node is built only for a non-empty loaded
    // list, recursively through FillNode.
    TTreeRow row{object, nullptr, {}};
    object->SetObserver(this);
    const std::optional<TExploreMembers> children = LoadedChildren(object);
    if (children && !children->isEmpty()) {
        row.Node = std::make_unique<TTreeNode>();
        row.Node->Object = object;
        row.Node->Parent = parent;
        m_nodes.insert(object, row.Node.get());
        FillNode(row.Node.get());
    }
    return row;
}

void TExplorerModel::FillNode(TTreeNode *node)
{
    const std::optional<TExploreMembers> children = LoadedChildren(node->Object);
    if (!children)
        return;
    node->Rows.reserve(size_t(children->size()));
    for (TExploreObject *child : *children) {
        node->Rows.push_back(BuildRow(node, child));
        if (TTreeNode *below = node->Rows.back().Node.get())
            below->Row = int(node->Rows.size()) - 1;
    }
}

void TExplorerModel::Detach(TTreeRow &row)
{
    if (row.Node) {
        // Bottom-up, last row first: each object's observer is reset and its node's entry leaves
        // m_nodes before the node goes.
        for (auto it = row.Node->Rows.rbegin(); it != row.Node->Rows.rend(); ++it)
            Detach(*it);
        row.Node->Rows.clear();
        m_nodes.remove(row.Object);
    }
    if (row.Object)
        row.Object->SetObserver(nullptr);
}

void TExplorerModel::Renumber(TTreeNode *node, size_t from)
{
    // Keeps each child node's Row equal to its position after an insert or erase; rows before from
    // are unchanged.
    for (size_t i = from; i < node->Rows.size(); ++i) {
        if (TTreeNode *below = node->Rows[i].Node.get())
            below->Row = int(i);
    }
}

void TExplorerModel::AddRow(TTreeNode *node, TExploreObject *object)
{
    // An object already shown is not added twice.
    if (FindRow(node, object) >= 0)
        return;
    // The object's place among its siblings that already have rows.
    size_t row = node->Rows.size();
    if (const TExploreList *list = node->Object->Children()) {
        const int place = list->IndexOf(object);
        row = 0;
        // Counts the shown rows whose objects precede the object in the list. E.g. list A, B, C, D
        // with rows A, D: adding C matches A, not B, so it goes in at 1, between A and D. Without
        // a list it is appended.
        for (int i = 0; i < place && row < node->Rows.size(); ++i) {
            if (node->Rows[row].Object == list->Items().at(i))
                ++row;
        }
    }
    beginInsertRows(IndexOf(node), int(row), int(row));
    node->Rows.insert(node->Rows.begin() + qsizetype(row), BuildRow(node, object));
    Renumber(node, row);
    endInsertRows();
}

void TExplorerModel::AddChildRows(TTreeNode *node)
{
    const std::optional<TExploreMembers> children = LoadedChildren(node->Object);
    if (!children || children->isEmpty())
        return;
    if (node->Rows.empty()) {
        // The common case, a whole list arriving: one insertion for all of them.
        beginInsertRows(IndexOf(node), 0, int(children->size()) - 1);
        FillNode(node);
        endInsertRows();
        return;
    }
    // AddRow skips children already shown.
    for (TExploreObject *child : *children)
        AddRow(node, child);
}

void TExplorerModel::PlaceRow(const TPlace &place)
{
    TTreeNode *node = place.Node;
    if (!node || !node->Object)
        return;
    TExploreObject *object = place.Entry().Object;
    const TExploreList *list = node->Object->Children();
    const int listed = list ? list->IndexOf(object) : -1;
    if (listed < 0)
        return;
    // The target row: the number of the other rows whose objects come before the object in the
    // list (the rows follow the list's order, the moving row aside).
    const int from = place.Row;
    int target = 0;
    // target + (target >= from) skips the moving row. E.g. rows A, C, B for list A, B, C, moving C
    // from 1: A gives 1, then row 2 is B, which gives 2.
    for (int i = 0; i < listed && size_t(target + (target >= from)) < node->Rows.size(); ++i) {
        if (node->Rows[size_t(target + (target >= from))].Object == list->Items().at(i))
            ++target;
    }
    if (target == from)
        return;
    const QModelIndex parentIndex = IndexOf(node);
    // Moving down, Qt counts the destination before the row leaves, hence target + 1; a move it
    // refuses changes nothing.
    if (!beginMoveRows(parentIndex, from, from, parentIndex, target > from ? target + 1 : target))
        return;
    TTreeRow moving = std::move(node->Rows[size_t(from)]);
    node->Rows.erase(node->Rows.begin() + from);
    node->Rows.insert(node->Rows.begin() + target, std::move(moving));
    // Only rows from the lower of the two places have shifted.
    Renumber(node, size_t(std::min(from, target)));
    endMoveRows();
}

void TExplorerModel::RemoveRow(const TPlace &place)
{
    if (!place.Node)
        return;
    TTreeNode *node = place.Node;
    beginRemoveRows(IndexOf(node), place.Row, place.Row);
    // Taken out before the erase, detached before endRemoveRows, and freed as this function
    // returns.
    TTreeRow gone = std::move(place.Entry());
    node->Rows.erase(node->Rows.begin() + place.Row);
    Renumber(node, size_t(place.Row));
    Detach(gone);
    endRemoveRows();
}

void TExplorerModel::RemoveChildRows(TTreeNode *node)
{
    if (!node || node->Rows.empty())
        return;
    beginRemoveRows(IndexOf(node), 0, int(node->Rows.size()) - 1);
    // The moved-from vector is cleared so the node holds no rows in an unspecified state.
    std::vector<TTreeRow> rows = std::move(node->Rows);
    node->Rows.clear();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        Detach(*it);
    endRemoveRows();
}

void TExplorerModel::UpdateRow(const TPlace &place)
{
    const QModelIndex index = IndexOf(place);
    if (index.isValid())
        emit dataChanged(index, index);
}

void TExplorerModel::UpdateObject(const TExploreObject *object)
{
    UpdateRow(Find(object));
}

void TExplorerModel::UpdateChildMarker(const TPlace &place)
{
    // The view asks hasChildren again when the row changes; an empty loaded list hides the marker.
    // Only an answer that changed is worth that: a layout change lays out every row again.
    UpdateRow(place);
    if (!place.Node)
        return;
    const TTreeRow &row = place.Entry();
    // Marker is the last answer hasChildren gave; only a row without shown children and with an
    // answer is checked.
    if ((!row.Node || row.Node->Rows.empty()) && row.Marker) {
        const QModelIndex index = IndexOf(place);
        // hasChildren also stores the new answer in Marker.
        if (*row.Marker != hasChildren(index)) {
            emit layoutAboutToBeChanged({index});
            emit layoutChanged({index});
        }
    }
}

// ---- the changes the objects tell

template<typename Tell, typename Apply>
void TExplorerModel::Follow(TExploreObject *sender, Tell tell, Apply apply)
{
    // An object not shown is ignored, and the listener is told nothing about it.
    if (!Find(sender).Node)
        return;
    if (m_listener)
        tell(*m_listener);
    // Looked up again: the listener may have run work that changed the tree.
    if (const TPlace place = Find(sender); place.Node)
        apply(place);
}

void TExplorerModel::OperationsChanged(TExploreObject *sender, TOperationSet previous)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.OperationsChanged(sender, previous); },
        [this](const TPlace &place) { UpdateRow(place); });
}

void TExplorerModel::PropertiesChanged(TExploreObject *sender, TPropertiesChange change)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.PropertiesChanged(sender, change); },
        [](const TPlace &) {});
}

void TExplorerModel::OpeningOrClosing(TExploreObject *sender, bool open)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.OpeningOrClosing(sender, open); },
        [](const TPlace &) {});
}

void TExplorerModel::OpenStateChanged(TExploreObject *sender, bool open)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.OpenStateChanged(sender, open); },
        [this](const TPlace &place) { UpdateRow(place); });
}

void TExplorerModel::EditStateChanged(TExploreObject *sender, TEditState state)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.EditStateChanged(sender, state); },
        [this](const TPlace &place) { UpdateChildMarker(place); });
}

void TExplorerModel::CheckStateChanged(TExploreObject *sender, TCheckLevel level)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.CheckStateChanged(sender, level); },
        [this](const TPlace &place) { UpdateRow(place); });
}

void TExplorerModel::ChildAdded(TExploreObject *sender, TExploreObject *child)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildAdded(sender, child); },
        [&](const TPlace &place) { AddRow(NodeOf(place), child); });
}

void TExplorerModel::ChildrenLoaded(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildrenLoaded(sender); },
        [this](const TPlace &place) {
            // The marker first, so a loaded empty list hides it even when no rows follow.
            UpdateChildMarker(place);
            AddChildRows(NodeOf(place));
        });
}

void TExplorerModel::ChildRemoved(TExploreObject *sender, TExploreObject *child)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildRemoved(sender, child); },
        [&](const TPlace &) {
            // A sender without a node shows no child rows, so there is nothing to remove.
            if (TTreeNode *node = ShownNode(sender); node) {
                if (const int row = FindRow(node, child); row >= 0)
                    RemoveRow({node, row});
            }
        });
}

void TExplorerModel::ChildrenCleared(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildrenCleared(sender); },
        [this](const TPlace &place) {
            // Sent while the child rows still exist.
            emit childrenDropped(IndexOf(place));
            RemoveChildRows(place.Entry().Node.get());
            UpdateChildMarker(place);
        });
}

void TExplorerModel::NameChanged(TExploreObject *sender, const QString &name)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.NameChanged(sender, name); },
        [this](const TPlace &place) {
            UpdateRow(place);
            // A new name can change the object's place in its parent's list; the row follows it
            // there.
            PlaceRow(place);
        });
}

void TExplorerModel::ChildMoved(TExploreObject *sender, TExploreObject *child)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ChildMoved(sender, child); },
        [&](const TPlace &) {
            if (TTreeNode *node = ShownNode(sender); node) {
                if (const int row = FindRow(node, child); row >= 0)
                    PlaceRow({node, row});
            }
        });
}

void TExplorerModel::ShowMe(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.ShowMe(sender); },
        [this](const TPlace &place) { emit showRequested(IndexOf(place)); });
}

void TExplorerModel::Destroyed(TExploreObject *sender)
{
    Follow(
        sender, [&](TExploreObserver &l) { l.Destroyed(sender); },
        [this](const TPlace &place) {
            // Any row but the top just leaves; the top takes the whole tree with it in a reset.
            if (place.Node != m_root.get()) {
                RemoveRow(place);
                return;
            }
            // The top leaves with its tree.
            beginResetModel();
            for (TTreeRow &row : m_root->Rows)
                Detach(row);
            m_root->Rows.clear();
            endResetModel();
        });
}

// ---- the model interface

QModelIndex TExplorerModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists.
    if (column != 0 || row < 0)
        return {};
    const TTreeNode *node = m_root.get();
    if (parent.isValid()) {
        const auto *holder = static_cast<const TTreeNode *>(parent.internalPointer());
        if (size_t(parent.row()) >= holder->Rows.size())
            return {};
        // The parent row's own node holds the children and becomes their index's pointer.
        node = holder->Rows[size_t(parent.row())].Node.get();
    }
    if (!node || size_t(row) >= node->Rows.size())
        return {};
    return createIndex(row, 0, node);
}

QModelIndex TExplorerModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(static_cast<const TTreeNode *>(child.internalPointer()));
}

int TExplorerModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_root->Rows.size());
    // Only column 0 has children.
    if (parent.column() != 0)
        return 0;
    const auto *holder = static_cast<const TTreeNode *>(parent.internalPointer());
    if (size_t(parent.row()) >= holder->Rows.size())
        return 0;
    const TTreeNode *node = holder->Rows[size_t(parent.row())].Node.get();
    return node ? int(node->Rows.size()) : 0;
}

int TExplorerModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TExplorerModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_root->Rows.empty();
    const auto *holder = static_cast<const TTreeNode *>(parent.internalPointer());
    if (size_t(parent.row()) >= holder->Rows.size())
        return false;
    const TTreeRow &row = holder->Rows[size_t(parent.row())];
    // Shown rows say yes; an unloaded list says yes until loading tells; only a loaded empty list
    // says no.
    const bool shown = row.Node && !row.Node->Rows.empty();
    // Not loaded yet: the marker shows until expanding tells.
    const std::optional<TExploreMembers> children =
        shown ? std::nullopt : LoadedChildren(row.Object);
    row.Marker = shown || !children || !children->isEmpty();
    return *row.Marker;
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
        // Only edit states from Modified up change the font.
        if (object->EditState() >= ZaVEdit::Modified)
            return EditStateFont(object->EditState());
        return {};
    case Qt::AccessibleDescriptionRole:
        return NodeStateText(object);
    case StateImageRole:
        return StateImageIndex(object);
    case OverlayRole:
        // 1 when the object has an overlay, else 0.
        return OverlayIndex(object) >= 0 ? 1 : 0;
    default:
        return {};
    }
}

bool TExplorerModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TExploreObject *object = ObjectOf(index);
    // Renaming needs the m_rename callback; the same name changes nothing and answers false.
    if (!object || role != Qt::EditRole || !m_rename)
        return false;
    const QString text = value.toString();
    if (text == object->Name())
        return false;
    // The model is not changed here; the callback does the rename.
    m_rename(object, text);
    return true;
}

Qt::ItemFlags TExplorerModel::flags(const QModelIndex &index) const
{
    TExploreObject *object = ObjectOf(index);
    // The empty area below the rows still takes drops.
    if (!object)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Editable only while renaming is enabled on the object.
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
    // Only the first index counts.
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
    // Editing starts by the edit key or a click on the selected row.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAnimated(false);
    // A drag hovering over a row never expands it.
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
    // rowCount is read after expand and again at each step, so rows present by then are visited,
    // each expanded by the same rule.
    for (int row = 0; m && row < m->rowCount(index); ++row)
        ExpandLoaded(m->index(row, 0, index));
}

void TExplorerTree::EndEdit(bool cancel)
{
    // Outside an edit there is no editor to end.
    if (state() != QAbstractItemView::EditingState)
        return;
    // The editor is taken to be the focus widget, and only one inside this view's viewport.
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !viewport()->isAncestorOf(editor))
        return;
    if (!cancel)
        commitData(editor);
    // Cancel drops the edit without committing; otherwise the text is committed first.
    closeEditor(editor,
                cancel ? QAbstractItemDelegate::RevertModelCache : QAbstractItemDelegate::NoHint);
}

void TExplorerTree::keyPressEvent(QKeyEvent *event)
{
    // Taken before QTreeView's own handling of the key.
    if (event->key() == Qt::Key_Asterisk && currentIndex().isValid()) {
        ExpandLoaded(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TExplorerTree::startDrag(Qt::DropActions supportedActions)
{
    // The window is told the dragged object before the drag and told again once the base startDrag
    // returns.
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
    // Refused unless there is an object under the cursor and a CanDrop callback that accepts it.
    return target && CanDrop && CanDrop(target);
}

void TExplorerTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Entry checks the format alone; dragMoveEvent checks the target row.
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
    // Every accepted drop is a copy; Drop gets the object under the cursor.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (Drop)
        Drop(ObjectAt(event->position().toPoint()));
}
