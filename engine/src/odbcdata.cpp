/*
 * Wraps the ODBC driver manager's calls for the engine. A DbConn owns one connected environment
 * and connection handle pair and records the driver's quote character, its own catalog and its
 * DBMS name. A Statement borrows the connection through a shared pointer and makes its own
 * statement handle. Execute binds the parameters and runs the text, through the UTF-16 or the
 * narrow calls as the connection's wide flag says, and describes the result's columns; FetchBlock
 * then fetches rows and reads every cell with ReadValue. The catalog functions read driver
 * listings through a short-lived CatalogReader, and ListStandardTables lists data files of a plain
 * directory instead.
 */
#include "odbcdata.h"

#include "odbcapi.h"
#include "text.h"

#include "platform/codepage.h"
#include "platform/libload.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velko {

// Every symbol is looked up even after one is missing, so each member ends up either bound or
// null; the result is true only when all 27 were found.
bool OdbcFns::Bind(void *module)
{
    bool ok = true;
    // The found address is cast to the type of the member it is stored in, so each member's
    // declared signature decides how it is called.
    auto bind = [&](auto &fn, const char *symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            myr::ProcByName(module, symbol));
        ok = ok && fn != nullptr;
    };
    bind(AllocHandle, "SQLAllocHandle");
    bind(FreeHandle, "SQLFreeHandle");
    bind(SetEnvAttr, "SQLSetEnvAttr");
    bind(Connect, "SQLConnect");
    bind(ConnectW, "SQLConnectW");
    bind(Disconnect, "SQLDisconnect");
    bind(GetDiagRec, "SQLGetDiagRec");
    bind(GetInfo, "SQLGetInfo");
    bind(SetConnectAttr, "SQLSetConnectAttr");
    bind(EndTran, "SQLEndTran");
    bind(ExecDirect, "SQLExecDirect");
    bind(ExecDirectW, "SQLExecDirectW");
    bind(Tables, "SQLTables");
    bind(Columns, "SQLColumns");
    bind(ColumnsW, "SQLColumnsW");
    bind(Procedures, "SQLProcedures");
    bind(BindParameter, "SQLBindParameter");
    bind(FreeStmt, "SQLFreeStmt");
    bind(NumResultCols, "SQLNumResultCols");
    bind(DescribeCol, "SQLDescribeCol");
    bind(DescribeColW, "SQLDescribeColW");
    bind(ColAttribute, "SQLColAttribute");
    bind(FetchScroll, "SQLFetchScroll");
    bind(GetData, "SQLGetData");
    bind(RowCount, "SQLRowCount");
    bind(MoreResults, "SQLMoreResults");
    bind(Cancel, "SQLCancel");
    return ok;
}

namespace {

// ReadValue's buffer of this size lives on the stack, one per call.
constexpr size_t kPiece = 32 * 1024;  // bytes asked of SQLGetData at a time

}  // namespace

// The UTF-16LE bytes are copied raw into bytes.size() / 2 units plus one zero unit for the
// terminator: "ab" gives 4 bytes and 3 units, the last 0; an empty string gives a single zero
// unit.
std::vector<SQLWCHAR> ToSqlWide(const std::string &utf8)
{
    const std::vector<uint8_t> bytes = myr::Utf8ToUtf16Le(utf8);
    std::vector<SQLWCHAR> out(bytes.size() / 2 + 1, 0);
    if (!bytes.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

namespace {

// units counts SQLWCHARs, not bytes, and the text needs no terminator.
std::string Narrow(const SQLWCHAR *text, size_t units)
{
    return myr::Utf16LeToUtf8(reinterpret_cast<const uint8_t *>(text), units * sizeof(SQLWCHAR));
}

// The pointer is into the string's own storage, so it is valid only while that string lives
// unchanged.
SQLCHAR *Ansi(const std::string &text)
{
    return reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str()));
}

bool IsBinaryType(int16_t type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// Only these long types are flagged; SQL_WVARCHAR and SQL_VARBINARY are not.
bool IsLongType(int16_t type)
{
    return type == SQL_LONGVARBINARY || type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Connection

DbConn::DbConn(std::shared_ptr<const OdbcFns> fns, void *env, void *dbc, bool wide)
    : m_keep(std::move(fns)), m_fns(*m_keep), m_env(env), m_dbc(dbc), m_wide(wide)
{
    // The three facts are asked once, when the connection is made, and kept for the connection's
    // life.
    const OdbcFns &f = m_fns;
    // Room for a quote string of up to seven characters plus its terminator.
    char q[8] = {};
    SQLSMALLINT len = 0;
    const bool known =
        SqlOk(f.GetInfo(static_cast<SQLHDBC>(dbc), SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &len));
    m_quote = known && std::strcmp(q, " ") != 0 ? q : "\"";  // " ": the driver quotes none
    // Where databases are catalogs, the catalog calls name the connection's own: without it
    // they list every database on the server.
    char yes[4] = {};
    // m_catalog stays empty unless the driver answers 'Y' for catalog support and also names the
    // database; the catalog calls pass null for an empty catalog.
    char name[512] = {};
    if (SqlOk(f.GetInfo(static_cast<SQLHDBC>(dbc), SQL_CATALOG_NAME, yes, sizeof yes, &len)) &&
        yes[0] == 'Y' &&
        SqlOk(f.GetInfo(static_cast<SQLHDBC>(dbc), SQL_DATABASE_NAME, name, sizeof name, &len)))
        m_catalog = name;
    // m_dbms stays empty when the driver does not give its name.
    char dbms[256] = {};
    if (SqlOk(f.GetInfo(static_cast<SQLHDBC>(dbc), SQL_DBMS_NAME, dbms, sizeof dbms, &len)))
        m_dbms = dbms;
}

DbConn::~DbConn()
{
    Close();
}

// The exclusive hold on m_use waits for any Release holding it shared. A second Close finds m_dbc
// null and returns. Nulling both handles makes RequireOpen fail for every later use.
void DbConn::Close()
{
    std::unique_lock lock(m_use);
    if (!m_dbc)
        return;
    if (m_inTransaction) {  // what was not committed is not kept
        m_fns.EndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        m_inTransaction = false;
    }
    // Under the ODBC standard, disconnecting also frees the statements still made on this
    // connection.
    m_fns.Disconnect(static_cast<SQLHDBC>(m_dbc));
    m_fns.FreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_fns.FreeHandle(SQL_HANDLE_ENV, m_env);
    m_dbc = nullptr;
    m_env = nullptr;
}

void DbConn::RequireOpen() const
{
    if (!m_dbc)
        Fail(DBIERR_INVALIDHNDL, "The database of this statement was closed");
}

// The first entry carries the caller's message. Up to eight diagnostic records follow it, and
// reading stops at the first record the driver cannot give. A null handle yields the message
// alone. SQLSTATE HY008 switches the code to DBIERR_CANCELED, every record is then given the first
// entry's code, and the first entry takes the native error of the first record. It always throws.
void DbConn::Raise(int16_t handleType, void *handle, uint16_t code,
                   const std::string &message) const
{
    std::vector<ErrorEntry> entries{{code, 0, message}};
    for (SQLSMALLINT i = 1; handle && i <= 8; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR msg[1024] = {};
        SQLSMALLINT len = 0;
        if (!SqlOk(m_fns.GetDiagRec(handleType, handle, i, state, &native, msg, sizeof msg, &len)))
            break;
        const std::string sqlState(reinterpret_cast<char *>(state));
        if (sqlState == "HY008")  // operation cancelled
            entries.front().code = DBIERR_CANCELED;
        entries.push_back({code, native, "[" + sqlState + "] " + reinterpret_cast<char *>(msg)});
    }
    if (entries.size() > 1) {
        entries.front().native = entries[1].native;
        for (size_t i = 1; i < entries.size(); ++i)
            entries[i].code = entries.front().code;
    }
    throw EngineError(std::move(entries));
}

void DbConn::BeginTransaction(uint16_t isolation)
{
    RequireOpen();
    // Index 0 keeps the driver's current level; 1 to 4 pick a level, so isolation 3 sets
    // SQL_TXN_REPEATABLE_READ.
    static constexpr SQLULEN kLevels[] = {0, SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED,
                                          SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE};
    if (isolation >= std::size(kLevels))
        Fail(DBIERR_INVALIDPARAM,
             "Isolation level " + std::to_string(isolation) + " is not 0 to 4");
    if (m_inTransaction)
        Fail(DBIERR_INTRANSACTION, "A transaction is already open on this database");
    auto *dbc = static_cast<SQLHDBC>(m_dbc);
    // The isolation level is set before autocommit is turned off.
    if (isolation != 0 &&
        !SqlOk(m_fns.SetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                                    reinterpret_cast<SQLPOINTER>(kLevels[isolation]), 0)))
        Raise(SQL_HANDLE_DBC, dbc, DBIERR_SQL, "The driver refused the isolation level");
    if (!SqlOk(m_fns.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        Raise(SQL_HANDLE_DBC, dbc, DBIERR_SQL, "The driver cannot hold changes in a transaction");
    // The flag is set only once both attributes were accepted, so a refused begin leaves no
    // transaction open.
    m_inTransaction = true;
}

// If EndTran fails, Raise throws before the flag is cleared, so the transaction stays open with
// autocommit off; it can be ended again, or Close rolls it back.
void DbConn::EndTransaction(bool commit)
{
    RequireOpen();
    if (!m_inTransaction)
        Fail(DBIERR_NOTINTRANSACTION, "No transaction is open on this database");
    auto *dbc = static_cast<SQLHDBC>(m_dbc);
    if (!SqlOk(m_fns.EndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK)))
        Raise(SQL_HANDLE_DBC, dbc, DBIERR_SQL,
              commit ? "The changes could not be committed"
                     : "The changes could not be rolled back");
    m_inTransaction = false;
    // Autocommit is turned back on only after a successful end, and what this call returns is not
    // looked at.
    m_fns.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                         0);
}

// With the quote ", schema dbo and name a"b this gives "dbo"."a""b". Only the first character of
// the quote string is doubled, and an empty quote string leaves both parts unquoted. An empty
// schema gives just the quoted name.
std::string DbConn::QuoteName(const std::string &schema, const std::string &name)
{
    RequireOpen();
    const std::string &q = m_quote;
    auto quote = [&](const std::string &part) {
        std::string out = q;
        for (char c : part) {
            out += c;
            if (!q.empty() && c == q.front())
                out += c;  // a quote inside a name is doubled
        }
        return out + q;
    };
    return schema.empty() ? quote(name) : quote(schema) + "." + quote(name);
}

// ------------------------------------------------------------------------------------------------
// Statements

Statement::Statement(std::shared_ptr<DbConn> conn) : m_conn(std::move(conn))
{
}

Statement::~Statement()
{
    Release();
}

// The handle is made on first use and reused by later Executes. The mutex guards only the store,
// so a Cancel from another thread sees either null or a handle that is already made.
void *Statement::Handle()
{
    m_conn->RequireOpen();
    if (!m_stmt) {
        SQLHANDLE h = SQL_NULL_HANDLE;
        if (!SqlOk(m_conn->Fns().AllocHandle(SQL_HANDLE_STMT, m_conn->Dbc(), &h)))
            m_conn->Raise(SQL_HANDLE_DBC, m_conn->Dbc(), DBIERR_SQL,
                          "No statement could be made on this database");
        std::lock_guard lock(m_handleMutex);
        m_stmt = h;
    }
    return m_stmt;
}

// It may be called from another thread while a call runs. m_cancelled is set before the driver is
// told, so an error the running call then reports is marked as a cancellation.
void Statement::Cancel()
{
    m_cancelled = true;
    std::lock_guard lock(m_handleMutex);
    if (m_stmt)
        m_conn->Fns().Cancel(static_cast<SQLHSTMT>(m_stmt));
}

// The cancel comes first so that a call still running returns, letting m_op be taken. The shared
// hold on m_use keeps Close from running meanwhile. A closed connection has already freed its
// statements on disconnect, so the handle is only forgotten then.
void Statement::Release()
{
    Cancel();
    std::lock_guard op(m_op);
    std::shared_lock use(m_conn->Use());
    std::lock_guard lock(m_handleMutex);
    if (m_stmt && !m_conn->Closed())
        m_conn->Fns().FreeHandle(SQL_HANDLE_STMT, m_stmt);
    m_stmt = nullptr;
}

void Statement::Execute(const std::string &sql,
                        const std::vector<std::optional<std::string>> &params,
                        const std::vector<bool> &binary)
{
    const OdbcFns &f = m_conn->Fns();
    auto *stmt = static_cast<SQLHSTMT>(Handle());
    m_cancelled = false;
    // The open cursor is closed and old parameter bindings are dropped before anything is bound
    // again; the result state is reset so that a failure below leaves no stale columns.
    f.FreeStmt(stmt, SQL_CLOSE);
    f.FreeStmt(stmt, SQL_RESET_PARAMS);
    m_columns.clear();
    m_block.clear();
    m_hasResult = false;
    m_atEnd = true;
    m_rowsAffected = -1;

    const bool wide = m_conn->Wide();
    // The bound buffers live until the statement has run.
    std::vector<std::vector<SQLWCHAR>> wideValues;
    // lengths is sized once and never grows, because the driver keeps the address of each element
    // until the statement runs; the reserve likewise keeps wideValues from moving while buffers
    // are pushed.
    std::vector<SQLLEN> lengths(params.size());
    wideValues.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const auto &p = params[i];
        const bool isBinary = i < binary.size() && binary[i];
        SQLPOINTER data = nullptr;
        SQLLEN bytes = 0;
        // A missing value is bound as SQL NULL with no buffer.
        if (!p) {
            lengths[i] = SQL_NULL_DATA;
        } else if (wide && !isBinary) {
            wideValues.push_back(ToSqlWide(*p));
            data = wideValues.back().data();
            // The byte length leaves out the terminator: "héllo" gives 5 units plus one, so 10
            // bytes.
            bytes = static_cast<SQLLEN>((wideValues.back().size() - 1) * sizeof(SQLWCHAR));
            lengths[i] = bytes;
        } else {
            data = const_cast<char *>(p->data());
            bytes = static_cast<SQLLEN>(p->size());
            lengths[i] = bytes;
        }
        // The column size is the value's UTF-8 byte count, at least 1, so a NULL or empty value
        // reports 1.
        const SQLULEN columnSize = std::max<SQLULEN>(1, p ? p->size() : 1);
        const SQLSMALLINT cType = isBinary ? SQL_C_BINARY : wide ? SQL_C_WCHAR : SQL_C_CHAR;
        const SQLSMALLINT sqlType = isBinary ? SQL_LONGVARBINARY
                                    : wide   ? SQL_WVARCHAR
                                             : SQL_VARCHAR;
        if (!SqlOk(f.BindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType,
                                   sqlType, columnSize, 0, data, bytes, &lengths[i])))
            m_conn->Raise(SQL_HANDLE_STMT, stmt, DBIERR_SQL,
                          "Parameter " + std::to_string(i + 1) + " could not be bound");
    }
    SQLRETURN rc;
    if (wide) {
        std::vector<SQLWCHAR> text = ToSqlWide(sql);
        rc = f.ExecDirectW(stmt, text.data(), SQL_NTS);
    } else {
        rc = f.ExecDirect(stmt, Ansi(sql), static_cast<SQLINTEGER>(sql.size()));
    }
    // SQL_NO_DATA, such as a searched change that touched no rows, is no error, but no result
    // columns are asked for then.
    if (!SqlOk(rc) && rc != SQL_NO_DATA)
        m_conn->Raise(SQL_HANDLE_STMT, stmt, m_cancelled ? DBIERR_CANCELED : DBIERR_SQL,
                      m_cancelled ? "The statement was cancelled"
                                  : "The database refused the statement");
    SQLSMALLINT columns = 0;
    if (rc != SQL_NO_DATA)
        f.NumResultCols(stmt, &columns);
    SQLLEN count = -1;
    // m_rowsAffected stays -1 when the driver cannot count.
    if (f.RowCount(stmt, &count) != SQL_ERROR)
        m_rowsAffected = count;
    // With no result columns m_hasResult stays false, and FetchBlock then refuses.
    if (columns <= 0)
        return;
    m_hasResult = true;
    m_atEnd = false;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        ColumnInfo info;
        SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        SQLRETURN drc;
        if (wide) {
            SQLWCHAR name[512] = {};
            drc = f.DescribeColW(stmt, c, name, 512, &nameLen, &type, &size, &decimals, &nullable);
            // The driver reports the full name length even when it cut the name, so the count is
            // clamped to the 511 units the buffer holds: a length of 600 reads 511 units, and a
            // negative one reads none.
            info.name = Narrow(name, std::min<size_t>(std::max<SQLSMALLINT>(nameLen, 0), 511));
        } else {
            SQLCHAR name[1024] = {};
            drc = f.DescribeCol(stmt, c, name, sizeof name, &nameLen, &type, &size, &decimals,
                                &nullable);
            info.name = reinterpret_cast<char *>(name);
        }
        if (!SqlOk(drc))
            m_conn->Raise(SQL_HANDLE_STMT, stmt, DBIERR_SQL,
                          "Column " + std::to_string(c) + " of the result cannot be described");
        char typeName[128] = {};
        SQLSMALLINT typeLen = 0;
        if (SqlOk(f.ColAttribute(stmt, c, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeLen,
                                 nullptr)))
            info.typeName = typeName;
        info.sqlType = type;
        info.size = size;
        info.decimals = decimals;
        // SQL_NO_NULLS maps to 0, SQL_NULLABLE to 1, and anything else, unknown included, to 2.
        info.nullable = nullable == SQL_NO_NULLS ? 0 : nullable == SQL_NULLABLE ? 1 : 2;
        info.binary = IsBinaryType(type);
        info.isLong = IsLongType(type);
        m_columns.push_back(std::move(info));
    }
}

// Reads one cell of the current row in pieces of kPiece bytes; column is 1-based. maxValue 0 means
// no limit. Otherwise reading stops once enough bytes are in: for a wide column and maxValue 100
// that is 204 bytes, so the first piece of 32766 bytes already ends the read and marks the value
// cut. The kept text is then converted to UTF-8 and trimmed to at most maxValue bytes, binary data
// at exactly maxValue and text at the length Utf8FitLength gives.
void Statement::ReadValue(uint16_t column, uint32_t maxValue, CellValue &out)
{
    const OdbcFns &f = m_conn->Fns();
    auto *stmt = static_cast<SQLHSTMT>(m_stmt);
    const bool binary = m_columns[column - 1].binary;
    const bool wide = !binary && m_conn->Wide();
    const SQLSMALLINT cType = binary ? SQL_C_BINARY : wide ? SQL_C_WCHAR : SQL_C_CHAR;
    // Character data gets a terminator written into each piece, which takes up part of the buffer.
    const size_t terminator = binary ? 0 : wide ? sizeof(SQLWCHAR) : 1;
    // Bytes of the driver's form that surely hold maxValue bytes of the value.
    const size_t enough = maxValue == 0 ? SIZE_MAX : size_t(maxValue) * (wide ? 2 : 1) + 4;
    std::string raw;
    char piece[kPiece];
    out = {};
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = f.GetData(stmt, column, cType, piece, sizeof piece, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SqlOk(rc))
            m_conn->Raise(SQL_HANDLE_STMT, stmt, m_cancelled ? DBIERR_CANCELED : DBIERR_SQL,
                          "Field " + std::to_string(column) + " could not be read");
        if (indicator == SQL_NULL_DATA) {
            out.null = true;
            return;
        }
        // A truncated piece holds room bytes, the buffer less the terminator. The value fits whole
        // only when the driver gave its length and that length fits in room.
        const size_t room = sizeof piece - terminator;
        const bool whole = indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) <= room;
        raw.append(piece, whole ? static_cast<size_t>(indicator) : room);
        // SQL_SUCCESS marks the last piece, as a fitted value does.
        if (whole || rc == SQL_SUCCESS)
            break;
        if (raw.size() >= enough) {
            out.cut = true;
            break;
        }
    }
    out.bytes =
        wide ? Narrow(reinterpret_cast<const SQLWCHAR *>(raw.data()), raw.size() / sizeof(SQLWCHAR))
             : std::move(raw);
    if (maxValue != 0 && out.bytes.size() > maxValue) {
        out.bytes.resize(binary ? maxValue : myr::Utf8FitLength(out.bytes, maxValue));
        out.cut = true;
    }
}

// The last block is cleared first. Up to rows rows are fetched, and rows 0 fetches none. Once the
// end is met m_atEnd stays set, so later calls return 0 until Execute runs again.
uint32_t Statement::FetchBlock(uint32_t rows, uint32_t maxValue)
{
    m_conn->RequireOpen();
    m_block.clear();
    if (!m_hasResult)
        Fail(DBIERR_NOTSUPPORTED, "The statement gave no records to fetch");
    const OdbcFns &f = m_conn->Fns();
    auto *stmt = static_cast<SQLHSTMT>(m_stmt);
    while (!m_atEnd && m_block.size() < rows) {
        const SQLRETURN rc = f.FetchScroll(stmt, SQL_FETCH_NEXT, 0);
        if (rc == SQL_NO_DATA) {
            m_atEnd = true;
            break;
        }
        if (!SqlOk(rc))
            m_conn->Raise(SQL_HANDLE_STMT, stmt, m_cancelled ? DBIERR_CANCELED : DBIERR_SQL,
                          "The next record could not be fetched");
        std::vector<CellValue> row(m_columns.size());
        // Cells are read in ascending column order, each once, as SQLGetData requires of drivers
        // that do not allow any order.
        for (uint16_t c = 1; c <= m_columns.size(); ++c)
            ReadValue(c, maxValue, row[c - 1]);
        m_block.push_back(std::move(row));
    }
    return static_cast<uint32_t>(m_block.size());
}

// ------------------------------------------------------------------------------------------------
// Catalog

namespace {

// A catalog call's result read whole: every row as text, NULL as "".
class CatalogReader {
public:
    // The statement handle lives exactly as long as the reader, so it is freed even when a later
    // step throws. If making it fails, Raise throws from the constructor and the destructor does
    // not run.
    explicit CatalogReader(DbConn &conn) : m_conn(conn)
    {
        m_conn.RequireOpen();
        if (!SqlOk(conn.Fns().AllocHandle(SQL_HANDLE_STMT, conn.Dbc(), &m_stmt)))
            conn.Raise(SQL_HANDLE_DBC, conn.Dbc(), DBIERR_SQL,
                       "No statement could be made on this database");
    }
    ~CatalogReader() { m_conn.Fns().FreeHandle(SQL_HANDLE_STMT, m_stmt); }
    CatalogReader(const CatalogReader &) = delete;
    CatalogReader &operator=(const CatalogReader &) = delete;

    SQLHSTMT Stmt() const { return m_stmt; }
    void Check(SQLRETURN rc, const std::string &what)
    {
        if (!SqlOk(rc))
            m_conn.Raise(SQL_HANDLE_STMT, m_stmt, DBIERR_SQL, what);
    }
    // The given columns of every row.
    std::vector<std::vector<std::string>> Rows(std::initializer_list<SQLUSMALLINT> columns)
    {
        std::vector<std::vector<std::string>> rows;
        const OdbcFns &f = m_conn.Fns();
        for (;;) {
            const SQLRETURN rc = f.FetchScroll(m_stmt, SQL_FETCH_NEXT, 0);
            if (rc == SQL_NO_DATA)
                break;
            Check(rc, "The catalog could not be read");
            std::vector<std::string> row;
            for (SQLUSMALLINT c : columns) {
                SQLLEN ind = 0;
                if (m_conn.Wide()) {
                    SQLWCHAR buf[1024] = {};
                    f.GetData(m_stmt, c, SQL_C_WCHAR, buf, sizeof buf, &ind);
                    const size_t units =
                        ind > 0 ? std::min<size_t>(ind / sizeof(SQLWCHAR), 1023) : 0;
                    row.push_back(Narrow(buf, units));
                } else {
                    char buf[2048] = {};
                    f.GetData(m_stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                    row.push_back(ind > 0 ? std::string(buf) : std::string());
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    DbConn &m_conn;
    SQLHANDLE m_stmt = SQL_NULL_HANDLE;
};

}  // namespace

std::vector<CatalogEntry> ListOdbcTables(DbConn &conn, bool procedures)
{
    std::vector<CatalogEntry> list;
    const OdbcFns &f = conn.Fns();
    {
        // Each listing has a reader of its own in its own scope, so the tables' statement is freed
        // before the procedures' one is made.
        CatalogReader r(conn);
        // The type filter limits the listing to tables and views.
        std::string types = "TABLE,VIEW";
        const std::string &catalog = conn.Catalog();
        r.Check(f.Tables(r.Stmt(), catalog.empty() ? nullptr : Ansi(catalog),
                         catalog.empty() ? 0 : SQL_NTS, nullptr, 0, nullptr, 0, Ansi(types),
                         SQL_NTS),
                "The tables of the database could not be listed");
        // TABLE_SCHEM, TABLE_NAME, TABLE_TYPE
        for (auto &row : r.Rows({2, 3, 4}))
            list.push_back({std::move(row[1]), std::move(row[0]), std::move(row[2])});
    }
    if (procedures) {
        CatalogReader r(conn);
        // A driver that cannot list procedures lists none.
        const std::string &catalog = conn.Catalog();
        if (SqlOk(f.Procedures(r.Stmt(), catalog.empty() ? nullptr : Ansi(catalog),
                               catalog.empty() ? 0 : SQL_NTS, nullptr, 0, nullptr, 0))) {
            for (auto &row : r.Rows({2, 3})) {
                // The system's own schemas hold thousands of built-in routines.
                if (EqualNoCase(row[0], "pg_catalog") || EqualNoCase(row[0], "information_schema"))
                    continue;
                // A name such as "total;1" becomes "total"; the cut is at the last semicolon.
                std::string name = std::move(row[1]);
                // Some drivers add ";1" (the procedure's number) to the name.
                if (const size_t semi = name.rfind(';'); semi != std::string::npos)
                    name.resize(semi);
                list.push_back({std::move(name), std::move(row[0]), "PROCEDURE"});
            }
        }
    }
    return list;
}

std::vector<ColumnInfo> ListOdbcColumns(DbConn &conn, const std::string &schema,
                                        const std::string &table)
{
    const OdbcFns &f = conn.Fns();
    CatalogReader r(conn);
    SQLRETURN rc;
    const std::string &catalog = conn.Catalog();
    // An empty catalog or schema is passed as null, which leaves it out of the search; the table
    // name is always passed, and the column-name pattern is null.
    if (conn.Wide()) {
        std::vector<SQLWCHAR> c = ToSqlWide(catalog), s = ToSqlWide(schema), t = ToSqlWide(table);
        rc = f.ColumnsW(r.Stmt(), catalog.empty() ? nullptr : c.data(),
                        catalog.empty() ? 0 : SQL_NTS, schema.empty() ? nullptr : s.data(),
                        schema.empty() ? 0 : SQL_NTS, t.data(), SQL_NTS, nullptr, 0);
    } else {
        rc = f.Columns(r.Stmt(), catalog.empty() ? nullptr : Ansi(catalog),
                       catalog.empty() ? 0 : SQL_NTS, schema.empty() ? nullptr : Ansi(schema),
                       schema.empty() ? 0 : SQL_NTS, Ansi(table), SQL_NTS, nullptr, 0);
    }
    r.Check(rc, "The fields of table " + Quoted(table) + " could not be listed");
    std::vector<ColumnInfo> columns;
    // COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS, NULLABLE
    for (auto &row : r.Rows({4, 5, 6, 7, 9, 11})) {
        ColumnInfo c;
        c.name = std::move(row[0]);
        // Numbers are parsed from the text, so a NULL value (read as "") becomes 0.
        c.sqlType = static_cast<int16_t>(std::atoi(row[1].c_str()));
        c.typeName = std::move(row[2]);
        c.size = std::strtoull(row[3].c_str(), nullptr, 10);
        c.decimals = static_cast<int16_t>(std::atoi(row[4].c_str()));
        c.nullable = row[5] == "0" ? 0 : row[5] == "1" ? 1 : 2;
        c.binary = IsBinaryType(c.sqlType);
        c.isLong = IsLongType(c.sqlType);
        columns.push_back(std::move(c));
    }
    // A table with no columns is reported as missing, which also covers a name the driver does not
    // know.
    if (columns.empty())
        Fail(DBIERR_OBJNOTFOUND, "The database has no table " + Quoted(table));
    return columns;
}

// Lists the regular, readable files of path whose extension is DB, DBF or TXT in any case, as
// tables with no schema: "Sales.dbf" is listed, while "notes" and ".db" are skipped. Other files
// are passed over in silence, but a directory that cannot be opened fails with the system's
// reason. The list is sorted by name, byte by byte.
std::vector<CatalogEntry> ListStandardTables(const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    if (!dir)
        Fail(DBIERR_READERR, "The directory " + Quoted(path) +
                                 " of the alias cannot be read: " + std::strerror(errno));
    std::vector<CatalogEntry> list;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            continue;
        const std::string ext = name.substr(dot + 1);
        if (!EqualNoCase(ext, "DB") && !EqualNoCase(ext, "DBF") && !EqualNoCase(ext, "TXT"))
            continue;
        const std::string full = path + "/" + name;
        struct stat st {};
        if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(full.c_str(), R_OK) != 0)
            continue;
        list.push_back({name, "", "TABLE"});
    }
    closedir(dir);
    std::sort(list.begin(), list.end(),
              [](const CatalogEntry &a, const CatalogEntry &b) { return a.name < b.name; });
    return list;
}

}  // namespace velko
