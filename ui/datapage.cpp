/*
 * Builds the Data page: a filter bar above a grid over a TDataGridModel, and a row label beside a
 * transaction bar below it. NewDataGrid makes the grid and sends the model's read failures to
 * HandleException. The page's user actions reach the model inside Guarded, or through sort in the
 * header's case. ShowTable, ApplyFilter and Reload then refresh the row label themselves, and the
 * model's reset, insert and header signals refresh it too. The model's BeforeChange hook opens a
 * transaction on the bar before any edit, and a rollback on the bar reads the rows again.
 */
#include "ui/datapage.h"

#include "ui/datagridmodel.h"
#include "ui/errorhandler.h"
#include "ui/transactionbar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The grid of the Data and Enter SQL pages: rows as tall as one line, no word wrap, the
// header two lines (name over type).
QTableView *NewDataGrid(QWidget *parent, TDataGridModel *model)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("DataGrid"));
    grid->setModel(model);
    grid->setWordWrap(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at one line of text plus 6 pixels: a font 16 pixels high gives rows of 22.
    // Fixed mode keeps every row at that height rather than sizing each to its contents.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setDefaultSectionSize(120);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The model cannot throw from the view's reads, so it stores the error and emits failed. This
    // handler takes the stored error once and passes it on. The grid is the connection's context,
    // so the connection ends with it.
    QObject::connect(model, &TDataGridModel::failed, grid,
                     [model] { HandleException(model->TakeError()); });
    return grid;
}

TDataPage::TDataPage(const QString &settingsKey, QWidget *parent)
    : QWidget(parent), m_model(new TDataGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *filterBar = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    m_filterColumn = new QComboBox(this);
    m_filterColumn->setObjectName(QStringLiteral("FilterColumn"));
    m_filterColumn->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filterLabel->setBuddy(m_filterColumn);
    m_filterOperator = new QComboBox(this);
    m_filterOperator->setObjectName(QStringLiteral("FilterOperator"));
    m_filterOperator->setAccessibleName(QStringLiteral("Comparison"));
    using Op = TDataFilter::Op;
    // Each item carries its Op as int data, which ApplyFilter and the value box's handler convert
    // back. This list sets only the order shown.
    for (Op op : {Op::Equal, Op::NotEqual, Op::Less, Op::LessOrEqual, Op::Greater,
                  Op::GreaterOrEqual, Op::Like, Op::IsNull, Op::IsNotNull})
        m_filterOperator->addItem(TDataFilter::OperatorText(op), int(op));
    m_filterValue = new QLineEdit(this);
    m_filterValue->setObjectName(QStringLiteral("FilterValue"));
    m_filterValue->setAccessibleName(QStringLiteral("Filter value"));
    m_filterValue->setPlaceholderText(QStringLiteral("value"));
    auto *apply = new QPushButton(QStringLiteral("&Apply"), this);
    apply->setObjectName(QStringLiteral("ApplyFilter"));
    m_edit = new QCheckBox(QStringLiteral("Allow &editing"), this);
    m_edit->setObjectName(QStringLiteral("AllowEditing"));
    filterBar->addWidget(filterLabel);
    filterBar->addWidget(m_filterColumn);
    filterBar->addWidget(m_filterOperator);
    filterBar->addWidget(m_filterValue, 1);
    filterBar->addWidget(apply);
    filterBar->addSpacing(12);
    filterBar->addWidget(m_edit);
    layout->addLayout(filterBar);

    m_grid = NewDataGrid(this, m_model);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no indicator until ShowTable sets the model's sort column.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    layout->addWidget(m_grid, 1);

    m_transaction = new TTransactionBar(settingsKey, this);
    m_rows = new QLabel(this);
    m_rows->setObjectName(QStringLiteral("RowsLabel"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_rows);
    bottom->addWidget(m_transaction, 1);
    layout->addLayout(bottom);

    auto *reload = new QAction(QStringLiteral("&Reload"), this);
    reload->setObjectName(QStringLiteral("ReloadItem"));
    reload->setShortcut(QKeySequence::Refresh);
    // The Reload shortcut works only while focus is inside this page.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto *setNull = new QAction(QStringLiteral("Set to &NULL"), this);
    setNull->setObjectName(QStringLiteral("SetNullItem"));
    // With the ActionsContextMenu policy these become the grid's context menu. Reload is also
    // added to the page, so its shortcut works from the filter bar.
    m_grid->addActions(
        {setNull, reload, m_transaction->CommitAction(), m_transaction->RollbackAction()});
    addAction(reload);

    // Runs before each cell change, so the UPDATE lands in a transaction the bar can commit or
    // roll back.
    m_model->BeforeChange = [this] { m_transaction->Begin(); };
    connect(apply, &QPushButton::clicked, this, &TDataPage::ApplyFilter);
    connect(m_filterValue, &QLineEdit::returnPressed, this, &TDataPage::ApplyFilter);
    // IsNull and IsNotNull take no value, so the value box is disabled while either is chosen.
    connect(m_filterOperator, &QComboBox::currentIndexChanged, this, [this] {
        m_filterValue->setEnabled(
            TDataFilter::TakesValue(Op(m_filterOperator->currentData().toInt())));
    });
    connect(m_edit, &QCheckBox::toggled, this, [this, setNull](bool on) {
        m_model->SetEditable(on);
        setNull->setEnabled(on);
    });
    setNull->setEnabled(false);
    connect(setNull, &QAction::triggered, this, &TDataPage::SetCurrentToNull);
    connect(reload, &QAction::triggered, this, &TDataPage::Reload);
    // After a rollback the server has the rows as they were before the edits, so the grid reads
    // them again. After a commit the grid already shows what the server holds.
    connect(m_transaction, &TTransactionBar::ended, this, [this](bool committed) {
        if (!committed)
            Reload();
    });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TDataPage::HeaderClicked);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // Only long text or binary cells open elsewhere; other cells are edited in place through
        // the edit triggers.
        if (index.data(TDataGridModel::LongRole).toBool())
            emit blobRequested(index);
    });
    // rowsInserted covers blocks appended as the user scrolls. headerDataChanged covers the grid
    // growing once the rows are counted.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDataPage::UpdateRows);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TDataPage::UpdateRows);
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, &TDataPage::UpdateRows);
}

TDataPage::~TDataPage()
{
    // The grid going away may still move its scroll bar to the end, which would count the
    // table's rows for nobody and tell a page that is half destroyed.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->Clear();
}

void TDataPage::ShowTable(TDatabase *database, const QString &schema, const QString &table)
{
    m_database = database;
    // Unchecking emits toggled only if the box was checked; that turns editing off in the model
    // and disables Set to NULL.
    m_edit->setChecked(false);
    m_filterValue->clear();
    m_transaction->SetDatabase(database);
    if (!database) {
        m_model->Clear();
    } else if (!Guarded([&] { m_model->ShowTable(*database, schema, table); })) {
        m_model->Clear();
    }
    // The indicator follows whatever sort column the model chose for the new table.
    m_grid->horizontalHeader()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
    FillFilterColumns();
    UpdateRows();
}

bool TDataPage::ConfirmLeave(TUserInterface &ui)
{
    return m_transaction->ConfirmLeave(ui);
}

void TDataPage::FillFilterColumns()
{
    const QString before = m_filterColumn->currentText();
    m_filterColumn->clear();
    m_filterColumn->addItem(QStringLiteral("(no filter)"));
    for (const TFieldDesc &field : m_model->Fields())
        m_filterColumn->addItem(field.Name);
    // findText gives -1 when the new table lacks the previous column, and 0 for "(no filter)", so
    // both fall back to index 0. For example, "id" found at index 3 stays chosen.
    const int at = m_filterColumn->findText(before);
    m_filterColumn->setCurrentIndex(at > 0 ? at : 0);
}

void TDataPage::ApplyFilter()
{
    if (!m_model->IsTable())
        return;
    TDataFilter filter;
    // Index 0 is "(no filter)": Column then stays empty, so the filter is inactive whatever the
    // operator and value are.
    if (m_filterColumn->currentIndex() > 0)
        filter.Column = m_filterColumn->currentText();
    filter.Operator = TDataFilter::Op(m_filterOperator->currentData().toInt());
    filter.Value = m_filterValue->text();
    // A failing SetFilter goes to the error handler; the row label is refreshed either way.
    Guarded([&] { m_model->SetFilter(filter); });
    UpdateRows();
}

void TDataPage::Reload()
{
    Guarded([this] { m_model->Reload(); });
    UpdateRows();
}

void TDataPage::SetCurrentToNull()
{
    const QModelIndex current = m_grid->currentIndex();
    // Only a valid current cell whose flags mark it editable is set to NULL.
    if (current.isValid() && (m_model->flags(current) & Qt::ItemIsEditable))
        Guarded([&] { m_model->SetValue(current.row(), current.column(), std::nullopt); });
}

void TDataPage::HeaderClicked(int section)
{
    // A click on the column already sorted ascending turns it descending; any other click sorts
    // ascending. With column 2 ascending, clicking 2 gives descending, clicking 2 again gives
    // ascending, and clicking 3 gives 3 ascending.
    const Qt::SortOrder order =
        m_model->SortColumn() == section && m_model->SortOrder() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    m_model->sort(section, order);
    // The indicator is taken from the model, so it shows the sort the model actually holds.
    m_grid->horizontalHeader()->setSortIndicator(m_model->SortColumn(), m_model->SortOrder());
}

void TDataPage::UpdateRows()
{
    const int rows = m_model->rowCount();
    // A statement's result has no row label.
    if (!m_model->IsTable()) {
        m_rows->setText(QString());
        return;
    }
    // Until the table is counted, rowCount is only the first block, for example "First 256 rows
    // (more as you scroll)". %L1 groups digits by locale, as in "12,345 rows".
    const QString count = !m_model->RowCountKnown()
                              ? QStringLiteral("First %L1 rows (more as you scroll)").arg(rows)
                          : rows == 1 ? QStringLiteral("1 row")
                                      : QStringLiteral("%L1 rows").arg(rows);
    m_rows->setText(count +
                    (m_model->Filter().Active() ? QStringLiteral(" (filtered)") : QString()));
}

void TDataPage::showEvent(QShowEvent *event)
{
    // The transaction bar is brought up to date each time the page is shown.
    m_transaction->Update();
    QWidget::showEvent(event);
}
