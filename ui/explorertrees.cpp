/*
 * Builds the tree panel, a description line above a tab widget holding one TExplorerTree per top
 * object, each with its own TExplorerModel parented to the tree. Add makes the tree and model, and
 * Connect routes model signals, selection changes and drag callbacks into this panel, which sends
 * them on as its own signals or to the window's CanDrop, Drop and Renamed functions. The dragged
 * row is held as a persistent index, which Qt invalidates when that row leaves its model. The
 * listener is read when Add runs, so SetListener has to come first.
 */
#include "ui/explorertrees.h"

#include "framework/exploreobject.h"
#include "ui/errorhandler.h"
#include "ui/explorermodel.h"
#include "ui/infopages.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

TExplorerTrees::TExplorerTrees(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TreePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_info = InfoLine(this, "TreeInfoLine");
    layout->addWidget(m_info);
    m_trees = new QTabWidget(this);
    m_trees->setObjectName(QStringLiteral("Trees"));
    m_trees->setAccessibleName(QStringLiteral("Trees"));
    m_trees->setTabBarAutoHide(true);
    m_trees->setDocumentMode(true);
    layout->addWidget(m_trees);
    // Every tab change updates the focus policies and the description line.
    connect(m_trees, &QTabWidget::currentChanged, this, [this] { NoteCurrentTree(); });
}

TExplorerTree *TExplorerTrees::Current() const
{
    return qobject_cast<TExplorerTree *>(m_trees->currentWidget());
}

TExploreObject *TExplorerTrees::ActiveObject() const
{
    TExplorerTree *tree = Current();
    return tree ? tree->CurrentObject() : nullptr;
}

TExplorerTree *TExplorerTrees::TreeOf(const TExploreObject *object) const
{
    // A null object skips the loop and gives null; otherwise the first tree that shows the object
    // wins.
    for (int i = 0; object && i < m_trees->count(); ++i) {
        auto *tree = qobject_cast<TExplorerTree *>(m_trees->widget(i));
        if (tree && tree->Model() && tree->Model()->Shows(object))
            return tree;
    }
    return nullptr;
}

void TExplorerTrees::SetActiveObject(TExploreObject *object)
{
    TExplorerTree *tree = TreeOf(object);
    // An object no tree shows clears the current tree's selection instead of leaving the old row
    // selected.
    if (!tree) {
        if (TExplorerTree *current = Current()) {
            current->selectionModel()->clearSelection();
            current->setCurrentIndex({});
        }
        return;
    }
    // The tab switches first so that the tree is already Current when its index changes, because
    // the currentChanged connection reports changes only for the current tree.
    m_trees->setCurrentWidget(tree);
    const QModelIndex index = tree->Model()->IndexOf(object);
    tree->setCurrentIndex(index);
    tree->scrollTo(index);
}

void TExplorerTrees::SelectTop(bool expand)
{
    TExplorerTree *tree = Current();
    if (!tree || !tree->Model() || !tree->Model()->TopNode())
        return;
    const QModelIndex first = tree->Model()->IndexOf(tree->Model()->TopNode());
    tree->setCurrentIndex(first);
    if (expand)
        tree->expand(first);
}

QString TExplorerTrees::TopClassName(int index) const
{
    // A negative index means the current tree; an index with no tab gives a null widget and so an
    // empty name.
    auto *tree = qobject_cast<TExplorerTree *>(index < 0 ? m_trees->currentWidget()
                                                         : m_trees->widget(index));
    return tree && tree->Model() && tree->Model()->Top() ? tree->Model()->Top()->ClassName()
                                                         : QString();
}

void TExplorerTrees::SelectTabOf(const QString &className)
{
    for (int i = 0; i < m_trees->count(); ++i) {
        // An empty className never matches and falls through to the first tab.
        if (!className.isEmpty() && TopClassName(i) == className) {
            m_trees->setCurrentIndex(i);
            return;
        }
    }
    m_trees->setCurrentIndex(0);
}

void TExplorerTrees::Add(TExploreObject *top)
{
    auto *tree = new TExplorerTree(m_trees);
    tree->setObjectName(QStringLiteral("Tree_") + top->GetTypeName());
    tree->setAccessibleName(top->Name() + QStringLiteral(" tree"));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The model is a child of the tree, so deleting the tree deletes it; it gets the listener set
    // at this moment.
    auto *model = new TExplorerModel(top, m_listener, tree);
    // Renamed is checked at call time, so the window may set it after trees exist.
    model->SetRenameHandler([this](TExploreObject *object, const QString &text) {
        if (Renamed)
            Renamed(object, text);
    });
    // The model is set before Connect, which uses selectionModel, and the view only creates that
    // in setModel.
    tree->setModel(model);
    m_trees->addTab(tree, top->Name());
    Connect(tree);
    tree->setCurrentIndex(model->IndexOf(model->TopNode()));
}

void TExplorerTrees::Connect(TExplorerTree *tree)
{
    connect(tree->Model(), &TExplorerModel::showRequested, this,
            [this](const QModelIndex &index) { SetActiveObject(TExplorerModel::ObjectOf(index)); });
    // When a node's children all go, its tree collapses that node.
    connect(tree->Model(), &TExplorerModel::childrenDropped, tree, &QTreeView::collapse);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, tree] {
        if (tree == Current())
            emit currentObjectChanged();
    });
    connect(tree, &QTreeView::expanded, this,
            [this, tree](const QModelIndex &index) { emit nodeExpanded(tree, index); });
    connect(tree, &QTreeView::doubleClicked, this, [this, tree] { emit nodeDoubleClicked(tree); });
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &pos) {
        QModelIndex at = tree->indexAt(pos);
        QPoint where = pos;
        // The test catches any point off the current row; the menu then moves 16 pixels in below
        // the current row, or stays at the point when no row is current.
        if (!at.isValid() || at != tree->currentIndex()) {
            // From the keyboard: below the selected node.
            if (tree->currentIndex().isValid())
                where = tree->visualRect(tree->currentIndex()).bottomLeft() + QPoint(16, 0);
        }
        emit contextMenuRequested(tree->viewport()->mapToGlobal(where));
    });
    // The tree gives only the target; the panel adds the dragged object, and without a window rule
    // no drop is allowed.
    tree->CanDrop = [this](TExploreObject *target) {
        return CanDrop && CanDrop(Dragged(), target);
    };
    tree->Drop = [this](TExploreObject *target) {
        if (Drop)
            Drop(Dragged(), target);
    };
    tree->DragStarted = [this, tree](TExploreObject *dragged) {
        // An object this model does not show gives an invalid index, so Dragged then returns no
        // object.
        m_dragged = tree->Model()->IndexOf(dragged);
    };
    tree->DragEnded = [this] { m_dragged = QPersistentModelIndex(); };
}

void TExplorerTrees::Clear()
{
    // The drag is reset before the trees, and with them the models, are deleted.
    m_dragged = QPersistentModelIndex();
    while (m_trees->count() > 0) {
        // removeTab does not delete its widget, so the tree is taken out first and deleted here.
        QWidget *tree = m_trees->widget(0);
        m_trees->removeTab(0);
        delete tree;  // its model unhooks the objects
    }
}

void TExplorerTrees::NoteCurrentTree()
{
    // Only the current tree takes the focus, so focus never goes to a tree on a hidden tab.
    for (int i = 0; i < m_trees->count(); ++i)
        m_trees->widget(i)->setFocusPolicy(i == m_trees->currentIndex() ? Qt::StrongFocus
                                                                        : Qt::NoFocus);
    if (TExplorerTree *tree = Current()) {
        TExploreObject *top = tree->Model() ? tree->Model()->Top() : nullptr;
        QString text;
        // text starts empty, so the line is cleared when there is no top or the guarded call does
        // not assign it.
        Guarded([&] { text = top ? top->GetStatusText() : QString(); });
        m_info->setText(text);
    }
    // This is sent even with no current tree, e.g. after the last tab is removed.
    emit currentObjectChanged();
}

TExploreObject *TExplorerTrees::Dragged() const
{
    return TExplorerModel::ObjectOf(m_dragged);
}
