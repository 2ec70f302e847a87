/*
 * Drives the information area for the object selected in the explorer tree: a title line and the
 * tabs Definition, Summary, Text, Data and Enter SQL. ShowObject takes a model row, decides which
 * tabs the object offers, binds the data pages to its alias's open database and picks a tab;
 * ShowPage then fills that tab from the object. The row is held as a persistent index, and the
 * model's removal, reset and destruction signals let it go. m_filling marks changes the code makes
 * itself, so the tab and row signals they raise are not taken as user actions.
 */
#include "ui/infopages.h"

#include "databases/admincontext.h"
#include "databases/db.h"
#include "databases/dbobjects.h"
#include "eobjects/eobjects.h"
#include "framework/errors.h"
#include "framework/exploreobject.h"
#include "framework/explorelist.h"
#include "framework/helpcontexts.h"
#include "framework/property.h"
#include "framework/userinterface.h"
#include "shell/database.h"
#include "shell/session.h"
#include "ui/datapage.h"
#include "ui/errorhandler.h"
#include "ui/explorermodel.h"
#include "ui/mainwindow.h"
#include "ui/nodeimages.h"
#include "ui/propexplbox.h"
#include "ui/sqlpage.h"
#include "ui/windowcommands.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows the inspector shows of a property list at a level (2 identity and detail rows, 1
// identity rows only, 0 nearly all): positions in definition order.
QList<int> SelectShownProperties(TEProperties *properties, int level)
{
    // A property with a positive level is taken once the asked level reaches it: at 2, levels 1
    // and 2; at 1, level 1 only. At 1 or 2, a property of level 0 or less is never taken. Level 0
    // takes every property except value types 15, 16 and 17, and a negative level takes all.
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

// The alias an object belongs to: the alias itself or an object of what it holds.
TDb *AliasOf(TExploreObject *x)
{
    // Null for an object outside any alias: an object set whose root is not a TDb, or any other
    // kind of object.
    if (auto *alias = dynamic_cast<TDb *>(x))
        return alias;
    auto *objects = dynamic_cast<TEObjects *>(x);
    return objects ? dynamic_cast<TDb *>(objects->Root()) : nullptr;
}

// The alias's open database (null while closed).
TDatabase *OpenDatabaseOf(TDb *alias)
{
    return alias && alias->IsOpen() ? alias->Database() : nullptr;
}

// Whether a database the pages used is still one of its session's (it may have been freed).
bool StillThere(const TAdminContext *context, const TDatabase *database)
{
    // The pointer is only compared, never dereferenced, so a freed database shows as gone once it
    // has left the session's list.
    if (!context)
        return false;
    const std::vector<TDatabase *> &all = context->EngineSession().Databases();
    return database && std::find(all.begin(), all.end(), database) != all.end();
}

}  // namespace

QLabel *InfoLine(QWidget *parent, const char *name)
{
    // No accessible name of its own: a screen reader reads the caption's text as it changes.
    auto *line = new QLabel(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::StyledPanel);
    line->setContentsMargins(4, 2, 4, 2);
    return line;
}

TInfoPages::TInfoPages(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InfoPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_title = InfoLine(this, "DataInfoLine");
    layout->addWidget(m_title);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("InfoPages"));
    m_pages->setAccessibleName(QStringLiteral("Information pages"));
    m_definition = new TPropExplBox(m_pages);
    m_definition->setObjectName(QStringLiteral("PropList"));
    m_definition->setAccessibleName(QStringLiteral("Properties"));
    m_definition->setFocusPolicy(Qt::StrongFocus);
    connect(m_definition, &TPropExplBox::currentPropertyChanged, this, &TInfoPages::Describe);
    // The keyboard entering the inspector shows the current row's description, as a click does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inside = [this](QWidget *w) {
            return w && (w == m_definition || m_definition->isAncestorOf(w));
        };
        // Only focus arriving from outside counts, so moving between rows or into an editor inside
        // the inspector does not send the description again.
        if (inside(now) && !inside(old))
            Describe(m_definition->CurrentProperty());
    });
    QWidget *definition = BuildDefinitionPage();
    QWidget *summary = BuildSummaryPage();
    QWidget *text = BuildTextPage();
    m_dataPage = new TDataPage(TDbExplorerForm::SettingsKey(), m_pages);
    m_sqlPage = new TSqlPage(TDbExplorerForm::SettingsKey(), m_pages);
    auto *dataPage = m_dataPage;
    auto *sql = m_sqlPage;

    // The order of this table must be the Page enumeration's order. Each entry's position becomes
    // the index into m_pageWidgets and m_captions that PageOf, IsPageShown and SetPageShown rely
    // on.
    const struct {
        QWidget *Widget;
        const char *Name;
        const char *Caption;
        THelpContext Help;
    } pages[PageCount] = {
        {definition, "TabDefinition", "Definition", HelpContext::TabDefinition},
        {summary, "TabSummary", "Summary", HelpContext::TabSummary},
        {text, "TabText", "Text", HelpContext::TabText},
        {dataPage, "TabData", "Data", HelpContext::TabData},
        {sql, "TabSQL", "Enter SQL", HelpContext::TabSQL},
    };
    for (const auto &page : pages) {
        page.Widget->setObjectName(QString::fromLatin1(page.Name));
        SetHelpContext(page.Widget, page.Help);
        m_pageWidgets[&page - pages] = page.Widget;
        m_captions[&page - pages] = QString::fromLatin1(page.Caption);
        m_pages->addTab(page.Widget, m_captions[&page - pages]);
    }
    // The pages from Summary on leave the tab bar until ShowObject decides what the object offers.
    for (int i = PageSummary; i < PageCount; ++i)
        SetPageShown(Page(i), false);
    connect(m_dataPage, &TDataPage::blobRequested, this, &TInfoPages::blobRequested);
    connect(m_sqlPage, &TSqlPage::blobRequested, this, &TInfoPages::blobRequested);
    connect(m_pages, &QTabWidget::currentChanged, this, &TInfoPages::currentGridChanged);
    // A tab the user picks is filled at once. Switches made while m_filling is set come from
    // ShowObject or ShowPage, which fill the page themselves.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            ShowPage(PageOf(m_pages->widget(index)));
    });
    layout->addWidget(m_pages);
}

void TInfoPages::Describe(TEProperty *property)
{
    // Rows cleared or refilled by the code raise currentPropertyChanged too, and m_filling keeps
    // them from replacing the description. If GetDescription throws, Guarded handles it and an
    // empty text is sent.
    if (m_filling || !property)
        return;
    QString text;
    Guarded([&] { text = property->GetDescription(); });
    emit descriptionChanged(text);
}

QWidget *TInfoPages::BuildDefinitionPage()
{
    // The filter over the inspector, the node's own buttons below it.
    auto *page = new QWidget(m_pages);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(2, 2, 2, 0);
    auto *label = new QLabel(QStringLiteral("&Filter:"), page);
    m_filter = new QLineEdit(page);
    m_filter->setObjectName(QStringLiteral("PropFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter properties"));
    m_filter->setAccessibleDescription(QStringLiteral("Shows the rows whose name or value holds "
                                                      "the text"));
    m_filter->setPlaceholderText(QStringLiteral("Name or value"));
    m_filter->setClearButtonEnabled(true);
    label->setBuddy(m_filter);
    m_changedOnly = new QCheckBox(QStringLiteral("Show &changed only"), page);
    m_changedOnly->setObjectName(QStringLiteral("PropChangedOnly"));
    m_changedOnly->setAccessibleName(QStringLiteral("Show changed only"));
    m_changedOnly->setToolTip(QStringLiteral("Only the rows that are not applied yet or differ "
                                             "from the default"));
    filterRow->addWidget(label);
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_changedOnly);
    column->addLayout(filterRow);
    connect(m_filter, &QLineEdit::textChanged, this, &TInfoPages::FilterChanged);
    connect(m_changedOnly, &QCheckBox::toggled, this, &TInfoPages::FilterChanged);
    // The inspector asks this predicate about each row it adds. The filter widgets only ask for a
    // refill, through FilterChanged.
    m_definition->SetRowFilter([this](TEProperty *property) { return PassesFilter(property); });
    column->addWidget(m_definition, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(2, 0, 2, 2);
    m_testConnection = new QPushButton(QStringLiteral("&Test Connection"), page);
    m_testConnection->setObjectName(QStringLiteral("TestConnectionBtn"));
    m_testConnection->setAccessibleName(QStringLiteral("Test Connection"));
    m_testConnection->setToolTip(QStringLiteral("Open and close the alias to test its connection"));
    m_testConnection->setAutoDefault(false);
    SetHelpContext(m_testConnection, HelpContext::TestConnection);
    // Stays hidden until the owner calls SetTestConnectionOffered.
    m_testConnection->hide();
    connect(m_testConnection, &QPushButton::clicked, this, &TInfoPages::testConnectionRequested);
    buttons->addWidget(m_testConnection);
    buttons->addStretch();
    column->addLayout(buttons);
    // Focus given to the page (F12 from the tree) goes to the rows.
    page->setFocusProxy(m_definition);
    return page;
}

void TInfoPages::FilterChanged()
{
    // The filter matters only on the Definition tab. Switching to that tab later refills the rows
    // through ShowPage anyway.
    if (TExploreObject *shown = Shown(); shown && CurrentPage() == PageDefinition)
        FillInspector(shown);
}

bool TInfoPages::PassesFilter(TEProperty *property) const
{
    bool passes = true;
    // If a property throws, Guarded handles it and the row keeps whatever passes held at that
    // point, which is true if the throw came first. Changed-only keeps rows with a pending edit or
    // a value other than the default. The trimmed text must then appear in the display name or in
    // GetText(1), ignoring case.
    Guarded([&] {
        if (m_changedOnly->isChecked())
            passes =
                property->PendingState() != ZaVEdit::Unchanged || property->DiffersFromDefault();
        const QString text = m_filter->text().trimmed();
        if (passes && !text.isEmpty())
            passes = property->GetDisplayName().contains(text, Qt::CaseInsensitive) ||
                     property->GetText(1).contains(text, Qt::CaseInsensitive);
    });
    return passes;
}

void TInfoPages::SetTestConnectionOffered(bool shown, bool enabled)
{
    m_testConnection->setVisible(shown);
    m_testConnection->setEnabled(enabled);
}

QWidget *TInfoPages::BuildTextPage()
{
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
    // The memo's focus-out is caught by eventFilter, which stores the typed text on the shown
    // object.
    m_definitionMemo->installEventFilter(this);
    textLayout->addWidget(m_textSplitter);
    return text;
}

QWidget *TInfoPages::BuildSummaryPage()
{
    // One model, shown as icons or a list by a list view and with a column per property by a
    // tree view: the View submenu switches between them.
    m_summary = new QStackedWidget(m_pages);
    m_summaryModel = new QStandardItemModel(m_summary);
    m_summaryList = new QListView(m_summary);
    m_summaryList->setObjectName(QStringLiteral("SummaryView"));
    m_summaryList->setAccessibleName(QStringLiteral("Summary"));
    m_summaryDetail = new QTreeView(m_summary);
    m_summaryDetail->setObjectName(QStringLiteral("SummaryDetail"));
    m_summaryDetail->setAccessibleName(QStringLiteral("Summary"));
    m_summaryDetail->setRootIsDecorated(false);
    m_summaryDetail->setUniformRowHeights(true);
    m_summaryDetail->setSortingEnabled(false);
    m_summaryDetail->header()->setSectionsClickable(false);
    // Both views share m_summaryModel and the same context menu. Activating a row asks for the
    // name in its first column to be shown in the tree.
    for (QAbstractItemView *view :
         std::initializer_list<QAbstractItemView *>{m_summaryList, m_summaryDetail}) {
        view->setModel(m_summaryModel);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
            m_summaryMenu->popup(view->viewport()->mapToGlobal(at));
        });
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
            emit summaryShowInTree(m_summaryModel->item(index.row(), 0)->text());
        });
        m_summary->addWidget(view);
    }

    m_summaryMenu = new QMenu(this);
    m_summaryMenu->setObjectName(QStringLiteral("SummaryMenu"));
    QMenu *view = m_summaryMenu->addMenu(QStringLiteral("&View"));
    auto *styles = new QActionGroup(view);
    // The captions are indexed by the style value, so they must follow the order LargeIcons to
    // Detail. Each action keeps its style in its data, which SetSummaryStyle reads to tick it.
    const char *const captions[] = {"Lar&ge Icons", "S&mall Icons", "&List", "&Detail"};
    for (int style = LargeIcons; style <= Detail; ++style) {
        QAction *item = view->addAction(QString::fromLatin1(captions[style]));
        item->setCheckable(true);
        item->setData(style);
        styles->addAction(item);
        connect(item, &QAction::triggered, this, [this, style] { SetSummaryStyle(style); });
    }
    view->addSeparator();
    QAction *arrange = view->addAction(QStringLiteral("&Auto Arrange"));
    arrange->setCheckable(true);
    connect(arrange, &QAction::toggled, this, &TInfoPages::SetAutoArrange);
    SetSummaryStyle(m_viewStyle);
    return m_summary;
}

void TInfoPages::SetSummaryStyle(int style)
{
    // An unknown style falls back to Detail. Icon styles flow left to right and wrap; with auto
    // arrange they are laid out again on resize and cannot be moved, and without it they can be
    // dragged freely. Only large icons get 32-pixel images and a 96 by 64 grid.
    m_viewStyle = style >= LargeIcons && style <= Detail ? style : Detail;
    const bool icons = m_viewStyle == LargeIcons || m_viewStyle == SmallIcons;
    m_summaryList->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    m_summaryList->setFlow(icons ? QListView::LeftToRight : QListView::TopToBottom);
    m_summaryList->setWrapping(true);
    m_summaryList->setResizeMode(icons && m_autoArrange ? QListView::Adjust : QListView::Fixed);
    m_summaryList->setMovement(icons && !m_autoArrange ? QListView::Free : QListView::Static);
    const int size = m_viewStyle == LargeIcons ? 32 : 16;
    m_summaryList->setIconSize(QSize(size, size));
    m_summaryList->setGridSize(m_viewStyle == LargeIcons ? QSize(96, 64) : QSize());
    m_summary->setCurrentWidget(m_viewStyle == Detail ? static_cast<QWidget *>(m_summaryDetail)
                                                      : m_summaryList);
    // The View submenu is the first action of the summary menu. Only its style actions carry data,
    // so the separator and Auto Arrange are left alone.
    const QList<QAction *> items = m_summaryMenu->actions().value(0)->menu()->actions();
    for (QAction *item : items) {
        if (item->isCheckable() && item->data().isValid())
            item->setChecked(item->data().toInt() == m_viewStyle);
    }
    // Large icons need the large images.
    if (TExploreObject *shown = Shown();
        shown && IsPageShown(PageSummary) && CurrentPage() == PageSummary)
        FillSummary(shown);
}

void TInfoPages::SetAutoArrange(bool on)
{
    m_autoArrange = on;
    const QList<QAction *> items = m_summaryMenu->actions().value(0)->menu()->actions();
    // The last action of the View submenu is Auto Arrange. Called from its toggled signal, the
    // check already matches. Called from code, setChecked re-enters this method once through
    // toggled; after that the states agree and the calls stop.
    if (QAction *item = items.value(items.size() - 1); item && item->isChecked() != on)
        item->setChecked(on);
    SetSummaryStyle(m_viewStyle);
}

QWidget *TInfoPages::SummaryWidget() const
{
    return m_summary->currentWidget();
}

int TInfoPages::CurrentPage() const
{
    return PageOf(m_pages->currentWidget());
}

int TInfoPages::PageOf(const QWidget *widget) const
{
    const auto at = std::find(std::begin(m_pageWidgets), std::end(m_pageWidgets), widget);
    // -1 for a widget that is not one of the pages.
    return at == std::end(m_pageWidgets) ? -1 : int(at - std::begin(m_pageWidgets));
}

bool TInfoPages::IsPageShown(Page page) const
{
    return m_pages->indexOf(m_pageWidgets[page]) >= 0;
}

void TInfoPages::SetPageShown(Page page, bool shown)
{
    // A page not offered leaves the tab bar (a hidden tab would still be reported to a screen
    // reader); its widget stays with the tab widget.
    if (shown == IsPageShown(page))
        return;
    if (!shown) {
        m_pages->removeTab(m_pages->indexOf(m_pageWidgets[page]));
        return;
    }
    // A new tab goes after the shown pages that come before it in page order. With Definition and
    // Data shown, showing Text counts only Definition and inserts at 1, between the two.
    int at = 0;
    for (int p = 0; p < page; ++p)
        at += IsPageShown(Page(p)) ? 1 : 0;
    m_pages->insertTab(at, m_pageWidgets[page], m_captions[page]);
}

void TInfoPages::SetTitle(const QString &text)
{
    m_title->setText(text);
}

void TInfoPages::ClearRows()
{
    // ClearRows empties only the inspector, while Clear also empties the definition memo and the
    // title. Both raise m_filling so the emptied rows produce no description.
    m_filling = true;
    m_definition->Clear();
    m_filling = false;
}

void TInfoPages::Clear()
{
    m_filling = true;
    m_definition->Clear();
    m_definitionMemo->clear();
    m_filling = false;
    m_title->clear();
}

TExploreObject *TInfoPages::Shown() const
{
    return TExplorerModel::ObjectOf(m_shown);
}

void TInfoPages::FollowModel(const QAbstractItemModel *model)
{
    // Connects once per model. The same model keeps its connections, another model drops the old
    // ones first, and a null model ends the following.
    if (model == m_followed)
        return;
    for (const QMetaObject::Connection &c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    m_followed = model;
    if (!model)
        return;
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TInfoPages::RowsLeaving),
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] {
                    if (m_shown.isValid())
                        LetShownGo();
                }),
        // With its tree: the rows no longer exist, the objects still do.
        connect(model, &QObject::destroyed, this, [this] {
            m_followed = nullptr;
            m_modelConnections.clear();
            m_shown = QPersistentModelIndex();
            UnbindDataPages();
            ClearRows();
        })};
}

void TInfoPages::RowsLeaving(const QModelIndex &parent, int first, int last)
{
    // Walks from the shown row up through its ancestors, so removing any row above it counts too.
    // With a table shown under alias row 3 of the root, removing root rows 2 to 4 reaches the
    // alias index, whose parent is the root, and lets the table go.
    for (QModelIndex row = m_shown; row.isValid(); row = row.parent()) {
        if (row.parent() == parent && row.row() >= first && row.row() <= last) {
            LetShownGo();
            return;
        }
    }
}

void TInfoPages::LetShownGo()
{
    // The index is cleared first, so handlers of shownLeft find nothing shown.
    m_shown = QPersistentModelIndex();
    UnbindDataPages();
    ClearRows();
    emit shownLeft();
}

void TInfoPages::ShowObject(const QModelIndex &row, bool rawAttributes)
{
    TExploreObject *x = TExplorerModel::ObjectOf(row);
    FollowModel(row.model());
    auto reset = qScopeGuard([this] { m_filling = false; });
    m_rawAttributes = rawAttributes;
    // The class's type object identifies the class. When the new object has the same class as the
    // last one, its current tab is kept if offered, so stepping between two tables stays on Data.
    const void *cls = x ? static_cast<const void *>(&x->ClassType()) : nullptr;
    const int keep = x && cls == m_lastShownClass ? CurrentPage() : -1;
    bool visible[PageCount] = {};
    if (x) {
        // Definition shows for any TEObject or an object with properties, and Summary for object
        // sets. Text and Data depend on the object's enabled operations, and Data only for a
        // dataset. Enter SQL shows only when the alias is open and its children are loaded and not
        // empty.
        visible[PageDefinition] =
            x->InheritsFrom(ClassOf<TEObject>()) || x->Properties()->Count() > 0;
        visible[PageSummary] = x->InheritsFrom(ClassOf<TEObjectSet>());
        visible[PageText] = x->EnabledOps() & ZaVOp::Text;
        visible[PageData] = x->GetKind() == ZaVKind::Dataset && (x->EnabledOps() & ZaVOp::Data);
        // The open alias that holds something, or an object of it.
        TDb *alias = AliasOf(x);
        visible[PageSQL] =
            OpenDatabaseOf(alias) && alias->Children()->Loaded() && alias->Children()->Count() > 0;
    }
    // Binding comes before the tabs change, and it may ask about the previous alias's open
    // transaction.
    BindDataPages(x);
    // Adding and removing tabs moves the current tab, and m_filling keeps that from filling pages
    // before the new object is stored in m_shown.
    m_filling = true;
    for (int i = 0; i < PageCount; ++i)
        SetPageShown(Page(i), visible[i]);
    m_filling = false;
    m_lastShownClass = cls;
    m_shown = x ? QPersistentModelIndex(row) : QPersistentModelIndex();
    // If the kept tab is not offered, the first offered tab in page order is shown; if none is
    // offered, the whole tab widget is hidden. The scope guard clears m_filling if anything throws
    // on the way.
    int page = keep >= 0 && visible[keep] ? keep : -1;
    for (int i = 0; page < 0 && i < PageCount; ++i) {
        if (visible[i])
            page = i;
    }
    m_pages->setVisible(page >= 0);
    if (page >= 0)
        ShowPage(page);
}

QAbstractItemView *TInfoPages::CurrentGrid() const
{
    if (m_pages->currentWidget() == m_dataPage)
        return m_dataPage->Grid();
    if (m_pages->currentWidget() == m_sqlPage)
        return m_sqlPage->Grid();
    return nullptr;
}

void TInfoPages::BindDataPages(TExploreObject *x)
{
    // Objects of the same open database keep the pages bound, together with the table they show. A
    // closed alias or an object outside any alias binds to nothing. The old database is checked
    // against its session before ConfirmEndTransaction is called, since it may already have been
    // freed.
    TDatabase *database = x ? OpenDatabaseOf(AliasOf(x)) : nullptr;
    if (database == m_pagesDatabase)
        return;
    // Another alias: an open transaction of the one before is not left behind unasked.
    if (StillThere(m_pagesContext, m_pagesDatabase))
        Guarded([this] { ConfirmEndTransaction(m_pagesContext->UI(), *m_pagesDatabase); });
    UnbindDataPages();
    m_pagesDatabase = database;
    m_pagesContext = database ? &TAdminContext::Of(*x) : nullptr;
}

void TInfoPages::UnbindDataPages()
{
    m_pagesDatabase = nullptr;
    m_pagesContext = nullptr;
    // Clearing m_dataTable makes the next Data tab load its table, even one with the same schema
    // and name.
    m_dataTable.clear();
    m_dataPage->ShowTable(nullptr, QString(), QString());
    m_sqlPage->SetDatabase(nullptr, QString());
}

void TInfoPages::ShowPage(int page)
{
    // The flag keeps the currentChanged handler from calling ShowPage again for this same switch.
    m_filling = true;
    m_pages->setCurrentWidget(m_pageWidgets[page]);
    m_filling = false;
    TExploreObject *shown = Shown();
    if (!shown)
        return;
    const QString name = shown->Name();
    switch (page) {
    case PageDefinition:
        m_title->setText(QStringLiteral("Definition of %1").arg(name));
        SetHelpContext(m_definition, shown->HelpContext() != THelpContext::None
                                         ? shown->HelpContext()
                                         : HelpContext::TabDefinition);
        FillInspector(shown);
        // An object with no definition rows but editable text goes straight to the Text tab. The
        // recursion ends there, since that case does not recurse.
        if (m_definition->Count() == 0 && IsPageShown(PageText) &&
            (shown->EnabledOps() & ZaVOp::TextEditable))
            ShowPage(PageText);
        break;
    case PageSummary:
        m_title->setText(QStringLiteral("Summary of %1").arg(name));
        FillSummary(shown);
        break;
    case PageText:
        FillText(shown);
        break;
    case PageData:
        m_title->setText(QStringLiteral("Contents of %1").arg(name));
        if (auto *table = dynamic_cast<TDbTable *>(shown)) {
            // Schema and table name, joined by a line break, identify the table, so showing the
            // same table again does not reload the grid.
            const QString key = table->Schema() + u'\n' + table->TableName();
            if (key != m_dataTable) {
                m_dataTable = key;
                m_dataPage->ShowTable(m_pagesDatabase, table->Schema(), table->TableName());
            }
        }
        break;
    case PageSQL:
        if (TDb *alias = AliasOf(shown)) {
            m_title->setText(
                QStringLiteral("Execute SQL queries in database %1").arg(alias->Name()));
            // SetDatabase is called only when the page holds another database, not again for the
            // same one.
            if (m_sqlPage->Database() != m_pagesDatabase)
                m_sqlPage->SetDatabase(m_pagesDatabase, alias->Name());
        }
        break;
    default:
        break;
    }
}

void TInfoPages::FillInspector(TExploreObject *x)
{
    // FillStarted and FillEnded are optional hooks around the refill. The scope guard runs
    // FillEnded and clears m_filling even when an exception leaves early.
    if (FillStarted)
        FillStarted();
    m_filling = true;
    auto end = qScopeGuard([this] {
        m_filling = false;
        if (FillEnded)
            FillEnded();
    });
    TEProperties *props = x->Properties();
    QList<int> rows = SelectShownProperties(props, m_rawAttributes ? 0 : 2);
    // Asking for the display text once resolves the property's editor and value list.
    for (int index : rows) {
        // Each failing property is reported on its own and the loop goes on, so one bad value does
        // not keep the others off the list.
        try {
            props->Property(index)->GetText(0);
        } catch (const EZaVError &) {
            HandleException(std::current_exception());
        }
    }
    // The current row is remembered by display name before clearing and found again ignoring case.
    // When it is gone, the first row becomes current.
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

void TInfoPages::SetEditsShown(bool shown)
{
    m_editsShown = shown;
    TExploreObject *x = Shown();
    // The pending-changes memo appears only when asked for and when the shown object's text is
    // editable.
    m_editsMemo->setVisible(shown && x && (x->EnabledOps() & ZaVOp::TextEditable));
}

void TInfoPages::FillText(TExploreObject *x)
{
    m_title->setText(QStringLiteral("Text of %1").arg(x->Name()));
    m_filling = true;
    Guarded([&] {
        // GetText(2) feeds the pending changes and GetText(0) the text itself. The memo is then
        // marked unmodified, so eventFilter stores only what the user types.
        m_editsMemo->setPlainText(x->GetText(2));
        m_definitionMemo->setPlainText(x->GetText(0));
    });
    const bool editable = x->EnabledOps() & ZaVOp::TextEditable;
    m_definitionMemo->setReadOnly(!editable);
    m_editsMemo->setVisible(m_editsShown && editable);
    m_definitionMemo->document()->setModified(false);
    m_filling = false;
}

void TInfoPages::FillSummary(TExploreObject *x)
{
    // The model is cleared outside the guarded block, so a failure part way leaves the summary
    // empty or holding the rows appended so far.
    m_summaryModel->clear();
    Guarded([&] {
        TWaitCursor wait;
        if (!x->Children()->Loaded())
            x->EnsureLoaded();
        TExploreList *children = x->Children();
        // The columns: the properties the set's objects show at the summary's level (all of
        // them with raw attributes), taken from the first object; all are of one kind.
        QStringList names{QStringLiteral("Name")};
        QStringList columns;
        if (children->Count() > 0) {
            TEProperties *first = children->Item(0)->Properties();
            // Columns are matched by property name in each child, and a child lacking one gets an
            // empty cell. Example: with one selected property the model has two columns, Name and
            // that property's display name.
            for (int index : SelectShownProperties(first, m_rawAttributes ? 0 : 1)) {
                columns << first->Property(index)->Name();
                names << first->Property(index)->GetDisplayName();
            }
        }
        m_summaryModel->setColumnCount(int(names.size()));
        m_summaryModel->setHorizontalHeaderLabels(names);
        const bool large = m_viewStyle == LargeIcons;
        for (int i = 0; i < children->Count(); ++i) {
            TExploreObject *child = children->Item(i);
            QList<QStandardItem *> row{new QStandardItem(NodeIcon(child, large), child->Name())};
            TEProperties *properties = child->Properties();
            properties->Load();
            for (const QString &column : columns) {
                auto *p = dynamic_cast<TEProperty *>(properties->Find(column));
                row << new QStandardItem(p ? p->GetText(1) : QString());
            }
            m_summaryModel->appendRow(row);
        }
        for (int c = 0; c < names.size(); ++c)
            m_summaryDetail->resizeColumnToContents(c);
    });
}

void TInfoPages::SaveText()
{
    // The pending-changes memo is saved only while it has the focus; otherwise the definition text
    // is.
    const QPlainTextEdit *memo = m_editsMemo->hasFocus() ? m_editsMemo : m_definitionMemo;
    TFileRequest request;
    request.Filter = QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*");
    request.DefaultExt = QStringLiteral("txt");
    request.OverwritePrompt = true;
    const std::optional<QString> file = CurrentUI().SaveFileName(request);
    if (!file)
        return;
    QFile out(*file);
    // A failure to open or to write shows the file name and the device's error text.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(memo->toPlainText().toUtf8()) < 0)
        ShowMessage(QStringLiteral("Error"),
                    QStringLiteral("Cannot write %1: %2").arg(*file, out.errorString()),
                    TMsgButton::Ok, TMsgIcon::Error);
}

bool TInfoPages::eventFilter(QObject *watched, QEvent *event)
{
    // The text typed into the Text page is stored when the focus leaves it.
    if (watched == m_definitionMemo && event->type() == QEvent::FocusOut && Shown() &&
        m_definitionMemo->document()->isModified() && !m_definitionMemo->isReadOnly()) {
        // The modified flag is cleared before SetText, so a text the object refuses is not sent
        // again at the next focus loss unless it is edited again. The pending-changes memo is read
        // again either way, and the event then goes on to the memo.
        TExploreObject *o = Shown();
        const QString text = m_definitionMemo->toPlainText();
        m_definitionMemo->document()->setModified(false);
        Guarded([&] { o->SetText(text); });
        Guarded([&] { m_editsMemo->setPlainText(o->GetText(2)); });
    }
    return QWidget::eventFilter(watched, event);
}
