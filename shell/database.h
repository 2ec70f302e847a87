#pragma once

// TDatabase: one open connection of a session to an alias.

#include "velko.h"

#include <QString>
#include <QStringList>

class TSession;

class TDatabase {
public:
    // Joins `session`; a database the program creates must not outlive it. Temporary ones
    // (made by TSession::OpenDatabase) are freed by the session.
    explicit TDatabase(TSession &session);
    ~TDatabase();  // closes it (with the session's close notification) and leaves the session
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    TSession &Session() const { return m_session; }
    const QString &DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &name);  // only while closed

    bool Connected() const { return m_handle != nullptr; }
    hDBIDb Handle() const { return m_handle; }
    // Opens it; params are NAME=VALUE lines over the alias's parameters for this open only
    // (USER NAME, PASSWORD).
    void Open(const QStringList &params = {});
    void Close();

    // A transaction: changes are held until Commit or Rollback (closing rolls back).
    void StartTransaction(uint16_t isolation = DBIISO_DEFAULT);
    void Commit() { EndTransaction(DBITRAN_COMMIT); }
    void Rollback() { EndTransaction(DBITRAN_ROLLBACK); }
    bool InTransaction() const { return m_inTransaction; }

    // Keep the connection when the session closes the database.
    bool KeepConnection() const { return m_keepConnection; }
    void SetKeepConnection(bool keep) { m_keepConnection = keep; }
    // Created by the session itself (TSession::OpenDatabase) rather than by the program.
    bool Temporary() const { return m_temporary; }
    void SetTemporary(bool temporary) { m_temporary = temporary; }

private:
    friend class TSession;

    TSession &m_session;
    QString m_databaseName;
    void EndTransaction(uint16_t end);

    hDBIDb m_handle = nullptr;
    bool m_inTransaction = false;
    bool m_keepConnection = false;
    bool m_temporary = false;
};
