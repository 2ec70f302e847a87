/*
 * Shows the rows of a version-information request in a read-only table whose first row gives the
 * column titles and each later row one line of cells. Each column is as wide as the larger of its
 * content and the form's width for it, and the summed width, with the frame and a vertical scroll
 * bar, may widen the dialog past the form's client width. A Copy shortcut local to the grid puts
 * SelectedText on the clipboard.
 */
#include "ui/verinfodialog.h"

#include "ui/dialogparts.h"

#include "config/verinfo.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>

TVerInfoDialog::TVerInfoDialog(const TVersionInfoRequest &request, QWidget *parent)
    : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("VerInfoForm"));
    setWindowTitle(TVerInfoForm::Caption);
    auto *layout = new QVBoxLayout(this);

    // The title row fixes the column count: a shorter data row gets empty cells through value(c),
    // and a longer one loses its extra cells.
    const int columns = request.Rows.isEmpty() ? 0 : int(request.Rows.first().size());
    // The title row is not a table row; for an empty request size() - 1 is -1, which max turns
    // into 0.
    m_grid = new QTableWidget(std::max<int>(request.Rows.size() - 1, 0), columns, this);
    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    m_grid->setAccessibleName(TVerInfoForm::Caption);
    if (!request.Rows.isEmpty())
        m_grid->setHorizontalHeaderLabels(request.Rows.first());
    for (int r = 1; r < request.Rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem(request.Rows[r].value(c));
            if (c > 0)  // numbers, dates and sizes line up on the right
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(r - 1, c, item);
        }
    }
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_grid->setShowGrid(true);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setHighlightSections(false);
    // Rows are at least the form's height and at least the font's height plus 4 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(
        std::max(TVerInfoForm::RowHeight, fontMetrics().height() + 4));
    // At least the form's widths, wider where the content needs it.
    m_grid->resizeColumnsToContents();
    // The frame counts on both sides of the grid.
    int gridWidth = 2 * m_grid->frameWidth();
    for (int c = 0; c < columns; ++c) {
        // Columns beyond the form's width table keep their content width.
        if (c < int(std::size(TVerInfoForm::ColumnWidths)))
            m_grid->setColumnWidth(c,
                                   std::max(m_grid->columnWidth(c), TVerInfoForm::ColumnWidths[c]));
        gridWidth += m_grid->columnWidth(c);
    }
    // Room for a vertical scroll bar, so that it does not cover the last column when the rows
    // overflow.
    gridWidth += m_grid->verticalScrollBar()->sizeHint().width();
    layout->addWidget(m_grid, 1);

    auto *copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C acts only while the grid itself has focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(SelectedText()); });
    m_grid->addAction(copy);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    layout->addLayout(buttons);
    const TFormButtons row =
        AddFormButtons(*this, buttons, {"BtnOK", TVerInfoForm::BtnOK}, {nullptr, QString()},
                       {"BtnHelp", TVerInfoForm::BtnHelp}, request.HelpContext);
    SetTabOrder({m_grid, row.Ok, row.Help});
    m_grid->setFocus();

    // The form's client area, wider when the columns need it.
    const int margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    FixAndCentre(*this, QSize(std::max(TVerInfoForm::ClientWidth, gridWidth + margins),
                              TVerInfoForm::ClientHeight));
}

QString TVerInfoDialog::SelectedText() const
{
    QStringList lines;
    // Each range is written row by row in the order the grid reports; a cell without an item gives
    // an empty field, so the columns stay aligned. Selecting two rows of three cells gives two
    // lines of three tab-separated fields.
    for (const QTableWidgetSelectionRange &range : m_grid->selectedRanges()) {
        for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
            QStringList cells;
            for (int c = range.leftColumn(); c <= range.rightColumn(); ++c)
                cells << (m_grid->item(r, c) ? m_grid->item(r, c)->text() : QString());
            lines << cells.join(u'\t');
        }
    }
    return lines.join(u'\n');
}
