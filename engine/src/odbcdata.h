// What an open database holds, read through the ODBC driver manager: its tables, the fields of
// a table, statements and their results fetched in blocks. No engine lock is held across a
// driver call: a connection guards its own handles, a statement its own state.
#pragma once

#include "errors.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace velko {

struct OdbcFns;

// One ODBC connection, shared by the database that opened it and its statements. Calls on it
// hold `use` shared; closing takes it exclusively, so a connection is never freed under a call.
class DbConn {
public:
    // A connected dbc in its own environment env, both freed on Close; wide: the driver takes
    // the Unicode calls (OdbcBridge::Connect tells). Keeps the entry points fns alive.
    DbConn(std::shared_ptr<const OdbcFns> fns, void *env, void *dbc, bool wide);
    DbConn(const DbConn &) = delete;
    DbConn &operator=(const DbConn &) = delete;
    ~DbConn();

    const OdbcFns &Fns() const { return m_fns; }
    void *Dbc() const { return m_dbc; }
    // Unicode drivers take UTF-16 (the "W" calls); others take the UTF-8 bytes as they are.
    bool Wide() const { return m_wide; }
    // The catalog the catalog calls name: empty unless databases are catalogs (MariaDB).
    const std::string &Catalog() const { return m_catalog; }
    std::shared_mutex &Use() { return m_use; }
    bool Closed() const { return m_dbc == nullptr; }
    // Disconnects once every call on it has returned (callers cancel running statements first).
    void Close();

    // Runs under `use` shared: fails when the connection was closed meanwhile.
    void RequireOpen() const;

    // Transactions: autocommit off with an isolation level (0: the driver's default), and back
    // on after a commit or a rollback.
    void BeginTransaction(uint16_t isolation);
    void EndTransaction(bool commit);
    bool InTransaction() const { return m_inTransaction.load(); }

    // The database system as the driver names it (SQL_DBMS_NAME); empty when it does not.
    const std::string &DbmsName() const { return m_dbms; }

    // "schema"."name" in the driver's identifier quote (doubled inside names).
    std::string QuoteName(const std::string &schema, const std::string &name);

    // The diagnostics of a handle as error entries after a first entry (code, message).
    [[noreturn]] void Raise(int16_t handleType, void *handle, uint16_t code,
                            const std::string &message) const;

private:
    std::shared_ptr<const OdbcFns> m_keep;
    const OdbcFns &m_fns;
    void *m_env;
    void *m_dbc;
    bool m_wide;
    std::atomic<bool> m_inTransaction{false};
    std::string m_quote;    // the driver's identifier quote
    std::string m_catalog;  // the connection's database where databases are catalogs
    std::string m_dbms;     // SQL_DBMS_NAME
    std::shared_mutex m_use;
};

// A column of a result.
struct ColumnInfo {
    std::string name;
    std::string typeName;
    int16_t sqlType = 0;
    uint64_t size = 0;
    int16_t decimals = 0;
    uint16_t nullable = 2;  // 0 no, 1 yes, 2 unknown
    bool binary = false;
    bool isLong = false;
};

// A value of a fetched record: bytes (UTF-8 text or binary), NULL, or cut at the block's limit.
struct CellValue {
    std::string bytes;
    bool null = false;
    bool cut = false;
};

// A statement on a connection with its current result. `op` serialises the calls on it;
// `handle` guards the ODBC statement handle against being freed under DbiCancelStmt.
class Statement {
public:
    explicit Statement(std::shared_ptr<DbConn> conn);
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    uintptr_t handle = 0;
    const void *database = nullptr;  // the Database it belongs to (compared, never followed)

    // Executes text (UTF-8) with parameters bound as character values (nullopt: NULL).
    // binary[i] (where given) true: parameter i is bytes, bound as binary, not text.
    void Execute(const std::string &sql, const std::vector<std::optional<std::string>> &params,
                 const std::vector<bool> &binary = {});
    // Fetches up to rows records, each value kept up to maxValue bytes (0: whole); 0 at the end.
    uint32_t FetchBlock(uint32_t rows, uint32_t maxValue);
    // From another thread while a call runs: asks the driver to stop it.
    void Cancel();
    // Frees the ODBC handle (waits for a running call, which it cancels first).
    void Release();

    const std::vector<ColumnInfo> &Columns() const { return m_columns; }
    const std::vector<std::vector<CellValue>> &Block() const { return m_block; }
    int64_t RowsAffected() const { return m_rowsAffected; }
    bool HasResult() const { return m_hasResult; }
    bool AtEnd() const { return m_atEnd; }
    std::mutex &Op() { return m_op; }
    DbConn &Conn() { return *m_conn; }

private:
    void *Handle();  // allocated on first use, under `op` and `use`
    void ReadValue(uint16_t column, uint32_t maxValue, CellValue &out);

    std::shared_ptr<DbConn> m_conn;
    std::mutex m_op;
    std::mutex m_handleMutex;
    void *m_stmt = nullptr;
    std::atomic<bool> m_cancelled{false};
    std::vector<ColumnInfo> m_columns;
    std::vector<std::vector<CellValue>> m_block;
    int64_t m_rowsAffected = -1;
    bool m_hasResult = false;
    bool m_atEnd = true;
};

// One object a database holds: a table, view or procedure.
struct CatalogEntry {
    std::string name;
    std::string schema;
    std::string kind;  // "TABLE", "VIEW", "SYSTEM TABLE", "PROCEDURE", ...
};

// The tables and views of the connection (with procedures when asked), in the driver's order.
std::vector<CatalogEntry> ListOdbcTables(DbConn &conn, bool procedures);
// The columns of one table.
std::vector<ColumnInfo> ListOdbcColumns(DbConn &conn, const std::string &schema,
                                        const std::string &table);
// The table files of a STANDARD alias's directory that the engine can read, sorted by name.
std::vector<CatalogEntry> ListStandardTables(const std::string &path);

}  // namespace velko
