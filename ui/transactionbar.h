#pragma once

// TTransactionBar: the transaction of an open database as the Data and Enter SQL pages show it:
// the isolation level new transactions get (a setting), Commit and Rollback, and whether one
// is open. Changes from the grid and from statements are held until the user chooses.

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class TDatabase;
class TUserInterface;

class TTransactionBar : public QWidget {
    Q_OBJECT

public:
    // settingsKey: the program's key in the user hive, where the isolation level is kept.
    explicit TTransactionBar(const QString &settingsKey, QWidget *parent = nullptr);

    void SetDatabase(TDatabase *database);
    TDatabase *Database() const { return m_database; }
    // The isolation level (DBIISO_...) new transactions get.
    int Isolation() const;
    void SetIsolation(int level);
    // Opens a transaction unless one is open (EDBEngineError when the driver refuses).
    void Begin();
    // Commit and Rollback of the open transaction; errors go to the error handler.
    void Commit();
    void Rollback();
    // When a transaction is open, asks whether to keep its changes: Yes commits, No rolls
    // back, Cancel keeps it open and returns false (also when the commit fails).
    bool ConfirmLeave(TUserInterface &ui);
    // Shows whether a transaction is open (another page may have ended it).
    void Update();

    QPushButton *CommitButton() const { return m_commit; }
    QPushButton *RollbackButton() const { return m_rollback; }
    QComboBox *IsolationBox() const { return m_isolation; }
    // Menu items of the same commands, for the pages' context menus.
    QAction *CommitAction() const { return m_commitAction; }
    QAction *RollbackAction() const { return m_rollbackAction; }

signals:
    // The transaction ended: kept or dropped; grids read their rows again after a rollback.
    void ended(bool committed);

private:
    void End(bool commit);

    QString m_settingsKey;
    TDatabase *m_database = nullptr;
    QComboBox *m_isolation;
    QLabel *m_state;
    QPushButton *m_commit;
    QPushButton *m_rollback;
    QAction *m_commitAction;
    QAction *m_rollbackAction;
};
