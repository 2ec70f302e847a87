#include "ui/mainwindow.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/exploreobject.h"
#include "framework/property.h"
#include "framework/userinterface.h"
#include "shell/session.h"
#include "ui/errorhandler.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kObjectRole = Qt::UserRole + 1;

TExploreObject *ObjectOf(const QTreeWidgetItem *item)
{
    return item ? reinterpret_cast<TExploreObject *>(item->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem *ItemOf(const TExploreObject *object)
{
    return object ? static_cast<QTreeWidgetItem *>(object->TreeNode()) : nullptr;
}

// A node shows its name; pending edits show in its font: italic while modified, bold and
// italic while new, struck out while deleted.
void ShowNode(QTreeWidgetItem *item, const TExploreObject *object)
{
    item->setText(0, object->Name());
    QFont font = item->font(0);
    const int state = object->EditState();
    font.setItalic(state == ZaVEdit::Modified || state == ZaVEdit::New);
    font.setBold(state == ZaVEdit::New);
    font.setStrikeOut(state == ZaVEdit::Deleted);
    item->setFont(0, font);
}

// Forgets the links between the items of a subtree and their (living) objects.
void DetachSubtree(QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        DetachSubtree(item->child(i));
    if (TExploreObject *object = ObjectOf(item)) {
        object->SetTreeNode(nullptr);
        object->SetOnChange({});
    }
}

}  // namespace

TDbExplorerForm::TDbExplorerForm(const QStringList &switches, QWidget *parent) : QMainWindow(parent)
{
    for (const QString &arg : switches) {
        if (!arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QLatin1Char('/')))
            continue;
        if (arg.mid(1).compare(QStringLiteral("EnableEdits"), Qt::CaseInsensitive) == 0)
            m_editsEnabled = true;
    }
    setWindowTitle(QStringLiteral("MYR Administrator"));
    resize(900, 600);

    auto *splitter = new QSplitter(this);
    auto *treePanel = new QWidget(splitter);
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    m_treeInfo = new QLabel(treePanel);
    treeLayout->addWidget(m_treeInfo);
    m_trees = new QTabWidget(treePanel);
    m_trees->setObjectName(QStringLiteral("Trees"));
    treeLayout->addWidget(m_trees);

    auto *infoPanel = new QWidget(splitter);
    auto *infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setContentsMargins(2, 2, 2, 2);
    m_pageTitle = new QLabel(infoPanel);
    infoLayout->addWidget(m_pageTitle);
    auto *pages = new QTabWidget(infoPanel);
    pages->setObjectName(QStringLiteral("InfoPages"));
    m_definition = new QTableWidget(0, 2, pages);
    m_definition->setObjectName(QStringLiteral("PropList"));
    m_definition->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    m_definition->horizontalHeader()->setStretchLastSection(true);
    m_definition->verticalHeader()->hide();
    m_definition->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_definition->setSelectionMode(QAbstractItemView::SingleSelection);
    m_definition->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                  | QAbstractItemView::AnyKeyPressed);
    pages->addTab(m_definition, QStringLiteral("Definition"));
    infoLayout->addWidget(pages);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({300, 600});
    setCentralWidget(splitter);
    statusBar()->showMessage(QString());

    connect(m_definition, &QTableWidget::itemChanged, this, &TDbExplorerForm::PropertyEdited);
    connect(m_definition, &QTableWidget::currentCellChanged, this, [this](int row) {
        QString text;
        Guarded([&] {
            if (m_shown && row >= 0 && row < m_shown->Properties()->Count())
                text = m_shown->Properties()->Property(row)->GetDescription();
        });
        statusBar()->showMessage(text);
    });
    connect(m_trees, &QTabWidget::currentChanged, this, [this] {
        if (QTreeWidget *tree = CurrentTree(); tree && tree->topLevelItemCount() > 0) {
            TExploreObject *top = ObjectOf(tree->topLevelItem(0));
            Guarded([&] { m_treeInfo->setText(top ? top->GetStatusText() : QString()); });
        }
        RefreshPages();
    });
    BuildMenus();
}

TDbExplorerForm::~TDbExplorerForm()
{
    ClearTrees();
}

bool TDbExplorerForm::Guarded(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

void TDbExplorerForm::BuildMenus()
{
    auto add = [this](QMenu *menu, const QString &caption, const QKeySequence &key, const QString &hint,
                      auto slot) {
        auto *action = menu->addAction(caption);
        if (!key.isEmpty())
            action->setShortcut(key);
        action->setStatusTip(hint);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu *object = menuBar()->addMenu(QStringLiteral("&Object"));
    m_open = add(object, QStringLiteral("&Open"), {}, QStringLiteral("Open the selected object"),
                 [this] { RunOnActive([](TExploreObject *o) { o->SetOpen(true); }); });
    m_close = add(object, QStringLiteral("&Close"), {}, QStringLiteral("Close the selected object"),
                  [this] { RunOnActive([](TExploreObject *o) { o->SetOpen(false); }); });
    m_new = add(object, QStringLiteral("&New..."), QKeySequence(QStringLiteral("Ctrl+N")),
                QStringLiteral("Create a new object of the selected type"), [this] { NewObject(); });
    m_delete = add(object, QStringLiteral("&Delete"), QKeySequence(QStringLiteral("Ctrl+D")),
                   QStringLiteral("Delete the selected object"), [this] { DeleteObject(); });
    m_rename = add(object, QStringLiteral("Rena&me"), QKeySequence(QStringLiteral("Ctrl+M")),
                   QStringLiteral("Rename the selected object"), [this] { RenameObject(); });
    m_apply = add(object, QStringLiteral("&Apply"), QKeySequence(QStringLiteral("Ctrl+A")),
                  QStringLiteral("Apply current changes to the selected objects"), [this] {
                      TExploreObject *o = ActiveObject();
                      if (o && Confirm(QStringLiteral("Save all edits to %1?").arg(o->Name())))
                          RunOnActive([](TExploreObject *x) { x->Apply(); });
                  });
    m_cancel = add(object, QStringLiteral("Cance&l"), QKeySequence(QStringLiteral("Alt+Backspace")),
                   QStringLiteral("Cancel pending changes to the selected objects"), [this] {
                       TExploreObject *o = ActiveObject();
                       if (o && Confirm(QStringLiteral("Cancel all edits to %1?").arg(o->Name())))
                           RunOnActive([](TExploreObject *x) { x->Cancel(); });
                   });
    object->addSeparator();
    add(object, QStringLiteral("E&xit"), {}, QStringLiteral("Close the Explorer"), [this] { close(); });
    connect(object, &QMenu::aboutToShow, this, [this] {
        if (TExploreObject *o = ActiveObject(); o && !o->NeedsOpen())
            Guarded([o] { o->EnsureLoaded(); });
        UpdateCommands();
    });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    m_refresh = add(view, QStringLiteral("&Refresh"), QKeySequence(QStringLiteral("Ctrl+R")), {},
                    [this] { RunOnActive([](TExploreObject *o) { o->Refresh(); }); });
    QMenu *options = menuBar()->addMenu(QStringLiteral("O&ptions"));
    m_confirm = add(options, QStringLiteral("Show &Confirmations"), {}, {}, [this](bool on) { m_confirmations = on; });
    m_confirm->setCheckable(true);
    m_confirm->setChecked(true);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("&Contents"), {}, {}, [] { CurrentUI().Help(0); });
    add(help, QStringLiteral("&About..."), {}, {}, [] { CurrentUI().About(); });

    QToolBar *bar = addToolBar(QStringLiteral("SpeedBar"));
    bar->setObjectName(QStringLiteral("SpeedBar"));
    bar->addAction(m_open);
    bar->addAction(m_close);
    bar->addAction(m_delete);
    bar->addAction(m_cancel);
    bar->addAction(m_apply);
    bar->addAction(m_refresh);
    UpdateCommands();
}

void TDbExplorerForm::SetZaVRoot(TZaVForm *root)
{
    if (m_root == root)
        return;
    ClearTrees();
    m_root = root;
    if (m_root) {
        m_root->SetEditsEnabled(m_editsEnabled);
        BuildTrees();
    }
}

void TDbExplorerForm::BuildTrees()
{
    Guarded([this] {
        TExploreList *tops = m_root->Children();
        for (int i = 0; i < tops->Count(); ++i) {
            TExploreObject *top = tops->Item(i);
            auto *tree = new QTreeWidget(m_trees);
            tree->setHeaderHidden(true);
            tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
            m_trees->addTab(tree, top->Name());
            QTreeWidgetItem *item = AddNode(nullptr, tree, top);
            connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *it) { FillChildren(it); });
            connect(tree, &QTreeWidget::currentItemChanged, this, [this] { RefreshPages(); });
            connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *it) {
                TExploreObject *o = ObjectOf(it);
                if (!o || it->text(0) == o->Name() || m_fillingPages)
                    return;
                QString name = it->text(0);
                Guarded([&] {
                    o->ValidateName(name);
                    o->Rename(name);
                });
                if (ItemOf(o) == it)
                    UpdateItem(o);
            });
            tree->setCurrentItem(item);
            item->setExpanded(true);
        }
        if (m_trees->count() > 0)
            emit m_trees->currentChanged(0);
    });
    RefreshPages();
}

void TDbExplorerForm::ClearTrees()
{
    m_shown = nullptr;
    while (m_trees && m_trees->count() > 0) {
        auto *tree = static_cast<QTreeWidget *>(m_trees->widget(0));
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            DetachSubtree(tree->topLevelItem(i));
        m_trees->removeTab(0);
        delete tree;
    }
}

QTreeWidgetItem *TDbExplorerForm::AddNode(QTreeWidgetItem *parentItem, QTreeWidget *tree, TExploreObject *object, int index)
{
    auto *item = new QTreeWidgetItem;
    item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    ShowNode(item, object);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (parentItem) {
        if (index < 0 || index > parentItem->childCount())
            parentItem->addChild(item);
        else
            parentItem->insertChild(index, item);
    } else {
        tree->addTopLevelItem(item);
    }
    object->SetTreeNode(item);
    Watch(object);
    return item;
}

void TDbExplorerForm::Watch(TExploreObject *object)
{
    object->SetOnChange([this](TExploreObject *sender, int kind, const TChangeArg &arg) {
        NodeChanged(sender, kind, arg);
    });
}

void TDbExplorerForm::RemoveNode(TExploreObject *object)
{
    QTreeWidgetItem *item = ItemOf(object);
    if (!item)
        return;
    if (m_shown && (m_shown == object)) {
        m_shown = nullptr;
        m_definition->setRowCount(0);
    }
    DetachSubtree(item);
    delete item;
}

void TDbExplorerForm::FillChildren(QTreeWidgetItem *item)
{
    TExploreObject *object = ObjectOf(item);
    if (!object || item->data(0, Qt::UserRole + 2).toBool())
        return;
    Guarded([&] {
        TWaitCursor wait;
        if (object->NeedsOpen())
            object->Open();
        if (!ItemOf(object))
            return;
        item->setData(0, Qt::UserRole + 2, true);
        TExploreList *children = object->Children();
        const int count = children->Count();
        for (int i = 0; i < count; ++i) {
            TExploreObject *child = children->Item(i);
            if (!ItemOf(child))
                AddNode(item, nullptr, child);
        }
    });
    if (ItemOf(object) == item && item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TDbExplorerForm::NodeChanged(TExploreObject *sender, int kind, const TChangeArg &arg)
{
    QTreeWidgetItem *item = ItemOf(sender);
    if (!item)
        return;
    switch (kind) {
    case ZaVNotify::Destroyed:
        RemoveNode(sender);
        return;
    case ZaVNotify::ChildAdded:
        if (!item->data(0, Qt::UserRole + 2).toBool())
            break;  // not shown yet: the children appear when the node is expanded
        if (arg.Object) {
            if (!ItemOf(arg.Object))
                AddNode(item, nullptr, arg.Object, sender->Children()->IndexOf(arg.Object));
        } else {
            item->setData(0, Qt::UserRole + 2, false);
            FillChildren(item);
        }
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        break;
    case ZaVNotify::ChildRemoved:
        if (arg.Object) {
            RemoveNode(arg.Object);
        } else {
            while (item->childCount() > 0) {
                QTreeWidgetItem *child = item->child(0);
                if (TExploreObject *o = ObjectOf(child); o && m_shown == o)
                    m_shown = nullptr;
                DetachSubtree(child);
                delete child;
            }
            item->setData(0, Qt::UserRole + 2, false);
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        break;
    case ZaVNotify::ChildMoved:
        if (QTreeWidgetItem *child = ItemOf(arg.Object)) {
            const bool current = child->treeWidget() && child->treeWidget()->currentItem() == child;
            item->removeChild(child);
            item->insertChild(sender->Children()->IndexOf(arg.Object), child);
            if (current)
                child->treeWidget()->setCurrentItem(child);
        }
        break;
    case ZaVNotify::NameChanged:
    case ZaVNotify::EditStateChanged:
        UpdateItem(sender);
        break;
    case ZaVNotify::ShowMe:
        if (item->treeWidget()) {
            m_trees->setCurrentWidget(item->treeWidget());
            item->treeWidget()->setCurrentItem(item);
        }
        break;
    default:
        break;
    }
    if (sender == m_shown && (kind == ZaVNotify::PropertiesChanged || kind == ZaVNotify::EditStateChanged
                              || kind == ZaVNotify::NameChanged))
        RefreshPages();
    if (sender == ActiveObject() && (kind == ZaVNotify::OperationsChanged || kind == ZaVNotify::OpenStateChanged))
        UpdateCommands();
}

void TDbExplorerForm::UpdateItem(TExploreObject *object)
{
    if (QTreeWidgetItem *item = ItemOf(object)) {
        const bool filling = m_fillingPages;
        m_fillingPages = true;
        ShowNode(item, object);
        m_fillingPages = filling;
    }
}

QTreeWidget *TDbExplorerForm::CurrentTree() const
{
    return m_trees ? qobject_cast<QTreeWidget *>(m_trees->currentWidget()) : nullptr;
}

TExploreObject *TDbExplorerForm::ActiveObject() const
{
    QTreeWidget *tree = CurrentTree();
    return tree ? ObjectOf(tree->currentItem()) : nullptr;
}

void TDbExplorerForm::SetActiveObject(TExploreObject *object)
{
    if (QTreeWidgetItem *item = ItemOf(object)) {
        m_trees->setCurrentWidget(item->treeWidget());
        item->treeWidget()->setCurrentItem(item);
    } else if (QTreeWidget *tree = CurrentTree()) {
        tree->setCurrentItem(nullptr);
    }
}

void TDbExplorerForm::UpdateCommands()
{
    TExploreObject *o = ActiveObject();
    const TOperationSet ops = o ? o->EnabledOps() : 0;
    const bool open = o && o->IsOpen();
    m_open->setEnabled((ops & ZaVOp::OpenClose) && !open);
    m_close->setEnabled((ops & ZaVOp::OpenClose) && open);
    m_new->setEnabled(ops & ZaVOp::New);
    m_delete->setEnabled(ops & ZaVOp::Delete);
    m_rename->setEnabled(ops & ZaVOp::Rename);
    m_apply->setEnabled(ops & ZaVOp::Apply);
    m_cancel->setEnabled(ops & ZaVOp::Cancel);
    m_refresh->setEnabled(ops & ZaVOp::Refresh);
}

void TDbExplorerForm::RefreshPages()
{
    // A notification that arrives while the page is being filled (loading a property's editor
    // announces itself) asks for another fill once this one is done.
    if (m_updateDepth > 0 || m_fillingPages) {
        m_refreshPending = true;
        return;
    }
    m_refreshPending = false;
    TExploreObject *o = ActiveObject();
    m_shown = o;
    m_fillingPages = true;
    m_definition->setRowCount(0);
    m_pageTitle->setText(o ? o->Name() : QString());
    if (o) {
        Guarded([&] {
            TEProperties *props = o->Properties();
            const int count = props->Count();
            const bool editable = o->EnabledOps() & ZaVOp::Edit;
            m_definition->setRowCount(count);
            for (int i = 0; i < count; ++i) {
                TEProperty *p = props->Property(i);
                auto *name = new QTableWidgetItem(p->GetDisplayName());
                name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                auto *value = new QTableWidgetItem(p->GetText(0));
                const bool rowEditable = editable && HasPA(p->GetEffectiveAttributes(), paEditable);
                value->setFlags(rowEditable ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable)
                                            : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
                if (p->PendingState() != 0) {
                    QFont f = value->font();
                    f.setBold(true);
                    value->setFont(f);
                }
                m_definition->setItem(i, 0, name);
                m_definition->setItem(i, 1, value);
                if (!rowEditable)
                    continue;
                QStringList values;
                p->GetValues([&values](const QString &text) { values << text; });
                if (values.isEmpty())
                    continue;
                auto *combo = new QComboBox(m_definition);
                combo->setEditable(true);
                combo->addItems(values);
                combo->setCurrentText(p->GetText(0));
                connect(combo, &QComboBox::textActivated, this, [this, i](const QString &text) {
                    if (QTableWidgetItem *cell = m_definition->item(i, 1); cell && cell->text() != text)
                        cell->setText(text);
                });
                m_definition->setCellWidget(i, 1, combo);
            }
            statusBar()->showMessage(o->GetStatusText());
        });
    }
    m_fillingPages = false;
    UpdateCommands();
    // One more fill settles it: the editors it looked up are attached by now.
    if (m_refreshPending && !m_refilling) {
        m_refilling = true;
        RefreshPages();
        m_refilling = false;
    }
    m_refreshPending = false;
}

void TDbExplorerForm::PropertyEdited(QTableWidgetItem *item)
{
    if (m_fillingPages || !m_shown || item->column() != 1)
        return;
    TExploreObject *o = m_shown;
    const int row = item->row();
    Guarded([&] {
        TEProperty *p = o->Properties()->Property(row);
        o->SetPropertyText(p->Name(), item->text());
    });
    RefreshPages();
}

void TDbExplorerForm::RunOnActive(const std::function<void(TExploreObject *)> &command)
{
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    ++m_updateDepth;
    Guarded([&] {
        TWaitCursor wait;
        command(o);
    });
    --m_updateDepth;
    RefreshPages();
}

bool TDbExplorerForm::Confirm(const QString &text)
{
    if (!m_confirmations)
        return true;
    return ShowMessage(QStringLiteral("Confirm"), text, TMsgButton::Ok | TMsgButton::Cancel,
                       TMsgIcon::Confirmation) == TMsgButton::Ok;
}

void TDbExplorerForm::NewObject()
{
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    QVariant argument;
    if (o->InheritsFrom(ClassOf<TDatabases>()) || o->InheritsFrom(ClassOf<TDb>())) {
        QStringList drivers;
        if (!Guarded([&] { drivers = Session().GetDriverNames(); }))
            return;
        std::optional<QString> driver = CurrentUI().NewAlias(TNewAliasRequest{drivers, 2030});
        if (!driver)
            return;
        argument = *driver;
    }
    TExploreObject *child = nullptr;
    ++m_updateDepth;
    Guarded([&] {
        child = o->CreateChild(argument);
        if (child && (child->EnabledOps() & ZaVOp::Rename)) {
            const QString name = child->MakeName(child->Name(), true);
            child->Rename(name);
        }
        if (child && child->BusyMode() == ZaVBusy::Editing)
            child->EndEdit();
    });
    --m_updateDepth;
    if (child && ItemOf(child)) {
        SetActiveObject(child);
        if (child->EnabledOps() & ZaVOp::Rename)
            CurrentTree()->editItem(ItemOf(child), 0);
    }
    RefreshPages();
}

void TDbExplorerForm::RenameObject()
{
    TExploreObject *o = ActiveObject();
    if (!o || !(o->EnabledOps() & ZaVOp::Rename)) {
        CurrentUI().Beep();
        return;
    }
    CurrentTree()->editItem(ItemOf(o), 0);
}

void TDbExplorerForm::DeleteObject()
{
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    const bool ask = o->EditState() == ZaVEdit::Unchanged && o->InheritsFrom(ClassOf<TDb>())
                     && !(o->EnabledOps() & ZaVOp::Apply);
    if (ask && !Confirm(QStringLiteral("Delete %1?").arg(o->Name())))
        return;
    RunOnActive([](TExploreObject *x) { x->Delete(); });
}

bool TDbExplorerForm::SaveAllOnClose()
{
    if (!m_root || m_root->EditState() == ZaVEdit::Unchanged)
        return true;
    const TMsgButton answer = ShowMessage(QStringLiteral("Confirm"),
                                          QStringLiteral("Save all edits to %1?").arg(windowTitle()),
                                          TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel, TMsgIcon::Warning);
    if (answer == TMsgButton::Cancel)
        return false;
    TWaitCursor wait;
    return Guarded([&] {
        if (answer == TMsgButton::Yes)
            m_root->Apply();
        else
            m_root->Cancel();
    });
}

void TDbExplorerForm::closeEvent(QCloseEvent *event)
{
    if (QTreeWidget *tree = CurrentTree())
        tree->setCurrentItem(nullptr);
    if (!SaveAllOnClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
