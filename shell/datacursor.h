#pragma once

// What an open database holds, for the window and myrcfg: its tables, their fields, and
// TDataCursor, a statement whose records are read in blocks. A cursor's calls run on any one
// thread at a time; Cancel may come from another thread while one runs.

#include "velko.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class TDatabase;

// A table, view or procedure of a database.
struct TCatalogEntry {
    QString Name;
    QString Schema;  // empty where the database has none
    QString Kind;    // "TABLE", "VIEW", "PROCEDURE", ...
    bool operator==(const TCatalogEntry &) const = default;
};

// A field of a table or of a statement's result.
struct TFieldDesc {
    QString Name;
    QString TypeName;
    int SqlType = 0;
    quint64 Size = 0;
    int Decimals = 0;
    int Nullable = 2;  // 0 no, 1 yes, 2 unknown
    bool Binary = false;
    bool Long = false;
    // "varchar(40)", "integer": the type as a column header shows it.
    QString TypeText() const;
};

// A value of a record: UTF-8 text or bytes, or NULL; Cut when only its first bytes were kept.
struct TFieldValue {
    QByteArray Bytes;
    bool Null = false;
    bool Cut = false;
    bool Binary = false;
    QString Text() const { return QString::fromUtf8(Bytes); }
    bool operator==(const TFieldValue &) const = default;
};
using TRecord = QList<TFieldValue>;

// Catalog calls on an open database (EDBEngineError with the driver's errors).
QList<TCatalogEntry> ListTables(TDatabase &database, bool procedures);
QList<TFieldDesc> ListFields(TDatabase &database, const QString &schema, const QString &table);
// The database system as its driver names it ("PostgreSQL", "MariaDB", "SQLite"; "" when the
// driver does not say; "STANDARD" for a STANDARD alias).
QString DbmsName(TDatabase &database);
// A name as an SQL identifier of the database (quoted, quotes inside doubled).
QString QuoteName(TDatabase &database, const QString &schema, const QString &name);

// Whether the transaction a database opened for one statement wrote anything, as its server
// tells: made before the statement, asked after it, on the same connection. PostgreSQL says
// whether the transaction has been given an id, MariaDB and MySQL count the rows written,
// SQLite the rows changed; other databases cannot say.
class TWriteProbe {
public:
    explicit TWriteProbe(TDatabase &database);
    // true when it wrote, false when surely not, nullopt when the server cannot say.
    std::optional<bool> Wrote();

private:
    enum class TKind { None, TransactionId, WriteCount };
    std::optional<qint64> Count();

    TDatabase &m_database;
    TKind m_kind = TKind::None;
    QString m_query;
    std::optional<qint64> m_before;
};

class TDataCursor {
public:
    explicit TDataCursor(TDatabase &database);
    ~TDataCursor();
    TDataCursor(const TDataCursor &) = delete;
    TDataCursor &operator=(const TDataCursor &) = delete;

    // Runs the statement as given; each "?" takes the next parameter (nullopt: NULL).
    void Execute(const QString &sql, const QList<std::optional<QString>> &params = {});
    // The same with the parameter at index `bytesAt` bound as bytes (a binary value), not text.
    void Execute(const QString &sql, const QList<std::optional<QString>> &params, int bytesAt,
                 const std::optional<QByteArray> &bytes);
    // Every record of a table.
    void OpenTable(const QString &schema, const QString &table);
    // The next records, up to `rows`, each value kept up to maxValue bytes (0: whole); empty
    // at the end.
    QList<TRecord> Fetch(quint32 rows, quint32 maxValue = 0);
    // From another thread: stops the call that runs (it fails with DBIERR_CANCELED).
    void Cancel();

    const QList<TFieldDesc> &Fields() const { return m_fields; }
    bool HasResult() const { return m_hasResult; }
    bool AtEnd() const { return m_atEnd; }
    // Rows the last statement changed; -1 when not known.
    qint64 RowsAffected() const { return m_rowsAffected; }

private:
    void ReadState();

    hDBIStmt m_handle = nullptr;
    QList<TFieldDesc> m_fields;
    bool m_hasResult = false;
    bool m_atEnd = true;
    qint64 m_rowsAffected = -1;
    QByteArray m_buffer;  // reused for every value
};
