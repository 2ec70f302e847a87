#pragma once

// TSqlPage, the "Enter SQL" page of an open alias: a statement editor with the alias's history
// (kept in the user hive), Run (Ctrl+Enter) on a worker thread so that the window stays
// responsive, Cancel of the running statement, the result in a grid like the Data page's, the
// rows affected and the time taken. The text goes to the server exactly as typed; its changes
// are held in the database's transaction until Commit or Rollback. A query that looks as if it
// only reads runs in the open transaction, or in one of its own that ends quietly after it
// unless the server says that it wrote (through a function it called).

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TDataGridModel;
class TDatabase;
class TUserInterface;
class TTransactionBar;

class TSqlPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHistoryLength = 50;

    explicit TSqlPage(const QString &settingsKey, QWidget *parent = nullptr);
    ~TSqlPage() override;  // a running statement is cancelled and waited for

    // The database statements run on (nullptr: none), the alias naming its history.
    void SetDatabase(TDatabase *database, const QString &alias);
    TDatabase *Database() const { return m_database; }
    // Runs the editor's text on a worker; false when nothing was started.
    bool Run();
    // Asks the driver to stop the running statement.
    void Cancel();
    bool Running() const;
    bool ConfirmLeave(TUserInterface &ui);

    // Whether a statement text surely only reads: one query (SELECT, VALUES, SHOW, DESCRIBE,
    // EXPLAIN without ANALYZE) with no word that writes or locks (INTO, UPDATE, DELETE, ...)
    // outside its quotes and comments. Such a statement's transaction ends after it unless the
    // server says it wrote; every other one opens the transaction for the user to end.
    static bool OnlyReads(const QString &statement);

    // The alias's statements, newest first, as the user hive keeps them.
    static QStringList ReadHistory(const QString &settingsKey, const QString &alias);

    QPlainTextEdit *Editor() const { return m_editor; }
    QComboBox *History() const { return m_history; }
    QPushButton *RunButton() const { return m_run; }
    QPushButton *CancelButton() const { return m_cancel; }
    QTableView *Grid() const { return m_grid; }
    TDataGridModel *Model() const { return m_model; }
    QLabel *ResultLabel() const { return m_result; }
    TTransactionBar *Transaction() const { return m_transaction; }

signals:
    // The statement ended (done, failed or cancelled).
    void finished();
    void blobRequested(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct TRun;
    void Finish();
    void EndQuiet(const TRun &run);
    void DropQuiet();
    void Remember(const QString &statement);
    void UpdateButtons();

    QString m_settingsKey;
    TDatabase *m_database = nullptr;
    QString m_alias;
    QPlainTextEdit *m_editor;
    QComboBox *m_history;
    QPushButton *m_run;
    QPushButton *m_cancel;
    TDataGridModel *m_model;
    QTableView *m_grid;
    QLabel *m_result;
    TTransactionBar *m_transaction;
    std::unique_ptr<TRun> m_running;
};
