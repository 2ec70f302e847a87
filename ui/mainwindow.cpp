#include "ui/mainwindow.h"

#include "databases/databases.h"
#include "databases/db.h"
#include "framework/actions.h"
#include "framework/errors.h"
#include "framework/explorelist.h"
#include "framework/exploreobject.h"
#include "framework/property.h"
#include "framework/stringtable.h"
#include "framework/userinterface.h"
#include "shell/session.h"
#include "ui/errorhandler.h"
#include "ui/explorermodel.h"
#include "framework/helpcontexts.h"
#include "ui/nodeimages.h"
#include "ui/propexplbox.h"
#include "ui/windowsettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const char kHelpProperty[] = "helpContext";
const char kActionTag[] = "actionTag";

// The pages, in their fixed order.
enum Page { PageDefinition, PageSummary, PageText, PageData, PageSQL, PageCount };

// The questions of Confirm.
enum class TQuestion { Delete, Rename, Apply, Cancel };

QString Hint(const char *text)
{
    return QString::fromLatin1(text);
}

void SetHelp(QObject *object, int context)
{
    object->setProperty(kHelpProperty, context);
}

int HelpOf(const QObject *object)
{
    return object ? object->property(kHelpProperty).toInt() : 0;
}

// The rows the inspector shows of a property list at a level (2 identity and detail rows, 1
// identity rows only, 0 nearly all): positions in definition order.
QList<int> SelectShownProperties(TEProperties *properties, int level)
{
    QList<int> rows;
    const int count = properties->Count();
    for (int i = 0; i < count; ++i) {
        TEProperty *p = properties->Property(i);
        const int shownAt = p->GetLevel();
        bool take;
        if (shownAt > 0 && level >= shownAt)
            take = true;
        else if (level == 0)
            take = p->ValueType() != 15 && p->ValueType() != 16 && p->ValueType() != 17;
        else
            take = level < 0;
        if (take)
            rows << i;
    }
    return rows;
}

bool InSubtree(const TTreeNode *node, const TTreeNode *subtree)
{
    for (; node; node = node->Parent) {
        if (node == subtree)
            return true;
    }
    return false;
}

}  // namespace

TDbExplorerForm::TDbExplorerForm(const QStringList &switches, QWidget *parent) : QMainWindow(parent)
{
    for (const QString &arg : switches) {
        if (!arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QLatin1Char('/')))
            continue;
        const QString name = arg.mid(1);
        if (name.compare(QStringLiteral("EnableEdits"), Qt::CaseInsensitive) == 0)
            m_editsEnabled = true;
        else if (name.compare(QStringLiteral("ZaV"), Qt::CaseInsensitive) == 0)
            m_zavSwitch = true;
    }
    setObjectName(QStringLiteral("DbExplorerForm"));
    setWindowTitle(QStringLiteral("MYR Administrator"));
    resize(900, 600);

    m_mainSplitter = new QSplitter(this);
    m_mainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    m_mainSplitter->setChildrenCollapsible(false);
    m_treePanel = new QWidget(m_mainSplitter);
    m_treePanel->setObjectName(QStringLiteral("TreePanel"));
    auto *treeLayout = new QVBoxLayout(m_treePanel);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    m_treeInfo = new QLabel(m_treePanel);
    m_treeInfo->setObjectName(QStringLiteral("TreeInfoLine"));
    m_treeInfo->setAccessibleName(QStringLiteral("Tree description"));
    m_treeInfo->setFrameShape(QFrame::StyledPanel);
    m_treeInfo->setContentsMargins(4, 2, 4, 2);
    treeLayout->addWidget(m_treeInfo);
    m_trees = new QTabWidget(m_treePanel);
    m_trees->setObjectName(QStringLiteral("Trees"));
    m_trees->setAccessibleName(QStringLiteral("Trees"));
    m_trees->setTabBarAutoHide(true);
    m_trees->setDocumentMode(true);
    treeLayout->addWidget(m_trees);

    auto *infoPanel = new QWidget(m_mainSplitter);
    infoPanel->setObjectName(QStringLiteral("InfoPanel"));
    auto *infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setContentsMargins(2, 2, 2, 2);
    m_dataInfo = new QLabel(infoPanel);
    m_dataInfo->setObjectName(QStringLiteral("DataInfoLine"));
    m_dataInfo->setAccessibleName(QStringLiteral("Page title"));
    m_dataInfo->setFrameShape(QFrame::StyledPanel);
    m_dataInfo->setContentsMargins(4, 2, 4, 2);
    infoLayout->addWidget(m_dataInfo);
    BuildPages(infoPanel);
    infoLayout->addWidget(m_pages);
    m_mainSplitter->setStretchFactor(0, 0);
    m_mainSplitter->setStretchFactor(1, 1);
    m_treePanel->setMinimumWidth(160);
    m_mainSplitter->setSizes({m_mainSplit, 900 - m_mainSplit});
    setCentralWidget(m_mainSplitter);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setAccessibleName(QStringLiteral("Status"));
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    statusBar()->setSizeGripEnabled(true);

    connect(m_trees, &QTabWidget::currentChanged, this, [this] { TreesChange(); });
    BuildMenus();
}

TDbExplorerForm::~TDbExplorerForm()
{
    m_closing = true;
    if (m_root) {
        if (m_settingsLoaded)
            StoreSettings();
        ClearTrees();
    }
    // Gone before this window's members: its closed signal must not reach them.
    if (m_blobForm) {
        disconnect(m_blobForm, nullptr, this, nullptr);
        delete m_blobForm;
    }
}

void TDbExplorerForm::SetViewingBlobs(bool on)
{
    if (m_closing)
        return;
    m_viewingBlobs = on;
    m_viewBlobs->setChecked(on);
    m_sbViewBlobs->setChecked(on);
    if (!on) {
        // Forgotten at once: it is deleted later, and a new one may be asked for meanwhile.
        if (TBlobForm *form = m_blobForm) {
            m_blobForm = nullptr;
            disconnect(form, nullptr, this, nullptr);
            form->close();
        }
        return;
    }
    if (!m_blobForm) {
        m_blobForm = new TBlobForm(this, SettingsKey());
        connect(m_blobForm, &TBlobForm::closed, this, [this] {
            m_blobForm = nullptr;
            SetViewingBlobs(false);
        });
    }
    m_blobForm->show();
    m_blobForm->raise();
    m_blobForm->activateWindow();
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

// ---------------------------------------------------------------- building

void TDbExplorerForm::BuildPages(QWidget *parent)
{
    m_pages = new QTabWidget(parent);
    m_pages->setObjectName(QStringLiteral("InfoPages"));
    m_pages->setAccessibleName(QStringLiteral("Information pages"));

    m_definition = new TPropExplBox(m_pages);
    m_definition->setObjectName(QStringLiteral("PropList"));
    m_definition->setAccessibleName(QStringLiteral("Properties"));
    m_definition->setFocusPolicy(Qt::StrongFocus);
    connect(m_definition, &TPropExplBox::currentPropertyChanged, this,
            [this](TEProperty *property) {
                if (m_fillingPages || !property)
                    return;
                QString text;
                Guarded([&] { text = property->GetDescription(); });
                SetStatusText(text);
            });

    m_summary = new QListWidget(m_pages);
    m_summary->setObjectName(QStringLiteral("SummaryView"));
    m_summary->setAccessibleName(QStringLiteral("Summary"));
    m_summary->setViewMode(QListView::ListMode);

    auto *text = new QWidget(m_pages);
    auto *textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    m_textSplitter = new QSplitter(Qt::Vertical, text);
    m_definitionMemo = new QPlainTextEdit(m_textSplitter);
    m_definitionMemo->setObjectName(QStringLiteral("DefinitionMemo"));
    m_definitionMemo->setAccessibleName(QStringLiteral("Text"));
    m_editsMemo = new QPlainTextEdit(m_textSplitter);
    m_editsMemo->setObjectName(QStringLiteral("EditsMemo"));
    m_editsMemo->setAccessibleName(QStringLiteral("Pending changes"));
    m_editsMemo->setReadOnly(true);
    m_editsMemo->setBackgroundRole(QPalette::Button);
    for (QPlainTextEdit *memo : {m_definitionMemo, m_editsMemo}) {
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setFont(QFont(QStringLiteral("Monospace"), 9));
    }
    m_definitionMemo->installEventFilter(this);
    textLayout->addWidget(m_textSplitter);

    auto *data = new QWidget(m_pages);
    auto *sql = new QWidget(m_pages);

    const struct {
        QWidget *Widget;
        const char *Name;
        const char *Caption;
        int Help;
    } pages[PageCount] = {
        {m_definition, "TabDefinition", "Definition", HelpContext::TabDefinition},
        {m_summary, "TabSummary", "Summary", HelpContext::TabSummary},
        {text, "TabText", "Text", HelpContext::TabText},
        {data, "TabData", "Data", HelpContext::TabData},
        {sql, "TabSQL", "Enter SQL", HelpContext::TabSQL},
    };
    for (const auto &page : pages) {
        if (page.Widget != m_definition && page.Widget != m_summary)
            page.Widget->setObjectName(QString::fromLatin1(page.Name));
        SetHelp(page.Widget, page.Help);
        m_pages->addTab(page.Widget, QString::fromLatin1(page.Caption));
    }
    for (int i = PageSummary; i < PageCount; ++i)
        m_pages->setTabVisible(i, false);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_fillingPages && index >= 0)
            ShowPage(index);
    });
}

void TDbExplorerForm::BuildMenus()
{
    struct TItem {
        QAction **Target;
        const char *Name;
        const char *Caption;
        QList<QKeySequence> Keys;
        int Help;
        const char *Hint;
        std::function<void()> Run;
    };
    auto make = [this](QMenu *menu, const TItem &item) {
        auto *action = new QAction(QString::fromLatin1(item.Caption), this);
        action->setObjectName(QString::fromLatin1(item.Name));
        if (!item.Keys.isEmpty())
            action->setShortcuts(item.Keys);
        if (item.Hint)
            action->setStatusTip(Hint(item.Hint));
        SetHelp(action, item.Help);
        if (item.Run)
            connect(action, &QAction::triggered, this, [run = item.Run] { run(); });
        if (menu)
            menu->addAction(action);
        addAction(
            action);  // shortcuts work while the menu bar is hidden or the item is not in a menu
        if (item.Target)
            *item.Target = action;
        return action;
    };
    auto keys = [](std::initializer_list<const char *> list) {
        QList<QKeySequence> out;
        for (const char *k : list)
            out << QKeySequence(QString::fromLatin1(k));
        return out;
    };

    m_objectMenu = menuBar()->addMenu(QStringLiteral("&Object"));
    m_objectMenu->setObjectName(QStringLiteral("MObject"));
    const TItem objectItems[] = {
        {&m_open,
         "MOpen",
         "&Open",
         {},
         HelpContext::Open,
         "Open the selected object",
         [this] { OpenOrClose(); }},
        {&m_close,
         "MClose",
         "&Close",
         {},
         HelpContext::Close,
         "Close the selected object",
         [this] { OpenOrClose(); }},
        {&m_new, "MNew", "&New...", keys({"Ctrl+N"}), HelpContext::New,
         "Create a new object of the selected type", [this] { NewObject(); }},
        {&m_delete, "MDelete", "&Delete", keys({"Ctrl+D"}), HelpContext::Delete,
         "Delete the selected object", [this] { DeleteObject(); }},
        {&m_rename, "MRename", "Rena&me", keys({"Ctrl+M"}), HelpContext::Rename,
         "Rename the selected object", [this] { RenameObject(); }},
        {&m_apply, "MApply", "&Apply", keys({"Ctrl+A"}), HelpContext::Apply,
         "Apply current changes to the selected objects", [this] { ApplyObject(); }},
        {&m_cancel, "MCancel", "Cance&l", keys({"Alt+Backspace"}), HelpContext::Cancel,
         "Cancel pending changes to the selected objects", [this] { CancelObject(); }},
        {&m_saveAs, "MSaveAs", "&Save As...", keys({"Ctrl+S"}), HelpContext::SaveAsCommand,
         "Save a copy of the selected object", [this] { SaveAsObject(); }},
    };
    for (const TItem &item : objectItems)
        make(m_objectMenu, item);
    m_actionsBreak = m_objectMenu->addSeparator();
    m_actionsBreak->setObjectName(QStringLiteral("MActions"));
    m_actionsBreak->setVisible(false);
    m_exitBreak = m_objectMenu->addSeparator();
    m_exitBreak->setObjectName(QStringLiteral("MExitBreak"));
    make(m_objectMenu,
         {nullptr, "MExit", "E&xit", {}, HelpContext::Exit, "Close the Explorer", [this] {
              close();
          }});
    connect(m_objectMenu, &QMenu::aboutToShow, this, [this] { PrepareObjectMenu(); });

    QMenu *dictionary = menuBar()->addMenu(QStringLiteral("&Dictionary"));
    dictionary->menuAction()->setVisible(false);

    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    m_editMenu->setObjectName(QStringLiteral("MEdit"));
    const TItem editItems[] = {
        {&m_undo, "MUndo", "&Undo", keys({"Ctrl+Z"}), HelpContext::Undo, "Undo last change",
         [this] { RunEditCommand("undo"); }},
        {&m_cut, "MCut", "Cu&t", keys({"Ctrl+X", "Shift+Del", "Ctrl+Del"}), HelpContext::Cut,
         "Cut to clipboard", [this] { RunEditCommand("cut"); }},
        {&m_copy, "MCopy", "&Copy", keys({"Ctrl+C", "Ctrl+Ins"}), HelpContext::Copy,
         "Copy to clipboard", [this] { RunEditCommand("copy"); }},
        {&m_paste, "MPaste", "&Paste", keys({"Ctrl+V", "Shift+Ins"}), HelpContext::Paste,
         "Paste from clipboard", [this] { RunEditCommand("paste"); }},
        {&m_clear,
         "MEditDelete",
         "&Delete",
         {},
         HelpContext::Clear,
         "Delete selected text",
         [this] { RunEditCommand("del"); }},
        {&m_selectAll,
         "MSelectAll",
         "Se&lect All",
         {},
         HelpContext::SelectAll,
         "Select all text",
         [this] { RunEditCommand("selectAll"); }},
    };
    for (const TItem &item : editItems) {
        QAction *action = make(m_editMenu, item);
        // The edit keys belong to the focused control first.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(m_editMenu, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
    connect(m_editMenu, &QMenu::aboutToHide, this, [this] {
        // Keys work again whatever the focused control is; the command itself decides.
        for (QAction *a : {m_undo, m_cut, m_copy, m_paste, m_clear, m_selectAll})
            a->setEnabled(true);
    });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MView"));
    make(view, {&m_toolBarOn, "MToolbar", "&Toolbar", {}, HelpContext::ToolBar, nullptr, {}});
    m_toolBarOn->setCheckable(true);
    m_toolBarOn->setChecked(true);
    connect(m_toolBarOn, &QAction::toggled, this, [this](bool on) { SetToolBarOn(on); });
    make(view,
         {&m_statusBarOn, "MStatusBar", "Status &Bar", {}, HelpContext::StatusBar, nullptr, {}});
    m_statusBarOn->setCheckable(true);
    m_statusBarOn->setChecked(true);
    connect(m_statusBarOn, &QAction::toggled, this, [this](bool on) { SetStatusBarOn(on); });
    view->addSeparator();
    make(view, {&m_previousCmd, "MPrevious", "&Previous", keys({"Ctrl+P"}), HelpContext::Previous,
                nullptr, [this] { ShowPrevious(); }});
    make(view, {&m_refresh, "MRefresh", "&Refresh", keys({"Ctrl+R"}), HelpContext::Refresh, nullptr,
                [this] { RefreshNode(); }});
    make(view,
         {&m_refreshAll, "MRefreshAll", "Refres&h All", {}, 0, nullptr, [this] { RefreshAll(); }});
    m_refreshAll->setVisible(m_zavSwitch);
    // The viewer has no data grid to follow here: its item and button stay hidden, the
    // setting "ZaV.ViewingBlobs" opens it.
    make(view, {&m_viewBlobs, "MViewBlobs", "Blob &Explorer", {}, 0, nullptr, {}});
    m_viewBlobs->setCheckable(true);
    m_viewBlobs->setVisible(false);
    connect(m_viewBlobs, &QAction::triggered, this, [this](bool on) { SetViewingBlobs(on); });
    make(nullptr, {nullptr, "MSwitchView", "Switch View", keys({"F12"}), 0, nullptr,
                   [this] { SwitchView(); }});
    connect(view, &QMenu::aboutToShow, this, [this] {
        TExploreObject *o = ActiveObject();
        m_refresh->setEnabled(o && (o->EnabledOps() & ZaVOp::Refresh));
        m_previousCmd->setEnabled(m_previous != nullptr);
        m_refreshAll->setEnabled(m_root && (m_root->EnabledOps() & ZaVOp::Refresh));
    });

    QMenu *options = menuBar()->addMenu(QStringLiteral("O&ptions"));
    options->setObjectName(QStringLiteral("MOptions"));
    make(options, {&m_confirm,
                   "MShowConfirms",
                   "Show &Confirmations",
                   {},
                   HelpContext::ShowConfirmations,
                   nullptr,
                   {}});
    m_confirm->setCheckable(true);
    m_confirm->setChecked(true);
    connect(m_confirm, &QAction::toggled, this, [this](bool on) { m_confirmations = on; });
    make(options,
         {&m_warn, "MShowWarnings", "Show &Warnings", {}, HelpContext::ShowWarnings, nullptr, {}});
    m_warn->setCheckable(true);
    m_warn->setChecked(true);
    connect(m_warn, &QAction::toggled, this, [this](bool on) { m_warnings = on; });

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MHelp"));
    make(help, {nullptr, "MContents", "&Contents", {}, HelpContext::HelpContents, nullptr, [] {
                    CurrentUI().Help(HelpContext::Contents);
                }});
    make(help, {nullptr, "MAbout", "&About...", {}, HelpContext::About, nullptr, [] {
                    CurrentUI().About();
                }});

    // Keys without a visible item.
    make(nullptr,
         {nullptr, "PMRename", "_Rename", keys({"F2"}), 0, nullptr, [this] { RenameObject(); }});
    make(nullptr, {nullptr, "PMHotKey", "HotKey", keys({"Alt+F10"}), 0, nullptr,
                   [this] { PopupContextMenu(mapToGlobal(QPoint(width() / 3, height() / 3))); }});
    make(nullptr, {nullptr, "MHelpKey", "Help", keys({"F1"}), 0, nullptr, [this] { ShowHelp(); }});
    make(nullptr,
         {&m_saveText,
          "PMSaveText",
          "Save &Text to File...",
          {},
          HelpContext::SaveText,
          nullptr,
          [this] {
              const QPlainTextEdit *memo = m_editsMemo->hasFocus() ? m_editsMemo : m_definitionMemo;
              TFileRequest request;
              request.Filter = QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*");
              request.DefaultExt = QStringLiteral("txt");
              request.OverwritePrompt = true;
              const std::optional<QString> file = CurrentUI().SaveFileName(request);
              if (!file)
                  return;
              QFile out(*file);
              if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                  out.write(memo->toPlainText().toUtf8()) < 0)
                  ShowMessage(QStringLiteral("Error"),
                              QStringLiteral("Cannot write %1: %2").arg(*file, out.errorString()),
                              TMsgButton::Ok, TMsgIcon::Error);
          }});
    for (QMenu *menu : menuBar()->findChildren<QMenu *>()) {
        menu->installEventFilter(this);
        // A screen reader announces the open menu by this name.
        menu->setAccessibleName(QString(menu->title()).remove(QLatin1Char('&')));
    }

    // The title is what the window's own menu of bars and an accessibility client show.
    m_speedBar = addToolBar(QStringLiteral("Toolbar"));
    m_speedBar->setObjectName(QStringLiteral("SpeedBar"));
    m_speedBar->setAccessibleName(QStringLiteral("Tool bar"));
    m_speedBar->setMovable(false);
    m_speedBar->setIconSize(QSize(16, 16));
    const struct {
        QAction **Target;
        const char *Name;
        const char *Hint;
        const char *Image;
        std::function<void()> Run;
    } buttons[] = {
        {&m_sbOpen, "SBOpen", "Open or Close", "tool_open", [this] { OpenOrClose(); }},
        {&m_sbDelete, "SBDelete", "Delete", "tool_delete", [this] { DeleteObject(); }},
        {&m_sbCancel, "SBCancel", "Cancel", "tool_cancel", [this] { CancelObject(); }},
        {&m_sbSave, "SBSave", "Apply", "tool_apply", [this] { ApplyObject(); }},
        {&m_sbViewBlobs, "SBViewBlobs", "Explore Blobs", "tool_open", {}},
        {&m_sbShowAllAttrs, "SBShowAllAttrs", "Show Raw Attrs", "tool_rawattrs", {}},
    };
    for (const auto &b : buttons) {
        auto *action = m_speedBar->addAction(ToolIcon(QString::fromLatin1(b.Image)), Hint(b.Hint));
        action->setObjectName(QString::fromLatin1(b.Name));
        action->setToolTip(Hint(b.Hint));
        if (b.Run)
            connect(action, &QAction::triggered, this, [run = b.Run] { run(); });
        *b.Target = action;
    }
    m_sbOpen->setCheckable(true);
    m_sbShowAllAttrs->setCheckable(true);
    m_sbViewBlobs->setCheckable(true);
    m_sbViewBlobs->setVisible(false);
    connect(m_sbViewBlobs, &QAction::triggered, this, [this](bool on) { SetViewingBlobs(on); });
    m_sbShowAllAttrs->setVisible(m_zavSwitch);
    connect(m_sbShowAllAttrs, &QAction::triggered, this, [this](bool on) { SetRawAttributes(on); });
    for (QAction *a : {m_sbOpen, m_sbDelete, m_sbCancel, m_sbSave})
        a->setEnabled(false);

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("BasePopupMenu"));
    m_contextMenu->installEventFilter(this);
    UpdateCommands();
}

void TDbExplorerForm::SetZaVRoot(TZaVForm *root)
{
    if (m_root == root)
        return;
    if (m_root) {
        if (m_settingsLoaded)
            StoreSettings();
        ClearTrees();
    }
    m_root = root;
    if (!m_root)
        return;
    m_root->SetEditsEnabled(m_editsEnabled);
    Guarded([this] {
        TExploreList *tops = m_root->Children();
        for (int i = 0; i < tops->Count(); ++i)
            BuildTree(tops->Item(i));
    });
    LoadSettings();
    TreesChange();
}

void TDbExplorerForm::BuildTree(TExploreObject *top)
{
    auto *tree = new TExplorerTree(m_trees);
    tree->setObjectName(QStringLiteral("Tree_") + top->GetTypeName());
    tree->setAccessibleName(top->Name() + QStringLiteral(" tree"));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *model = new TExplorerModel(
        top,
        [this](TExplorerModel *m, TExploreObject *sender, TNotifyKind kind, const TChangeArg &arg) {
            NodeChanged(m, sender, kind, arg);
        },
        tree);
    model->SetRenameHandler(
        [this](TExploreObject *object, const QString &text) { Renamed(object, text); });
    tree->setModel(model);
    m_trees->addTab(tree, top->Name());
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, tree] {
        if (tree == CurrentTree())
            RefreshPages();
    });
    connect(tree, &QTreeView::expanded, this,
            [this, tree](const QModelIndex &index) { NodeExpanded(tree, index); });
    connect(tree, &QTreeView::doubleClicked, this, [this, tree] { TreeDoubleClicked(tree); });
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &pos) {
        QModelIndex at = tree->indexAt(pos);
        QPoint where = pos;
        if (!at.isValid() || at != tree->currentIndex()) {
            // From the keyboard: below the selected node.
            if (tree->currentIndex().isValid())
                where = tree->visualRect(tree->currentIndex()).bottomLeft() + QPoint(16, 0);
        }
        PopupContextMenu(tree->viewport()->mapToGlobal(where));
    });
    tree->CanDrop = [this](TExploreObject *target) { return CanDrop(m_dragged, target); };
    tree->Drop = [this](TExploreObject *target) { DropOn(m_dragged, target); };
    tree->DragStarted = [this](TExploreObject *dragged) { m_dragged = dragged; };
    tree->DragEnded = [this] { m_dragged = nullptr; };
    tree->setCurrentIndex(model->IndexOf(model->TopNode()));
}

void TDbExplorerForm::ClearTrees()
{
    m_shown = nullptr;
    m_previous = nullptr;
    m_dragged = nullptr;
    m_definition->Clear();
    while (m_trees && m_trees->count() > 0) {
        QWidget *tree = m_trees->widget(0);
        m_trees->removeTab(0);
        delete tree;  // its model unhooks the objects
    }
}

// ---------------------------------------------------------------- notifications

void TDbExplorerForm::NotePageChange(bool clear)
{
    if (clear && m_shown) {
        // The rows refer to properties that are going away.
        m_fillingPages = true;
        m_definition->Clear();
        m_fillingPages = false;
    }
    const int page = m_pages->currentIndex();
    if (page != PageDefinition && page != PageText)
        return;
    if (m_updateDepth > 0)
        m_refreshPending = true;
    else if (clear)
        QTimer::singleShot(0, this, [this] { RefreshPages(); });
}

void TDbExplorerForm::Forget(const TTreeNode *subtree)
{
    m_previous = nullptr;
    if (m_dragged && InSubtree(TExplorerModel::NodeOf(m_dragged), subtree))
        m_dragged = nullptr;
    if (m_shown && InSubtree(TExplorerModel::NodeOf(m_shown), subtree)) {
        m_shown = nullptr;
        m_fillingPages = true;
        m_definition->Clear();
        m_fillingPages = false;
        m_refreshPending = true;
        if (m_updateDepth == 0)
            QTimer::singleShot(0, this, [this] { RefreshPages(); });
    }
}

void TDbExplorerForm::NodeChanged(TExplorerModel *model, TExploreObject *x, TNotifyKind kind,
                                  const TChangeArg &arg)
{
    TTreeNode *node = TExplorerModel::NodeOf(x);
    if (!node)
        return;
    TExploreObject *a = ActiveObject();
    switch (kind) {
    case ZaVNotify::OperationsChanged:
        model->UpdateNode(node);
        if (a == x) {
            // Menu items follow at once too, so that their keys work.
            UpdateCommands();
            m_pages->setTabVisible(PageText, x->EnabledOps() & ZaVOp::Text);
        }
        break;
    case ZaVNotify::PropertiesChanged:
        if (a == x)
            NotePageChange(arg.Value < 2);
        break;
    case ZaVNotify::OpeningOrClosing:
        if (a == x)
            NotePageChange(true);
        break;
    case ZaVNotify::OpenStateChanged:
        model->UpdateNode(node);
        if (a == x) {
            UpdateCommands();
            RefreshPages();
        }
        break;
    case ZaVNotify::EditStateChanged:
        model->UpdateNode(node);
        model->UpdateChildMarker(node);
        NotePageChange(false);
        break;
    case ZaVNotify::CheckStateChanged:
        model->UpdateNode(node);
        break;
    case ZaVNotify::ChildAdded:
        if (a == x || (a && a == arg.Object))
            NotePageChange(true);
        if (arg.Object) {
            model->AddNode(node, arg.Object);
        } else {
            model->UpdateChildMarker(node);
            model->AddChildNodes(node);
        }
        break;
    case ZaVNotify::ChildRemoved:
        if (a == x || (a && a == arg.Object))
            NotePageChange(true);
        if (arg.Object) {
            if (TTreeNode *child = TExplorerModel::NodeOf(arg.Object)) {
                Forget(child);
                model->RemoveNode(child);
            }
        } else {
            if (auto *tree = qobject_cast<TExplorerTree *>(model->QObject::parent()))
                tree->collapse(model->IndexOf(node));
            for (TTreeNode *child : node->Children)
                Forget(child);
            model->RemoveChildNodes(node);
            model->UpdateChildMarker(node);
        }
        m_previous = nullptr;
        break;
    case ZaVNotify::NameChanged:
        model->UpdateNode(node);
        model->PlaceNode(node);
        if (a == x && m_pages->currentIndex() == PageDefinition)
            m_dataInfo->setText(QStringLiteral("Definition of %1").arg(x->Name()));
        break;
    case ZaVNotify::ChildMoved:
        if (TTreeNode *child = TExplorerModel::NodeOf(arg.Object))
            model->PlaceNode(child);
        break;
    case ZaVNotify::ShowMe:
        if (auto *tree = qobject_cast<TExplorerTree *>(model->QObject::parent())) {
            m_trees->setCurrentWidget(tree);
            tree->setCurrentIndex(model->IndexOf(node));
            tree->scrollTo(model->IndexOf(node));
        }
        break;
    case ZaVNotify::AskRecreate: {
        if (arg.Value == 0 || !m_warnings)
            break;
        QString text = QStringLiteral("%1 must be re-created to save your edits.")
                           .arg(x->GetTypeName() + QLatin1Char(' ') + x->Name());
        if (arg.Value == 2)
            text += QStringLiteral(" Data contained within it will be lost.");
        text += QStringLiteral(" Do you want to save?");
        const TMsgButton answer =
            ShowMessage(QStringLiteral("Warning"), text,
                        TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel, TMsgIcon::Warning);
        if (answer != TMsgButton::Yes)
            throw EAbortOp();
        break;
    }
    case ZaVNotify::Destroyed:
        if (a == x)
            NotePageChange(true);
        Forget(node);
        model->RemoveNode(node);
        break;
    default:
        throw EZaVError(QStringLiteral("Internal error: Unknown event"));
    }
}

// ---------------------------------------------------------------- selection and tree events

TExplorerTree *TDbExplorerForm::CurrentTree() const
{
    return m_trees ? qobject_cast<TExplorerTree *>(m_trees->currentWidget()) : nullptr;
}

TExploreObject *TDbExplorerForm::ActiveObject() const
{
    TExplorerTree *tree = CurrentTree();
    return tree ? tree->CurrentObject() : nullptr;
}

void TDbExplorerForm::SetActiveObject(TExploreObject *object)
{
    TTreeNode *node = TExplorerModel::NodeOf(object);
    if (!node) {
        if (TExplorerTree *tree = CurrentTree()) {
            tree->selectionModel()->clearSelection();
            tree->setCurrentIndex({});
        }
        return;
    }
    for (int i = 0; i < m_trees->count(); ++i) {
        auto *tree = qobject_cast<TExplorerTree *>(m_trees->widget(i));
        if (!tree || !tree->Model())
            continue;
        const TTreeNode *top = node;
        while (top->Parent)
            top = top->Parent;
        if (top != tree->Model()->TopNode())
            continue;
        m_trees->setCurrentWidget(tree);
        const QModelIndex index = tree->Model()->IndexOf(node);
        tree->setCurrentIndex(index);
        tree->scrollTo(index);
        return;
    }
}

void TDbExplorerForm::TreesChange()
{
    for (int i = 0; i < m_trees->count(); ++i)
        m_trees->widget(i)->setFocusPolicy(i == m_trees->currentIndex() ? Qt::StrongFocus
                                                                        : Qt::NoFocus);
    if (TExplorerTree *tree = CurrentTree()) {
        TExploreObject *top = tree->Model() ? tree->Model()->Top() : nullptr;
        QString text;
        Guarded([&] { text = top ? top->GetStatusText() : QString(); });
        m_treeInfo->setText(text);
    }
    RefreshPages();
}

void TDbExplorerForm::NodeExpanded(TExplorerTree *tree, const QModelIndex &index)
{
    TExploreObject *x = TExplorerModel::ObjectOf(index);
    if (!x)
        return;
    if (x->EditState() == ZaVEdit::Deleted) {
        CurrentUI().Beep();
        tree->collapse(index);
        return;
    }
    if (x->Properties()->Loaded() && x->Children()->Loaded())
        return;
    BeginUpdate();
    const bool loaded = Guarded([&] {
        TWaitCursor wait;
        x->EnsureLoaded();
    });
    if (TExplorerModel::NodeOf(x) && x == m_shown)
        m_refreshPending = true;
    // A node that could not load stays closed, so that the next expansion tries again.
    if (!loaded && TExplorerModel::NodeOf(x) &&
        tree->Model()->rowCount(tree->Model()->IndexOf(x)) == 0)
        tree->collapse(tree->Model()->IndexOf(x));
    EndUpdate();
}

void TDbExplorerForm::TreeDoubleClicked(TExplorerTree *tree)
{
    if (!m_shown)
        return;
    TExploreObject *found = nullptr;
    Guarded([&] { found = m_shown->FindByPath(m_shown->GetPath()); });
    if (!found || found == tree->CurrentObject())
        return;
    SetActiveObject(found);
    if (TExplorerTree *current = CurrentTree())
        current->expand(current->currentIndex());
}

// ---------------------------------------------------------------- command state

void TDbExplorerForm::UpdateToolButtons(TExploreObject *object)
{
    const TOperationSet ops = object ? object->EnabledOps() : 0;
    m_sbOpen->setEnabled(ops & ZaVOp::OpenClose);
    m_sbOpen->setChecked(object && (ops & ZaVOp::OpenClose) && object->IsOpen());
    m_sbSave->setEnabled(ops & ZaVOp::Apply);
    m_sbCancel->setEnabled(ops & ZaVOp::Cancel);
    m_sbDelete->setEnabled(ops & ZaVOp::Delete);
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
    bool copy = false;
    if (o && o->Parent())
        Guarded([&] { copy = o->Parent()->GetLinkKinds(o) & 1; });
    m_saveAs->setEnabled(copy);
    m_previousCmd->setEnabled(m_previous != nullptr);
    UpdateToolButtons(o);
}

void TDbExplorerForm::FillActions(QMenu *menu, QAction *after, QAction *before)
{
    // Drop the items of the previous opening.
    const QList<QAction *> items = menu->actions();
    bool inside = false;
    for (QAction *item : items) {
        if (item == after) {
            inside = true;
            continue;
        }
        if (item == before)
            break;
        if (inside && item->property(kActionTag).isValid()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
    TExploreObject *o = ActiveObject();
    int added = 0;
    Guarded([&] {
        TEActions *actions = o ? o->GetActions() : nullptr;
        const int count = actions ? actions->Count() : 0;
        for (int i = 0; i < count; ++i) {
            TEAction *action = actions->Item(i);
            const int state = action->GetState(o);
            if (state == ZaVAction::NotOffered)
                continue;
            auto *item = new QAction(action->Caption(), menu);
            item->setProperty(kActionTag, i);
            SetHelp(item, int(action->HelpContext()));
            item->setEnabled(state == ZaVAction::Enabled);
            connect(item, &QAction::triggered, this, [this, i] {
                TExploreObject *target = ActiveObject();
                if (!target)
                    return;
                BeginUpdate();
                auto end = qScopeGuard([this] { EndUpdate(); });
                Guarded([&] {
                    TEActions *list = target->GetActions();
                    if (list && i < list->Count())
                        RunAction(list->Item(i), target);
                });
            });
            menu->insertAction(before, item);
            ++added;
        }
    });
    after->setVisible(added > 0);
}

void TDbExplorerForm::PrepareObjectMenu()
{
    if (TExploreObject *o = ActiveObject(); o && !o->NeedsOpen())
        Guarded([o] { o->EnsureLoaded(); });
    UpdateCommands();
    FillActions(m_objectMenu, m_actionsBreak, m_exitBreak);
}

QMenu *TDbExplorerForm::ContextMenu()
{
    PrepareObjectMenu();
    m_contextMenu->clear();
    for (QAction *a :
         {m_open, m_close, m_refresh, m_new, m_delete, m_rename, m_apply, m_cancel, m_saveAs})
        m_contextMenu->addAction(a);
    if (m_pages->currentIndex() == PageText && m_pages->isTabVisible(PageText))
        m_contextMenu->addAction(m_saveText);
    QAction *actions = m_contextMenu->addSeparator();
    actions->setObjectName(QStringLiteral("PMActions"));
    QAction *end = m_contextMenu->addSeparator();
    end->setVisible(false);
    FillActions(m_contextMenu, actions, end);
    return m_contextMenu;
}

void TDbExplorerForm::PopupContextMenu(const QPoint &globalPos)
{
    if (TExplorerTree *tree = CurrentTree())
        tree->setFocus();
    ContextMenu()->popup(globalPos);
}

void TDbExplorerForm::UpdateEditMenu()
{
    QWidget *focus = QApplication::focusWidget();
    const bool clipboardText =
        QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
    bool undo = true, cut = false, copy = false, paste = false, clear = false, all = true;
    if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
        const bool selection = edit->hasSelectedText();
        cut = copy = clear = selection && !edit->isReadOnly();
        copy = selection;
        paste = clipboardText && !edit->isReadOnly();
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(focus)) {
        const bool selection = memo->textCursor().hasSelection();
        cut = clear = selection && !memo->isReadOnly();
        copy = selection;
        paste = clipboardText && !memo->isReadOnly();
    } else if (qobject_cast<QAbstractItemView *>(focus)) {
        undo = all = false;
        cut = copy = paste = clear = true;
    }
    m_undo->setEnabled(undo);
    m_cut->setEnabled(cut);
    m_copy->setEnabled(copy);
    m_paste->setEnabled(paste);
    m_clear->setEnabled(clear);
    m_selectAll->setEnabled(all);
}

void TDbExplorerForm::RunEditCommand(const char *command)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QByteArray name(command);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(focus)) {
        if (name == "del")
            memo->textCursor().removeSelectedText();
        else
            QMetaObject::invokeMethod(memo, command);
        return;
    }
    if (qobject_cast<QLineEdit *>(focus))
        QMetaObject::invokeMethod(focus, command);
}

// ---------------------------------------------------------------- update depth

void TDbExplorerForm::BeginUpdate()
{
    ++m_updateDepth;
}

void TDbExplorerForm::EndUpdate()
{
    if (--m_updateDepth == 0 && m_refreshPending && !m_closing)
        RefreshPages();
}

bool TDbExplorerForm::RunNodeCommand(bool forceRefresh,
                                     const std::function<void(TExploreObject *)> &operation,
                                     TExploreObject *object)
{
    BeginUpdate();
    auto end = qScopeGuard([this] { EndUpdate(); });
    if (forceRefresh)
        m_refreshPending = true;
    return Guarded([&] {
        TWaitCursor wait;
        operation(object);
    });
}

void TDbExplorerForm::ShowConfigFile(const QString &file)
{
    setWindowTitle(LoadStr(StrId::ProgramTitle) + QStringLiteral("  ") + file);
}

void TDbExplorerForm::RebuildDisplay(const std::function<void()> &work)
{
    BeginUpdate();
    auto end = qScopeGuard([this] {
        m_refreshPending = true;
        EndUpdate();
    });
    if (TExplorerTree *tree = CurrentTree()) {
        tree->selectionModel()->clearSelection();
        tree->setCurrentIndex({});
    }
    {
        auto expand = qScopeGuard([this] {
            if (TExplorerTree *tree = CurrentTree();
                tree && tree->Model() && tree->Model()->TopNode()) {
                const QModelIndex first = tree->Model()->IndexOf(tree->Model()->TopNode());
                tree->setCurrentIndex(first);
                tree->expand(first);
            }
        });
        work();
    }
}

// ---------------------------------------------------------------- commands

bool TDbExplorerForm::Confirm(int code, TExploreObject *object, const QString &newName)
{
    auto question = TQuestion(code);
    if ((question == TQuestion::Delete || question == TQuestion::Rename) &&
        (object->EditState() != ZaVEdit::Unchanged || !object->InheritsFrom(ClassOf<TERoot>()) ||
         (object->EnabledOps() & ZaVOp::Apply)))
        return true;
    if ((question == TQuestion::Apply && object->EditState() == ZaVEdit::Deleted) ||
        (question == TQuestion::Cancel && object->EditState() == ZaVEdit::New))
        question = TQuestion::Delete;
    QString text;
    switch (question) {
    case TQuestion::Delete:
        text = QStringLiteral("Delete %1?").arg(object->Name());
        break;
    case TQuestion::Rename:
        text = QStringLiteral("Rename %1 to %2?").arg(object->Name(), newName);
        break;
    case TQuestion::Apply:
        text = QStringLiteral("Save all edits to %1?").arg(object->Name());
        break;
    case TQuestion::Cancel:
        text = QStringLiteral("Cancel all edits to %1?").arg(object->Name());
        break;
    }
    if (!m_confirmations)
        return true;
    return ShowMessage(QStringLiteral("Confirm"), text, TMsgButton::Ok | TMsgButton::Cancel,
                       TMsgIcon::Confirmation) == TMsgButton::Ok;
}

void TDbExplorerForm::OpenOrClose()
{
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    TExplorerTree *tree = CurrentTree();
    if (o->IsOpen()) {
        if (tree)
            tree->collapse(tree->Model()->IndexOf(o));
        RunNodeCommand(
            true, [](TExploreObject *x) { x->SetOpen(false); }, o);
    } else {
        RunNodeCommand(
            true, [](TExploreObject *x) { x->SetOpen(true); }, o);
    }
    TExploreObject *now = ActiveObject();
    m_sbOpen->setChecked(now && now->IsOpen());
    UpdateCommands();
}

void TDbExplorerForm::RefreshNode()
{
    TExploreObject *o = ActiveObject();
    TExplorerTree *tree = CurrentTree();
    if (!o || !tree)
        return;
    if (!(o->EnabledOps() & ZaVOp::Refresh)) {
        CurrentUI().Beep();
        return;
    }
    const bool expanded = tree->isExpanded(tree->Model()->IndexOf(o));
    tree->collapse(tree->Model()->IndexOf(o));
    TExploreObject::TLifeGuard alive(o);
    RunNodeCommand(
        false, [](TExploreObject *x) { x->Refresh(); }, o);
    if (expanded && alive.Alive() && o == m_shown && TExplorerModel::NodeOf(o)) {
        Guarded([o] {
            TWaitCursor wait;
            o->EnsureLoaded();
        });
        if (TExplorerModel::NodeOf(o))
            tree->expand(tree->Model()->IndexOf(o));
    }
}

void TDbExplorerForm::NewObject()
{
    if (TExplorerTree *tree = CurrentTree())
        tree->EndEdit(false);
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::New)) {
        CurrentUI().Beep();
        return;
    }
    QVariant argument;
    if (o->InheritsFrom(ClassOf<TDatabases>()) || o->InheritsFrom(ClassOf<TDb>())) {
        QStringList drivers;
        if (!Guarded([&] { drivers = Session().GetDriverNames(); }))
            return;
        std::optional<QString> driver =
            CurrentUI().NewAlias(TNewAliasRequest{drivers, HelpContext::NewAlias});
        if (!driver)
            return;  // Cancel ends the command silently
        argument = *driver;
    }
    BeginUpdate();
    {
        auto end = qScopeGuard([this] { EndUpdate(); });
        Guarded([&] {
            TExploreObject *child = o->CreateChild(argument);
            AdoptNewObject(child, QString(), true);
        });
    }
    TExploreObject *now = ActiveObject();
    TExplorerTree *tree = CurrentTree();
    if (!now || !tree || now == o)
        return;
    const QModelIndex index = tree->Model()->IndexOf(now);
    if (!(now->Capabilities() & ZaVOp::OpenClose))
        tree->ExpandLoaded(index);
    if (now->EnabledOps() & ZaVOp::Rename) {
        tree->setFocus();
        tree->edit(index);
    }
}

void TDbExplorerForm::AdoptNewObject(TExploreObject *x, const QString &name, bool unique)
{
    if (!x)
        return;
    TExploreObject::TLifeGuard alive(x);
    // The end of its creation step: the edit hold of a created child, the creation hold of a
    // linked copy. Run quietly: a framework error goes to the status bar.
    auto endCreation = [&] {
        try {
            if (alive.Alive() && x->BusyMode() == ZaVBusy::Editing)
                x->EndEdit();
            else if (alive.Alive() && x->BusyMode() == ZaVBusy::Creating && x->BusyCount() > 0)
                x->EndBusyAndCheck(ZaVBusy::Idle);
        } catch (const EZaVError &e) {
            SetStatusText(e.Message());
        }
    };
    try {
        if (!name.isEmpty() || (x->EnabledOps() & ZaVOp::Rename))
            x->Rename(x->MakeName(name.isEmpty() ? x->Name() : name, unique));
    } catch (...) {
        endCreation();
        if (alive.Alive())
            SetActiveObject(x);
        throw;
    }
    try {
        endCreation();
        if (alive.Alive() && !name.isEmpty() && (x->EnabledOps() & ZaVOp::Apply))
            x->Apply();
    } catch (...) {
        if (alive.Alive())
            SetActiveObject(x);
        throw;
    }
    if (alive.Alive())
        SetActiveObject(x);
}

void TDbExplorerForm::DeleteObject()
{
    TExplorerTree *tree = CurrentTree();
    if (tree)
        tree->EndEdit(true);
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::Delete)) {
        CurrentUI().Beep();
        return;
    }
    if (!Confirm(int(TQuestion::Delete), o))
        return;
    if (tree)
        tree->collapse(tree->Model()->IndexOf(o));
    RunNodeCommand(
        false, [](TExploreObject *x) { x->Delete(); }, o);
}

void TDbExplorerForm::RenameObject()
{
    TExplorerTree *tree = CurrentTree();
    TExploreObject *o = ActiveObject();
    if (!tree || !o || !(o->EnabledOps() & ZaVOp::Rename)) {
        CurrentUI().Beep();
        return;
    }
    tree->setFocus();
    tree->edit(tree->currentIndex());
}

void TDbExplorerForm::Renamed(TExploreObject *object, const QString &text)
{
    BeginUpdate();
    TExploreObject::TLifeGuard alive(object);
    Guarded([&] {
        QString name = text;
        object->ValidateName(name);
        if (name != object->Name() && Confirm(int(TQuestion::Rename), object, name))
            object->Rename(name);
    });
    if (alive.Alive()) {
        if (TTreeNode *node = TExplorerModel::NodeOf(object)) {
            if (TExplorerTree *tree = CurrentTree(); tree && tree->Model()) {
                tree->Model()->UpdateNode(node);
                // Selected again once the editor has closed.
                QTimer::singleShot(
                    0, this,
                    [this, object, guard = std::make_shared<TExploreObject::TLifeGuard>(object)] {
                        if (guard->Alive())
                            SetActiveObject(object);
                    });
            }
        }
    }
    EndUpdate();
}

void TDbExplorerForm::CommitInput(bool cancel)
{
    TExplorerTree *tree = CurrentTree();
    if (!tree)
        return;
    tree->EndEdit(cancel);
    // The value being typed into the inspector is stored before the command runs.
    if (m_definition->isAncestorOf(QApplication::focusWidget()) ||
        QApplication::focusWidget() == m_definition) {
        if (!cancel)
            m_definition->Commit(true, true);
        tree->setFocus();
    }
}

void TDbExplorerForm::ApplyObject()
{
    CommitInput(false);
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::Apply)) {
        CurrentUI().Beep();
        return;
    }
    if (Confirm(int(TQuestion::Apply), o))
        RunNodeCommand(
            false, [](TExploreObject *x) { x->Apply(); }, o);
}

void TDbExplorerForm::CancelObject()
{
    CommitInput(true);
    TExploreObject *o = ActiveObject();
    if (!o)
        return;
    if (!(o->EnabledOps() & ZaVOp::Cancel)) {
        CurrentUI().Beep();
        return;
    }
    if (Confirm(int(TQuestion::Cancel), o))
        RunNodeCommand(
            false, [](TExploreObject *x) { x->Cancel(); }, o);
}

void TDbExplorerForm::SaveAsObject()
{
    if (TExplorerTree *tree = CurrentTree())
        tree->EndEdit(false);
    TExploreObject *o = ActiveObject();
    if (!o || !m_saveAs->isEnabled()) {
        UpdateCommands();
        if (!m_saveAs->isEnabled()) {
            CurrentUI().Beep();
            return;
        }
        o = ActiveObject();
    }
    TSaveAsRequest request;
    request.ObjectName = o->Name();
    request.HelpContext = HelpContext::SaveAs;
    request.Accept = [o](QString &name) {
        o->ValidateName(name);
        return true;
    };
    const std::optional<QString> chosen = CurrentUI().SaveAs(request);
    if (!chosen)
        return;
    const QString n = *chosen;
    const TOperationSet offered = o->EnabledOps();
    BeginUpdate();
    auto end = qScopeGuard([this] { EndUpdate(); });
    Guarded([&] {
        if (o->GetOldName() != o->Name() && (offered & ZaVOp::Rename))
            o->Rename(o->GetOldName());
        if (n == o->Name()) {
            if (o->EditState() == ZaVEdit::Unchanged)
                return;
            if (offered & ZaVOp::Apply) {
                o->Apply();
                return;
            }
        }
        TExploreObject *copy = o->Parent()->LinkObject(o, 0);
        AdoptNewObject(copy, n, false);
    });
}

void TDbExplorerForm::ShowPrevious()
{
    if (m_previous)
        Guarded([this] { m_previous->ShowMe(); });
}

void TDbExplorerForm::RefreshAll()
{
    if (!m_root || !(m_root->EnabledOps() & ZaVOp::Refresh))
        return;
    if (TExplorerTree *tree = CurrentTree(); tree && tree->Model())
        tree->setCurrentIndex(tree->Model()->IndexOf(tree->Model()->TopNode()));
    RunNodeCommand(
        false, [](TExploreObject *x) { x->Refresh(); }, m_root);
}

void TDbExplorerForm::SwitchView()
{
    if (m_treePanel->isAncestorOf(QApplication::focusWidget()) && m_pages->currentWidget())
        m_pages->currentWidget()->setFocus();
    else if (TExplorerTree *tree = CurrentTree())
        tree->setFocus();
}

bool TDbExplorerForm::CanDrop(TExploreObject *dragged, TExploreObject *target) const
{
    if (!dragged || !target)
        return false;
    quint32 kinds = 0;
    Guarded([&] { kinds = target->GetLinkKinds(dragged); });
    return kinds != 0;
}

void TDbExplorerForm::DropOn(TExploreObject *dragged, TExploreObject *target)
{
    if (!CanDrop(dragged, target))
        return;
    BeginUpdate();
    auto end = qScopeGuard([this] { EndUpdate(); });
    Guarded([&] {
        TExploreObject *parent = dragged->Parent();
        const TObjectKind kind = dragged->GetKind();
        const bool sibling = target == parent || (target->Parent() && target->Parent() == parent);
        const int link = (kind == ZaVKind::Column || kind == ZaVKind::ColumnReference) && sibling &&
                                 (target->GetLinkKinds(dragged) & 2)
                             ? 1
                             : 0;
        TExploreObject *copy = target->LinkObject(dragged, link);
        AdoptNewObject(copy, dragged->Name(), true);
    });
}

// ---------------------------------------------------------------- pages

void TDbExplorerForm::SetStatusText(const QString &text)
{
    statusBar()->showMessage(text);
}

void TDbExplorerForm::RefreshPages()
{
    if (m_updateDepth > 0 || !isVisible() || m_fillingPages || m_closing) {
        m_refreshPending = true;
        return;
    }
    BeginUpdate();
    try {
        TExplorerTree *tree = CurrentTree();
        TExploreObject *x = tree ? tree->CurrentObject() : nullptr;
        const void *cls = x ? static_cast<const void *>(&x->ClassType()) : nullptr;
        const int keep = x && cls == m_lastShownClass ? m_pages->currentIndex() : -1;
        m_fillingPages = true;
        m_definition->Clear();
        m_definitionMemo->clear();
        m_fillingPages = false;
        SetStatusText(QString());
        m_dataInfo->clear();
        UpdateCommands();

        bool visible[PageCount] = {};
        if (x) {
            visible[PageDefinition] = x->Properties()->Count() > 0;
            visible[PageText] = x->EnabledOps() & ZaVOp::Text;
            visible[PageData] = x->GetKind() == ZaVKind::Dataset && (x->EnabledOps() & ZaVOp::Data);
        }
        m_fillingPages = true;
        for (int i = 0; i < PageCount; ++i)
            m_pages->setTabVisible(i, visible[i]);
        m_fillingPages = false;

        m_lastShownClass = cls;
        if (x != m_shown)
            m_previous = m_shown;
        m_shown = x;
        if (x) {
            tree->scrollTo(tree->currentIndex());
            QString text =
                tree->Model() && x == tree->Model()->Top() ? QString() : x->GetStatusText();
            if (text.isEmpty() && !x->NeedsOpen())
                text = QStringLiteral("%1 %2 in %3.")
                           .arg(x->Children()->Count())
                           .arg(QStringLiteral("items"), x->Name());
            SetStatusText(text);
        }
        int page = keep >= 0 && visible[keep] ? keep : -1;
        for (int i = 0; page < 0 && i < PageCount; ++i) {
            if (visible[i])
                page = i;
        }
        m_pages->setVisible(page >= 0);
        if (page >= 0)
            ShowPage(page);
        m_refreshPending = false;
    } catch (...) {
        --m_updateDepth;
        m_fillingPages = false;
        m_pages->hide();
        HandleException(std::current_exception());
        return;
    }
    EndUpdate();
}

void TDbExplorerForm::ShowPage(int page)
{
    m_fillingPages = true;
    m_pages->setCurrentIndex(page);
    m_fillingPages = false;
    if (!m_shown)
        return;
    switch (page) {
    case PageDefinition: {
        m_dataInfo->setText(QStringLiteral("Definition of %1").arg(m_shown->Name()));
        SetHelp(m_definition,
                m_shown->HelpContext() ? int(m_shown->HelpContext()) : HelpContext::TabDefinition);
        FillInspector(m_shown);
        if (m_definition->Count() == 0 && m_pages->isTabVisible(PageText) &&
            (m_shown->EnabledOps() & ZaVOp::TextEditable))
            ShowPage(PageText);
        break;
    }
    case PageSummary:
        m_dataInfo->setText(QStringLiteral("Summary of %1").arg(m_shown->Name()));
        FillSummary(m_shown);
        break;
    case PageText:
        FillText(m_shown);
        break;
    case PageData:
        m_dataInfo->setText(QStringLiteral("Contents of %1").arg(m_shown->Name()));
        break;
    case PageSQL:
        m_dataInfo->setText(
            QStringLiteral("Execute SQL queries in database %1").arg(m_shown->Name()));
        break;
    default:
        break;
    }
}

void TDbExplorerForm::FillInspector(TExploreObject *x)
{
    BeginUpdate();
    m_fillingPages = true;
    auto end = qScopeGuard([this] {
        m_fillingPages = false;
        // Filling asks for no second fill.
        m_refreshPending = false;
        EndUpdate();
    });
    TEProperties *props = x->Properties();
    const QList<int> rows = SelectShownProperties(props, m_rawAttributes ? 0 : 2);
    // Asking for the display text once resolves the property's editor and value list.
    for (int index : rows) {
        try {
            props->Property(index)->GetText(0);
        } catch (const EZaVError &) {
            HandleException(std::current_exception());
        }
    }
    TEProperty *current = m_definition->CurrentProperty();
    const QString currentName = current ? current->GetDisplayName() : QString();
    m_definition->Clear();
    for (int index : rows)
        m_definition->Add(props->Property(index), m_rawAttributes);
    int currentRow = -1;
    for (int r = 0; r < m_definition->Count() && !currentName.isEmpty(); ++r) {
        if (m_definition->Item(r)->Property()->GetDisplayName().compare(currentName,
                                                                        Qt::CaseInsensitive) == 0) {
            currentRow = r;
            break;
        }
    }
    m_definition->SetCurrentIndex(std::max(currentRow, 0));
}

void TDbExplorerForm::FillText(TExploreObject *x)
{
    m_dataInfo->setText(QStringLiteral("Text of %1").arg(x->Name()));
    m_fillingPages = true;
    Guarded([&] {
        m_editsMemo->setPlainText(x->GetText(2));
        m_definitionMemo->setPlainText(x->GetText(0));
    });
    const bool editable = x->EnabledOps() & ZaVOp::TextEditable;
    m_definitionMemo->setReadOnly(!editable);
    m_definitionMemo->document()->setModified(false);
    m_fillingPages = false;
}

void TDbExplorerForm::FillSummary(TExploreObject *x)
{
    m_summary->clear();
    Guarded([&] {
        TExploreList *children = x->Children();
        for (int i = 0; i < children->Count(); ++i) {
            TExploreObject *child = children->Item(i);
            m_summary->addItem(new QListWidgetItem(NodeIcon(child), child->Name()));
        }
    });
}

// ---------------------------------------------------------------- options, help, close

void TDbExplorerForm::SetToolBarOn(bool on)
{
    m_speedBar->setVisible(on);
    if (m_toolBarOn->isChecked() != on)
        m_toolBarOn->setChecked(on);
}

void TDbExplorerForm::SetStatusBarOn(bool on)
{
    statusBar()->setVisible(on);
    if (m_statusBarOn->isChecked() != on)
        m_statusBarOn->setChecked(on);
}

void TDbExplorerForm::SetRawAttributes(bool on)
{
    m_rawAttributes = on;
    m_sbShowAllAttrs->setChecked(on);
    RefreshPages();
}

int TDbExplorerForm::HelpContextOfFocus() const
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *tree = qobject_cast<TExplorerTree *>(w)) {
            TExploreObject *o = tree->CurrentObject();
            return o ? int(o->HelpContext()) : 0;
        }
        if (const int context = HelpOf(w))
            return context;
    }
    return HelpContext::Contents;
}

void TDbExplorerForm::ShowHelp()
{
    CurrentUI().Help(HelpContextOfFocus());
}

bool TDbExplorerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            const int context = HelpOf(menu->activeAction());
            menu->close();
            CurrentUI().Help(context);
            return true;
        }
    }
    if (watched == m_definitionMemo && event->type() == QEvent::FocusOut && m_shown &&
        m_definitionMemo->document()->isModified() && !m_definitionMemo->isReadOnly()) {
        TExploreObject *o = m_shown;
        const QString text = m_definitionMemo->toPlainText();
        m_definitionMemo->document()->setModified(false);
        Guarded([&] { o->SetText(text); });
        Guarded([&] { m_editsMemo->setPlainText(o->GetText(2)); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDbExplorerForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // The splitter shares out the width only now; the tree column keeps its own.
    m_mainSplitter->setSizes({m_mainSplit, std::max(m_mainSplitter->width() - m_mainSplit, 100)});
    BeginUpdate();
    m_refreshPending = true;
    if (TExplorerTree *tree = CurrentTree(); tree && tree->Model() && tree->Model()->Top()) {
        tree->setFocus();
        TExploreObject *top = tree->Model()->Top();
        if (!(top->Capabilities() & ZaVOp::OpenClose) || top->IsOpen())
            tree->expand(tree->Model()->IndexOf(top));
    }
    EndUpdate();
}

bool TDbExplorerForm::SaveAllOnClose()
{
    if (!m_root || m_root->EditState() == ZaVEdit::Unchanged)
        return true;
    const TMsgButton answer = ShowMessage(
        QStringLiteral("Confirm"), QStringLiteral("Save all edits to %1?").arg(windowTitle()),
        TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel, TMsgIcon::Warning);
    if (answer == TMsgButton::Cancel)
        return false;
    return Guarded([&] {
        TWaitCursor wait;
        if (answer == TMsgButton::Yes)
            m_root->Apply();
        else
            m_root->Cancel();
    });
}

void TDbExplorerForm::closeEvent(QCloseEvent *event)
{
    SetActiveObject(nullptr);
    BeginUpdate();
    if (!SaveAllOnClose()) {
        EndUpdate();
        event->ignore();
        return;
    }
    // The update depth stays raised: no page refresh while the window goes.
    m_closing = true;
    if (m_blobForm)
        m_blobForm->hide();
    event->accept();
}

// ---------------------------------------------------------------- settings

void TDbExplorerForm::SelectTabOf(const QString &className)
{
    for (int i = 0; i < m_trees->count(); ++i) {
        auto *tree = qobject_cast<TExplorerTree *>(m_trees->widget(i));
        if (tree && tree->Model() && tree->Model()->Top() &&
            tree->Model()->Top()->ClassName() == className) {
            m_trees->setCurrentIndex(i);
            return;
        }
    }
    m_trees->setCurrentIndex(0);
}

namespace {

QString g_settingsKey;

// Settings of pages and viewers that this program does not show: read and written back as
// they are, or with their defaults.
const struct {
    const char *Name;
    const char *Default;
} kCarriedSettings[] = {
    {"ZaV.QuerySplit", "120"},          {"ZaV.ViewStyle", "3"},
    {"ZaV.AutoArrange", "0"},           {"ZaV.Query.RequestLive", "0"},
    {"ZaV.Query.LineDelimit", "---"},   {"ZaV.Query.StmtDelimit", "#0"},
    {"ZaV.Query.Escape", "#0"},         {"ZaV.Query.EscapeQuote", "0"},
    {"ZaV.Query.Comments", "--;/*,*/"}, {"ZaV.ViewEditText", "1"},
    {"ZaV.ViewCompleteText", "0"},      {"ZaV.KeepTreeSync", "1"},
};

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

}  // namespace

void TDbExplorerForm::SetSettingsKey(const QString &key)
{
    g_settingsKey = key;
}

QString TDbExplorerForm::SettingsKey()
{
    return g_settingsKey;
}

void TDbExplorerForm::LoadSettings()
{
    m_settingsLoaded = true;
    const TSettingsSection s(g_settingsKey, QStringLiteral("ZaVForm"), false);
    const QRect bounds = normalGeometry().isValid() ? normalGeometry() : geometry();
    const QRect wanted(s.ReadInt(Name("ZaV.Left"), bounds.left()),
                       s.ReadInt(Name("ZaV.Top"), bounds.top()),
                       s.ReadInt(Name("ZaV.Width"), bounds.width()),
                       s.ReadInt(Name("ZaV.Height"), bounds.height()));
    if (wanted.width() > 100 && wanted.height() > 100)
        setGeometry(wanted);
    ApplyWindowStateSetting(*this, s.ReadInt(Name("ZaV.WindowState"), WindowStateSetting(*this)));
    const int split = s.ReadInt(Name("ZaV.MainSplit"), m_mainSplit);
    if (split > 0)
        m_mainSplit = split;
    m_mainSplitter->setSizes({m_mainSplit, std::max(width() - m_mainSplit, 100)});
    const QList<int> textSizes = m_textSplitter->sizes();
    const int edits = s.ReadInt(Name("ZaV.EditsSplit"), textSizes.value(1));
    if (edits > 0)
        m_textSplitter->setSizes({std::max(textSizes.value(0), 100), edits});
    // Without a stored split the inspector's split follows half its width until it is dragged.
    m_definition->SetMiddle(s.ReadInt(Name("ZaV.PropertySplit"), 0));
    SetToolBarOn(s.ReadBool(Name("ZaV.ToolBar"), true));
    SetStatusBarOn(s.ReadBool(Name("ZaV.StatusBar"), true));
    m_textFont = s.ReadFont(Name("ZaV.TextFont"), TFontSetting());
    QFont font(m_textFont.Face, m_textFont.Size);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(m_textFont.Pitch != 2);
    m_wordWrap = s.ReadBool(Name("ZaV.WordWrap"), false);
    for (QPlainTextEdit *memo : {m_definitionMemo, m_editsMemo}) {
        memo->setFont(font);
        memo->setLineWrapMode(m_wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    m_confirm->setChecked(s.ReadBool(Name("ZaV.ShowConfirms"), true));
    m_warn->setChecked(s.ReadBool(Name("ZaV.ShowWarnings"), true));
    for (const auto &c : kCarriedSettings)
        m_carried.insert(Name(c.Name), s.ReadText(Name(c.Name), Name(c.Default)));
    m_editsMemo->setVisible(m_carried.value(QStringLiteral("ZaV.ViewEditText")) !=
                            QLatin1String("0"));
    SetViewingBlobs(s.ReadBool(Name("ZaV.ViewingBlobs"), false));
    if (m_root) {
        const bool systemData = s.ReadBool(Name("ZaV.ViewSystemData"), m_root->ShowSystemData());
        Guarded([&] { m_root->SetShowSystemData(systemData); });
    }
    QString firstClass;
    if (auto *tree = qobject_cast<TExplorerTree *>(m_trees->widget(0));
        tree && tree->Model() && tree->Model()->Top())
        firstClass = tree->Model()->Top()->ClassName();
    SelectTabOf(s.ReadText(Name("ZaV.ViewRoot"), firstClass));
}

void TDbExplorerForm::StoreSettings()
{
    if (g_settingsKey.isEmpty())
        return;
    TSettingsSection s(g_settingsKey, QStringLiteral("ZaVForm"), true);
    if (!s.IsOpen()) {
        qWarning("The window settings could not be stored: %s", qPrintable(s.Error()));
        return;
    }
    const int state = WindowStateSetting(*this);
    s.WriteInt(Name("ZaV.WindowState"), state);
    if (state == 0) {
        const QRect bounds = geometry();
        s.WriteInt(Name("ZaV.Left"), bounds.left());
        s.WriteInt(Name("ZaV.Top"), bounds.top());
        s.WriteInt(Name("ZaV.Width"), bounds.width());
        s.WriteInt(Name("ZaV.Height"), bounds.height());
    }
    s.WriteInt(Name("ZaV.MainSplit"), m_mainSplitter->sizes().value(0));
    if (m_textSplitter->sizes().value(1) > 0)
        s.WriteInt(Name("ZaV.EditsSplit"), m_textSplitter->sizes().value(1));
    s.WriteInt(Name("ZaV.PropertySplit"), m_definition->Middle());
    s.WriteBool(Name("ZaV.ToolBar"), m_toolBarOn->isChecked());
    s.WriteBool(Name("ZaV.StatusBar"), m_statusBarOn->isChecked());
    TFontSetting font = m_textFont;
    font.Face = m_definitionMemo->font().family();
    font.Size =
        m_definitionMemo->font().pointSize() > 0 ? m_definitionMemo->font().pointSize() : font.Size;
    s.WriteFont(Name("ZaV.TextFont"), font);
    s.WriteBool(Name("ZaV.WordWrap"), m_wordWrap);
    s.WriteBool(Name("ZaV.ShowConfirms"), m_confirmations);
    s.WriteBool(Name("ZaV.ShowWarnings"), m_warnings);
    s.WriteBool(Name("ZaV.ViewingBlobs"), m_viewingBlobs);
    for (const auto &c : kCarriedSettings)
        s.WriteText(Name(c.Name), m_carried.value(Name(c.Name), Name(c.Default)));
    if (m_root)
        s.WriteBool(Name("ZaV.ViewSystemData"), m_root->ShowSystemData());
    if (auto *tree = CurrentTree(); tree && tree->Model() && tree->Model()->Top())
        s.WriteText(Name("ZaV.ViewRoot"), tree->Model()->Top()->ClassName());
    if (!s.Error().isEmpty())
        qWarning("The window settings could not be stored: %s", qPrintable(s.Error()));
}
