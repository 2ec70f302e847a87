/*
 * Runs one SQL statement at a time against the chosen database on a worker thread and shows its
 * result in a grid, with a per-alias history of statements. Run records the statement, chooses a
 * transaction (the user's open one, a new one through the transaction bar, or a quiet one for an
 * apparent query), then starts a QThread that executes and fetches the first block into a TRun.
 * Finish runs on the window's thread through a queued connection, ends a quiet transaction and
 * hands the cursor to the model. While m_running is set, Run is disabled and the editor is
 * read-only. SetDatabase and the destructor cancel and wait for a running statement before the
 * database changes.
 */
#include "ui/sqlpage.h"

#include "ui/datagridmodel.h"
#include "ui/datapage.h"
#include "ui/errorhandler.h"
#include "ui/transactionbar.h"
#include "ui/windowsettings.h"

#include "shell/database.h"
#include "shell/datacursor.h"
#include "shell/dbengineerror.h"
#include "framework/plural.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The user hive's section of an alias's history (a backslash would make a key path of it).
QString HistorySection(const QString &alias)
{
    // A backslash in the alias becomes a slash, so an alias "a\b" gives the section
    // "SQLHistory\a/b" rather than two nested keys.
    return QStringLiteral("SQLHistory\\") + QString(alias).replace(u'\\', u'/');
}

// The words of a statement outside its quotes and comments, upper case, with ";" for each
// statement end that has more text after it and "?" where the servers' rules differ on where
// a quoted text or comment ends (a backslash in quotes, a dollar, a comment the server runs).
QStringList StatementWords(const QString &sql)
{
    QStringList words;
    const qsizetype n = sql.size();
    bool ended = false;
    // Example: "SELECT 1; DROP T" gives SELECT, ;, DROP, T; "SELECT 1;" with only spaces after it
    // gives SELECT alone, since ";" is emitted only when more text follows.
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        // Skips to the newline, or to the end of text if there is none; "--x" instead falls
        // through as two minus signs and a word.
        if (c == u'-' && next == u'-' && (i + 2 == n || sql[i + 2].isSpace())) {
            // (Without the space after it, some servers read no comment: its words count.)
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            if (i + 2 < n && sql[i + 2] == u'!')
                words << QStringLiteral("?");
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            // A quote inside is doubled; a backslash escapes it on some servers only.
            for (++i; i < n; ++i) {
                // The backslash only adds "?", it does not skip the next character, so the quote
                // after it still ends the text here.
                if (sql[i] == u'\\') {
                    words << QStringLiteral("?");
                } else if (sql[i] == c) {
                    // A doubled quote stays inside the text.
                    if (i + 1 < n && sql[i + 1] == c)
                        ++i;
                    else
                        break;
                }
            }
            // Steps past the closing quote; an unterminated quote leaves i at n + 1, which ends
            // the loop.
            ++i;
            // Quoted text after a ";" counts as a following statement.
            if (ended)
                words << QStringLiteral(";");
            ended = false;
        } else if (c == u'$') {
            words << QStringLiteral("?");  // a dollar-quoted text, or part of a name
            ++i;
        } else if (c == u';') {
            // Only remembered; the ";" word waits for the next non-space character.
            ended = true;
            ++i;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            // Digits and underscores continue a word but cannot start one.
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_'))
                ++i;
            if (ended)
                words << QStringLiteral(";");
            ended = false;
            words << sql.mid(start, i - start).toUpper();
        } else {
            // Digits, operators and other punctuation after a ";" also count as more text.
            if (!c.isSpace() && ended) {
                words << QStringLiteral(";");
                ended = false;
            }
            ++i;
        }
    }
    return words;
}

QString Millis(qint64 ms)
{
    // %L1 groups digits by the locale, so 1234 shows as "1,234 ms" in an English locale.
    return QStringLiteral("%L1 ms").arg(ms);
}

}  // namespace

// A statement running on its worker: what the worker leaves for the window.
struct TSqlPage::TRun {
    // Created on the window's thread, executed on the worker, then moved to the model when the
    // statement returns rows.
    std::unique_ptr<TDataCursor> Cursor;
    std::unique_ptr<QThread> Thread;
    // The first block of rows, fetched on the worker so the grid can show them at once.
    QList<TRecord> First;
    // Any exception from the worker, rethrown and sorted in Finish.
    std::exception_ptr Error;
    // Milliseconds on the worker, set on both the success and the failure path.
    qint64 Elapsed = 0;
    // The transaction was opened for this statement that looks as if it only reads; the
    // server's word on whether it wrote decides whether it stays open for the user to end.
    bool Quiet = false;
    // Set only for a quiet run whose execute and fetch both succeeded; empty otherwise, which
    // EndQuiet treats as "may have written".
    std::optional<bool> Wrote;
};

TSqlPage::TSqlPage(const QString &settingsKey, QWidget *parent)
    : QWidget(parent), m_settingsKey(settingsKey), m_model(new TDataGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *historyLabel = new QLabel(QStringLiteral("&History:"), this);
    m_history = new QComboBox(this);
    m_history->setObjectName(QStringLiteral("HistoryBox"));
    m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_history->setMinimumContentsLength(30);
    historyLabel->setBuddy(m_history);
    m_run = new QPushButton(QStringLiteral("&Run"), this);
    m_run->setObjectName(QStringLiteral("RunButton"));
    m_run->setToolTip(QStringLiteral("Run the statement (Ctrl+Enter)"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    top->addWidget(historyLabel);
    top->addWidget(m_history, 1);
    top->addWidget(m_run);
    top->addWidget(m_cancel);
    layout->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    m_editor = new QPlainTextEdit(split);
    m_editor->setObjectName(QStringLiteral("StatementEditor"));
    m_editor->setAccessibleName(QStringLiteral("Statement"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setPlaceholderText(QStringLiteral("SQL statement; Ctrl+Enter runs it"));
    // The grid shares the page's model, which Finish fills and SetDatabase and Run clear.
    m_grid = NewDataGrid(split, m_model);
    split->addWidget(m_editor);
    split->addWidget(m_grid);
    // Gives the grid the split's extra height; the editor keeps its own.
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("ResultLabel"));
    m_transaction = new TTransactionBar(settingsKey, this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_result);
    bottom->addWidget(m_transaction, 1);
    layout->addLayout(bottom);
    // Commit and Rollback become context actions of the grid as well as of the bar.
    m_grid->addActions({m_transaction->CommitAction(), m_transaction->RollbackAction()});

    // Lets eventFilter take Ctrl+Enter before the editor inserts a line break.
    m_editor->installEventFilter(this);
    connect(m_run, &QPushButton::clicked, this, &TSqlPage::Run);
    connect(m_cancel, &QPushButton::clicked, this, &TSqlPage::Cancel);
    connect(m_history, &QComboBox::activated, this,
            [this](int index) { m_editor->setPlainText(m_history->itemText(index)); });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // Only cells the model marks with LongRole raise blobRequested on a double click.
        if (index.data(TDataGridModel::LongRole).toBool())
            emit blobRequested(index);
    });
    // With no database yet, this leaves Run and Cancel disabled.
    UpdateButtons();
}

TSqlPage::~TSqlPage()
{
    // The worker holds raw pointers into the TRun and the database, so it must have ended before
    // they go; its quiet transaction is dropped with the unread result.
    if (m_running) {
        Cancel();
        m_running->Thread->wait();
        DropQuiet();
    }
}

// Rolls back the running statement's quiet transaction regardless of its outcome, used where the
// result is abandoned. Requires m_running to be set.
void TSqlPage::DropQuiet()
{
    if (!m_running->Quiet || !m_database || !m_database->InTransaction())
        return;
    try {
        m_database->Rollback();
    } catch (const EDatabaseError &) {
        // Closing the database rolls it back in the end.
    }
}

void TSqlPage::EndQuiet(const TRun &run)
{
    // Only a quiet transaction still open is ended here; a transaction the user or the bar opened
    // is never touched.
    if (!run.Quiet || !m_database || !m_database->InTransaction())
        return;
    // A statement that failed or was cancelled kept nothing; one the server says wrote nothing
    // leaves nothing to answer for. Otherwise (it wrote, or the server cannot say) the changes
    // wait for Commit or Rollback like any statement's.
    if (run.Error)
        Guarded([&] { m_database->Rollback(); });
    else if (run.Wrote == false)
        Guarded([&] { m_database->Commit(); });
}

void TSqlPage::SetDatabase(TDatabase *database, const QString &alias)
{
    // Only a switch to another database stops the statement; the same database keeps it running.
    if (m_running && database != m_database) {
        Cancel();
        m_running->Thread->wait();
        DropQuiet();
        m_running.reset();
    }
    m_database = database;
    m_alias = alias;
    m_model->Clear();
    m_result->clear();
    m_transaction->SetDatabase(database);
    m_history->clear();
    m_history->addItems(ReadHistory(m_settingsKey, alias));
    // Leaves the history box showing no entry, so the editor's text stays as it was.
    m_history->setCurrentIndex(-1);
    UpdateButtons();
}

bool TSqlPage::OnlyReads(const QString &statement)
{
    // True only when the first word is one of these and no word anywhere is in the second list.
    // "SELECT * FROM t" gives true; "SELECT * INTO t2 FROM t" gives false on INTO; empty text
    // gives false. The ";" and "?" marks make several statements or ambiguous quoting count as
    // writing.
    static const QStringList queries{QStringLiteral("SELECT"), QStringLiteral("VALUES"),
                                     QStringLiteral("SHOW"),   QStringLiteral("DESCRIBE"),
                                     QStringLiteral("DESC"),   QStringLiteral("EXPLAIN")};
    // Words that write, lock, or run what may write, wherever they stand in a query.
    static const QStringList writes{
        QStringLiteral(";"),        QStringLiteral("?"),       QStringLiteral("INTO"),
        QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),  QStringLiteral("DELETE"),
        QStringLiteral("MERGE"),    QStringLiteral("UPSERT"),  QStringLiteral("REPLACE"),
        QStringLiteral("CREATE"),   QStringLiteral("DROP"),    QStringLiteral("ALTER"),
        QStringLiteral("TRUNCATE"), QStringLiteral("GRANT"),   QStringLiteral("REVOKE"),
        QStringLiteral("LOCK"),     QStringLiteral("SHARE"),   QStringLiteral("ANALYZE"),
        QStringLiteral("ANALYSE"),  QStringLiteral("CALL"),    QStringLiteral("EXECUTE"),
        QStringLiteral("SET"),      QStringLiteral("NEXTVAL"), QStringLiteral("SETVAL"),
        QStringLiteral("COPY")};
    const QStringList words = StatementWords(statement);
    if (words.isEmpty() || !queries.contains(words.first()))
        return false;
    for (const QString &word : words) {
        if (writes.contains(word))
            return false;
    }
    return true;
}

QStringList TSqlPage::ReadHistory(const QString &settingsKey, const QString &alias)
{
    QStringList history;
    // An empty alias has no history.
    if (alias.isEmpty())
        return history;
    const TSettingsSection section(settingsKey, HistorySection(alias), false);
    // Keys run "1" upward; reading stops at the first missing one, so a gap hides every entry
    // after it.
    for (int i = 1; i <= kHistoryLength; ++i) {
        const std::optional<QString> text = section.ReadText(QString::number(i));
        if (!text)
            break;
        history.append(*text);
    }
    return history;
}

void TSqlPage::Remember(const QString &statement)
{
    // Example: history A, B, C and statement B become B, A, C; a new statement goes first and the
    // last is dropped beyond kHistoryLength.
    QStringList history = ReadHistory(m_settingsKey, m_alias);
    history.removeAll(statement);
    history.prepend(statement);
    while (history.size() > kHistoryLength)
        history.removeLast();
    TSettingsSection section(m_settingsKey, HistorySection(m_alias), true);
    // The list is never shorter than what was read, so every key written before is overwritten.
    for (qsizetype i = 0; i < history.size(); ++i)
        section.WriteText(QString::number(i + 1), history[i]);
    m_history->clear();
    m_history->addItems(history);
    // Selects the entry just run, which is the editor's current text.
    m_history->setCurrentIndex(0);
}

bool TSqlPage::Run()
{
    const QString statement = m_editor->toPlainText();
    // Returns false and changes nothing while a statement runs, without a database, or for
    // whitespace-only text.
    if (m_running || !m_database || statement.trimmed().isEmpty())
        return false;
    // The statement is recorded before anything can fail, so a failed or refused statement is
    // still in the history.
    Remember(statement);
    auto run = std::make_unique<TRun>();
    if (!Guarded([&] {
            if (m_database->InTransaction()) {
                // It runs in the open transaction, which stays open.
            } else if (!OnlyReads(statement)) {
                // A statement that may write opens a transaction through the bar, so the user ends
                // it with Commit or Rollback.
                m_transaction->Begin();
            } else {
                // A query can still write through a function it calls: it runs in a
                // transaction of its own too, ended after it unless the server says it wrote.
                // (A database that keeps no transactions runs it as it is.)
                try {
                    m_database->StartTransaction(static_cast<uint16_t>(m_transaction->Isolation()));
                    // Set only after StartTransaction succeeded, so only a transaction this run
                    // opened is ever ended quietly.
                    run->Quiet = true;
                } catch (const EDBEngineError &) {
                }
            }
            // If this throws after a quiet transaction opened, the branch below rolls that
            // transaction back.
            run->Cursor = std::make_unique<TDataCursor>(*m_database);
        })) {
        if (run->Quiet)
            Guarded([&] { m_database->Rollback(); });
        return false;
    }
    m_model->Clear();
    m_result->setText(QStringLiteral("Running\u2026"));
    // The worker gets raw pointers, not the page: TRun lives in m_running until Finish has waited
    // for the thread, and the worker touches no widget.
    TRun *r = run.get();
    TDatabase *database = m_database;
    run->Thread.reset(QThread::create([r, database, statement] {
        QElapsedTimer timer;
        timer.start();
        try {
            // The probe is made before Execute so it can tell whether the statement wrote.
            std::optional<TWriteProbe> probe;
            if (r->Quiet)
                probe.emplace(*database);
            r->Cursor->Execute(statement);
            if (r->Cursor->HasResult())
                r->First = r->Cursor->Fetch(TDataGridModel::kBlockRows);
            // Read only after both execute and fetch succeeded; an exception skips it and leaves
            // Wrote empty.
            if (probe)
                r->Wrote = probe->Wrote();
        } catch (...) {
            r->Error = std::current_exception();
        }
        r->Elapsed = timer.elapsed();
    }));
    // finished is emitted on the worker's thread; the queued connection runs Finish on the page's
    // thread. Connecting before start means the signal cannot be missed.
    connect(run->Thread.get(), &QThread::finished, this, &TSqlPage::Finish, Qt::QueuedConnection);
    // Set before the thread starts so Finish always finds the run it belongs to.
    m_running = std::move(run);
    m_running->Thread->start();
    UpdateButtons();
    return true;
}

void TSqlPage::Finish()
{
    // Nothing to do when the run was already taken, as SetDatabase does.
    if (!m_running)
        return;
    // The thread must have fully ended before its TRun fields are read.
    m_running->Thread->wait();
    // Moved out first so UpdateButtons sees no statement running.
    std::unique_ptr<TRun> run = std::move(m_running);
    // Before the bar's Update, so the bar shows the state after a quiet commit or rollback.
    EndQuiet(*run);
    UpdateButtons();
    m_transaction->Update();
    if (run->Error) {
        bool cancelled = false;
        try {
            std::rethrow_exception(run->Error);
        } catch (const EDBEngineError &e) {
            // Only an engine error with DBIERR_CANCELED counts as a cancel; every other failure is
            // passed to HandleException after the label is set.
            cancelled = e.ErrorCode() == DBIERR_CANCELED;
        } catch (...) {
        }
        m_result->setText(
            (cancelled ? QStringLiteral("Cancelled after ") : QStringLiteral("Failed after ")) +
            Millis(run->Elapsed));
        if (!cancelled)
            HandleException(run->Error);
    } else if (run->Cursor->HasResult()) {
        // Checked before the cursor moves to the model; AtEnd false means the model fetches more
        // as the grid scrolls.
        const bool complete = run->Cursor->AtEnd();
        const qsizetype rows = run->First.size();
        m_model->ShowResult(std::move(run->Cursor), std::move(run->First));
        m_result->setText(complete ? QStringLiteral("%L1 %2 in %3")
                                         .arg(rows)
                                         .arg(CountWord(rows, "row", "rows"), Millis(run->Elapsed))
                                   : QStringLiteral("First %L1 rows in %2 (more as you scroll)")
                                         .arg(rows)
                                         .arg(Millis(run->Elapsed)));
    } else {
        // A negative count means the server gave none, and only the time is shown.
        const qint64 affected = run->Cursor->RowsAffected();
        m_result->setText(affected >= 0
                              ? QStringLiteral("%L1 %2 affected in %3")
                                    .arg(affected)
                                    .arg(CountWord(affected, "row", "rows"), Millis(run->Elapsed))
                              : QStringLiteral("Done in %1").arg(Millis(run->Elapsed)));
    }
    // Emitted on every path, failures and cancels included.
    emit finished();
}

void TSqlPage::Cancel()
{
    // Called on the window's thread while the worker executes; a cancel that takes effect returns
    // through Finish as DBIERR_CANCELED.
    if (m_running)
        m_running->Cursor->Cancel();
}

bool TSqlPage::Running() const
{
    return m_running != nullptr;
}

bool TSqlPage::ConfirmLeave(TUserInterface &ui)
{
    return m_transaction->ConfirmLeave(ui);
}

void TSqlPage::UpdateButtons()
{
    // Run needs a database and no statement in flight; the editor is read-only meanwhile, so the
    // text stays the statement that runs.
    m_run->setEnabled(m_database && !m_running);
    m_cancel->setEnabled(m_running != nullptr);
    m_editor->setReadOnly(m_running != nullptr);
}

bool TSqlPage::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Enter in the editor runs the statement instead of breaking the line.
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            // The key is consumed even when Run refuses, so Ctrl+Enter never breaks the line.
            Run();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSqlPage::showEvent(QShowEvent *event)
{
    // Refreshes the bar so it shows the database's current transaction state whenever the page
    // comes into view.
    m_transaction->Update();
    QWidget::showEvent(event);
}
