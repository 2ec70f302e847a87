/*
 * Builds the test-connection dialog and runs the test on its own QThread, passing the result back
 * to the GUI thread through that thread's finished signal. The constructor lays out the message
 * label, the pending-edit note, the busy bar, the hidden error tree and the buttons. It then sizes
 * and centres the dialog and starts the worker, while a one-second timer refreshes the waiting
 * text as long as m_running is true. ShowResult switches the dialog to its finished state and
 * fills the error tree, and FitHeight recomputes the height after each change in what is shown.
 * Each worker stays in a file-wide list until its finished handler, run on the application object,
 * removes and deletes it, or until WaitForRunningTests collects it.
 */
#include "ui/connectiontestdialog.h"

#include "framework/helpcontexts.h"
#include "framework/userinterface.h"
#include "ui/dialogparts.h"
#include "ui/windowcommands.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The test threads not yet collected; only the GUI thread touches the list.
std::vector<QThread *> &Workers()
{
    // A function-local static shared by every dialog and by the static TestsRunning and
    // WaitForRunningTests.
    static std::vector<QThread *> workers;
    return workers;
}

// Rows as tall as their messages wrapped into the message column's width: a tree's own rows
// keep one line whatever the column's width.
class TWrappingDelegate : public QStyledItemDelegate {
public:
    // Parented to the view, so it is deleted with the tree; m_view supplies the current column
    // width.
    explicit TWrappingDelegate(QTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem wrapped = option;
        // The style wraps only into a valid rectangle; its height is what it measures.
        wrapped.rect = QRect(0, 0, m_view->columnWidth(index.column()), 1);
        wrapped.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeView *m_view;
};

// Buttons land in the row in call order, so the order of calls sets their left-to-right order; the
// accessible name drops the mnemonic marker, so "&Close" reads "Close".
QPushButton *Button(QWidget *parent, QBoxLayout *row, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(QString(caption).remove(u'&'));
    row->addWidget(button);
    return button;
}

}  // namespace

TConnectionTestDialog::TConnectionTestDialog(TConnectionTest test, bool pendingEdits,
                                             QWidget *parent)
    : QDialog(parent, kDialogFlags)
{
    // Alias and timeout are read here because test is moved into the worker's lambda further down.
    const QString alias = test.Alias();
    m_alias = alias;
    m_loginTimeout = test.LoginTimeout();
    m_started = QDateTime::currentMSecsSinceEpoch();
    setObjectName(QStringLiteral("ConnectionTestDlg"));
    // Closing deletes the dialog, and Qt then drops the connections that use it as context, so a
    // result arriving later is never shown.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Test Connection"));
    setAccessibleName(QStringLiteral("Test Connection"));
    SetHelpContext(this, HelpContext::TestConnection);

    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("ResultText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);
    ShowWaiting();
    // Parented to the dialog; it stops itself at the first tick after ShowResult clears m_running.
    auto *ticks = new QTimer(this);
    connect(ticks, &QTimer::timeout, this, [this, ticks] {
        if (m_running)
            ShowWaiting();
        else
            ticks->stop();
    });
    ticks->start(1000);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("PendingNote"));
    m_note->setWordWrap(true);
    if (pendingEdits)
        m_note->setText(QStringLiteral("The changes to %1 that are not applied yet are not part "
                                       "of this test: it opens the alias as applied.")
                            .arg(alias));
    m_note->setVisible(pendingEdits);
    layout->addWidget(m_note);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("Busy"));
    m_busy->setAccessibleName(QStringLiteral("Testing the connection"));
    // A 0..0 range makes the bar an indeterminate busy indicator.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    layout->addWidget(m_busy);
    m_errors = new QTreeWidget(this);
    m_errors->setObjectName(QStringLiteral("ErrorStack"));
    m_errors->setAccessibleName(QStringLiteral("Errors"));
    m_errors->setRootIsDecorated(false);
    m_errors->setHeaderLabels(
        {QStringLiteral("Code"), QStringLiteral("Native error"), QStringLiteral("Message")});
    m_errors->header()->setStretchLastSection(true);
    m_errors->setWordWrap(true);
    m_errors->setTextElideMode(Qt::ElideNone);
    // Only the message column wraps; code and native error stay on one line.
    m_errors->setItemDelegateForColumn(2, new TWrappingDelegate(m_errors));
    // The rows follow the message column's width. (The tree, not the dialog: a resize can
    // come while the dialog's base class hides it on deletion.)
    connect(m_errors->header(), &QHeaderView::sectionResized, m_errors,
            [errors = m_errors] { errors->doItemsLayout(); });
    // Hidden until a failure fills it.
    m_errors->hide();
    layout->addWidget(m_errors, 1);

    auto *row = new QHBoxLayout;
    row->addStretch();
    m_close = Button(this, row, "CloseBtn", QStringLiteral("&Close"));
    m_close->hide();
    m_cancel = Button(this, row, "CancelBtn", QStringLiteral("Cancel"));
    // Cancel is the default while waiting; ShowResult hides it and makes Close the default.
    m_cancel->setDefault(true);
    QPushButton *help = Button(this, row, "HelpBtn", QStringLiteral("&Help"));
    layout->addLayout(row);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this,
            [] { CurrentUI().Help(HelpContext::TestConnection); });

    // Height 0 is only a start: FitHeight sets the height the layout needs at 520 pixels wide.
    resize(520, 0);
    FitHeight(0);
    if (parent) {
        QRect frame(QPoint(), size());
        frame.moveCenter(parent->window()->geometry().center());
        move(frame.topLeft());
    }

    // The worker copies the test; the result reaches the dialog only while it exists.
    auto result = std::make_shared<TConnectionTestResult>();
    // The result lives in a shared_ptr held by both the worker and the finished handler, so the
    // worker's write stays valid even when the dialog is already gone.
    QThread *worker = QThread::create([test = std::move(test), result] { *result = test.Run(); });
    worker->setObjectName(QStringLiteral("ConnectionTest"));
    Workers().push_back(worker);
    // With the dialog as context this handler runs only while the dialog exists.
    connect(worker, &QThread::finished, this, [this, result] { ShowResult(*result); });
    // The application is the context, so collection happens even after the dialog is deleted; the
    // QPointer turns null if WaitForRunningTests already deleted the thread, and the handler then
    // does nothing.
    connect(worker, &QThread::finished, qApp, [guard = QPointer<QThread>(worker)] {
        if (!guard)
            return;
        std::erase(Workers(), guard.data());
        guard->deleteLater();
    });
    worker->start();
}

void TConnectionTestDialog::ShowWaiting()
{
    // Whole seconds, rounded down: 2500 ms shows "2 s", and under one second no count is shown.
    const qint64 seconds = (QDateTime::currentMSecsSinceEpoch() - m_started) / 1000;
    QString text = QStringLiteral("Opening %1... waiting for an answer").arg(m_alias);
    if (seconds > 0)
        text += QStringLiteral(": %1 s").arg(seconds);
    // A timeout of zero or less is reported as none.
    text += m_loginTimeout > 0 ? QStringLiteral(" (gives up after %1 s)").arg(m_loginTimeout)
                               : QStringLiteral(" (no login timeout)");
    m_text->setText(text);
    setAccessibleDescription(text);
}

bool TConnectionTestDialog::TestsRunning()
{
    // A thread that finished but is not yet collected counts as not running.
    return std::any_of(Workers().begin(), Workers().end(),
                       [](QThread *worker) { return worker->isRunning(); });
}

void TConnectionTestDialog::WaitForRunningTests()
{
    // The list is emptied before waiting, and deleting each thread nulls the QPointer in its
    // queued finished handler, so that handler does nothing.
    const std::vector<QThread *> workers = std::exchange(Workers(), {});
    for (QThread *worker : workers) {
        // Blocks the calling thread until each worker ends.
        worker->wait();
        delete worker;
    }
}

void TConnectionTestDialog::ShowResult(const TConnectionTestResult &result)
{
    m_running = false;
    m_busy->hide();
    m_cancel->hide();
    m_close->show();
    m_close->setDefault(true);
    m_close->setFocus();
    if (result.Ok()) {
        m_text->setText(QStringLiteral("%1 opened and closed in %2 ms.")
                            .arg(result.Alias)
                            .arg(result.Milliseconds));
        FitHeight(0);
    } else {
        m_text->setText(QStringLiteral("%1 could not be opened (failed after %2 ms). The engine "
                                       "reported:")
                            .arg(result.Alias)
                            .arg(result.Milliseconds));
        for (const TDBError &entry : result.Errors) {
            auto *item = new QTreeWidgetItem(m_errors);
            item->setText(0, EngineErrorCodeText(entry.ErrorCode));
            item->setText(1, entry.NativeError ? QString::number(entry.NativeError) : QString());
            item->setText(2, entry.Message);
            item->setToolTip(2, entry.Message);
        }
        m_errors->resizeColumnToContents(0);
        m_errors->resizeColumnToContents(1);
        m_errors->show();
        // The error tree gets at least 300 pixels of dialog height.
        FitHeight(300);
    }
    setAccessibleDescription(m_text->text());
    emit resultShown();
}

void TConnectionTestDialog::FitHeight(int atLeast)
{
    // The layout first takes in what was shown or hidden; wrapped text asks for its height at
    // this width.
    QLayout *box = layout();
    box->activate();
    // Wrapping labels make the layout height-for-width; the height is then measured at the
    // dialog's present width.
    const int wanted = box->hasHeightForWidth() ? box->totalHeightForWidth(width())
                                                : box->totalSizeHint().height();
    // The largest of the three wins: wanted 180 with atLeast 300 gives 300.
    resize(width(), std::max({wanted, atLeast, box->totalMinimumSize().height()}));
}

QString TConnectionTestDialog::ResultText() const
{
    return m_text->text();
}

QString TConnectionTestDialog::NoteText() const
{
    // Empty when there were no pending edits, since the note stays hidden then.
    return m_note->isHidden() ? QString() : m_note->text();
}

QStringList TConnectionTestDialog::ErrorRows() const
{
    QStringList rows;
    for (int i = 0; i < m_errors->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_errors->topLevelItem(i);
        rows << QStringList{item->text(0), item->text(1), item->text(2)}.join(u'|');
    }
    return rows;
}
