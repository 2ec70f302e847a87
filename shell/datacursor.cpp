/*
 * Reads an open database's catalog and data through engine cursor and statement handles.
 * ListTables and ListFields open a catalog cursor and drain it through ReadCursor as rows of text,
 * while DbmsName and QuoteName each ask for a single value. TDataCursor owns one statement handle.
 * Execute or OpenTable runs it, ReadState then refreshes the field descriptions and result flags,
 * and Fetch pulls rows in blocks, one value at a time. TWriteProbe uses a TDataCursor to ask the
 * server, before and after a statement, whether anything was written. Each entry point first takes
 * the handle through the local Open helper.
 */
#include "shell/datacursor.h"

#include "shell/database.h"
#include "shell/dbengineerror.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"

#include <vector>

namespace dbi = myr::dbi;

namespace {

// The records of a catalog cursor as text fields; the cursor is closed.
QList<QStringList> ReadCursor(hDBICur cursor)
{
    CURProps props{};
    // The properties are read before any record so that the buffers can be sized from them: one
    // record buffer, and one field buffer as long as the longest field.
    const DBIResult propsResult = dbi::DbiGetCursorProps(cursor, &props);
    QList<QStringList> records;
    if (propsResult == 0) {
        std::vector<char> record(props.iRecBufSize), field(props.iMaxFieldLen);
        // Reading stops at the first nonzero result, whether end or error; fields are numbered
        // from 1.
        while (dbi::DbiGetNextRecord(cursor, 0, record.data(), nullptr) == 0) {
            QStringList fields;
            for (uint16_t f = 1; f <= props.iFields; ++f) {
                dbi::DbiGetField(cursor, f, record.data(), field.data(), nullptr);
                fields.append(myr::FromEngine(field.data()));
            }
            records.append(fields);
        }
    }
    // The cursor is closed before a properties error is thrown, so a failure does not leave it
    // open.
    dbi::DbiCloseCursor(&cursor);
    DbiCheck(propsResult);
    return records;
}

hDBIDb Open(TDatabase &database)
{
    // A closed database throws EDatabaseError here, so no null handle reaches the engine.
    if (!database.Connected())
        throw EDatabaseError(
            QStringLiteral("The database %1 is not open.").arg(database.DatabaseName()));
    return database.Handle();
}

}  // namespace

QString TFieldDesc::TypeText() const
{
    const bool sized = SqlType == 1 || SqlType == 12 || SqlType == -8 || SqlType == -9 ||
                       SqlType == -2 || SqlType == -3;  // (W)CHAR, (W)VARCHAR, (VAR)BINARY
    const bool exact = SqlType == 2 || SqlType == 3;    // NUMERIC, DECIMAL
    if (TypeName.contains(u'('))
        return TypeName;  // the driver's name has it already ("VARCHAR(40)")
    // Examples: VARCHAR of Size 40 gives "VARCHAR(40)", and NUMERIC of Size 10 with 2 decimals
    // gives "NUMERIC(10,2)". A size of 0, or of 1 << 30 (1073741824) and above, is left off.
    if (sized && Size > 0 && Size < (1u << 30))
        return QStringLiteral("%1(%2)").arg(TypeName).arg(Size);
    if (exact && Size > 0)
        return QStringLiteral("%1(%2,%3)").arg(TypeName).arg(Size).arg(Decimals);
    return TypeName;
}

QList<TCatalogEntry> ListTables(TDatabase &database, bool procedures)
{
    hDBICur cursor = nullptr;
    DbiCheck(dbi::DbiOpenTableList(Open(database), procedures ? DBITBL_PROCEDURES : 0, &cursor));
    QList<TCatalogEntry> entries;
    for (const QStringList &r : ReadCursor(cursor))
        entries.append({r.value(0), r.value(1), r.value(2)});
    return entries;
}

QList<TFieldDesc> ListFields(TDatabase &database, const QString &schema, const QString &table)
{
    hDBICur cursor = nullptr;
    DbiCheck(dbi::DbiOpenFieldList(Open(database), myr::ToEngine(schema).c_str(),
                                   myr::ToEngine(table).c_str(), &cursor));
    QList<TFieldDesc> fields;
    for (const QStringList &r : ReadCursor(cursor)) {
        TFieldDesc f;
        f.Name = r.value(0);
        f.TypeName = r.value(1);
        // The field list's columns come as name, type, size, decimals, nullable and SQL type; text
        // that is not a number converts to 0.
        f.Size = r.value(2).toULongLong();
        f.Decimals = r.value(3).toInt();
        f.Nullable = r.value(4).toInt();
        f.SqlType = r.value(5).toInt();
        fields.append(f);
    }
    return fields;
}

QString DbmsName(TDatabase &database)
{
    // The buffer starts zeroed, and the name is read up to its first NUL; the returned length is
    // not used.
    char name[256] = {};
    uint16_t len = 0;
    DbiCheck(
        dbi::DbiGetProp(static_cast<hDBIObj>(Open(database)), dbDBMSNAME, name, sizeof name, &len));
    return myr::FromEngine(name);
}

QString QuoteName(TDatabase &database, const QString &schema, const QString &name)
{
    const std::string s = myr::ToEngine(schema), n = myr::ToEngine(name);
    uint32_t len = 0;
    // The first call, with a null buffer of size 0, only asks for the length. The buffer then gets
    // one extra byte for the terminator and is cut back to the reported length: 8 gives a 9-byte
    // buffer and an 8-character name.
    DbiCheck(dbi::DbiQuoteName(Open(database), s.c_str(), n.c_str(), nullptr, 0, &len));
    std::string buf(len + 1, '\0');
    DbiCheck(dbi::DbiQuoteName(Open(database), s.c_str(), n.c_str(), buf.data(),
                               static_cast<uint32_t>(buf.size()), &len));
    buf.resize(len);
    return QString::fromStdString(buf);
}

TWriteProbe::TWriteProbe(TDatabase &database) : m_database(database)
{
    QString dbms;
    // When DbmsName throws, the kind stays None and Wrote always gives nullopt.
    try {
        dbms = DbmsName(database);
    } catch (const EDatabaseError &) {
        return;  // a driver that does not say what it is cannot say what was written
    }
    // The checks are substring matches, and the first match wins.
    if (dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) {
        m_kind = TKind::TransactionId;
        m_query =
            QStringLiteral("SELECT CASE WHEN txid_current_if_assigned() IS NULL THEN 0 ELSE 1 END");
    } else if (dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) ||
               dbms.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)) {
        m_kind = TKind::WriteCount;
        m_query = QStringLiteral(
            "SELECT SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS WHERE "
            "VARIABLE_NAME IN ('HANDLER_WRITE', 'HANDLER_UPDATE', 'HANDLER_DELETE')");
    } else if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive)) {
        m_kind = TKind::WriteCount;
        m_query = QStringLiteral("SELECT total_changes()");
    }
    // The count before the statement is taken now. If it cannot be read, m_before stays empty and
    // Wrote gives nullopt.
    if (m_kind == TKind::WriteCount)
        m_before = Count();
}

std::optional<qint64> TWriteProbe::Count()
{
    try {
        // Each call runs the query on a new statement of the same connection and uses the first
        // column of the first row.
        TDataCursor cursor(m_database);
        cursor.Execute(m_query);
        const QList<TRecord> rows = cursor.Fetch(1);
        if (rows.isEmpty() || rows[0].isEmpty() || rows[0][0].Null)
            return std::nullopt;
        bool ok = false;
        // (A sum may come as a decimal: "12" or "12.000".)
        const qint64 value = rows[0][0].Text().section(u'.', 0, 0).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return value;
    } catch (const EDatabaseError &) {
        return std::nullopt;
    }
}

std::optional<bool> TWriteProbe::Wrote()
{
    if (m_kind == TKind::None || (m_kind == TKind::WriteCount && !m_before))
        return std::nullopt;
    const std::optional<qint64> now = Count();
    if (!now)
        return std::nullopt;
    // For TransactionId, a 1 means the transaction has an id, so it wrote. For WriteCount, the
    // counts are compared: 12 before and 15 now gives true.
    return m_kind == TKind::TransactionId ? *now != 0 : *now != *m_before;
}

TDataCursor::TDataCursor(TDatabase &database)
{
    // The statement is allocated on the database's handle, and a closed database throws.
    DbiCheck(dbi::DbiAllocStmt(Open(database), &m_handle));
}

TDataCursor::~TDataCursor()
{
    if (m_handle)
        dbi::DbiCloseStmt(&m_handle);  // gone with its database already when that closed
}

void TDataCursor::Execute(const QString &sql, const QList<std::optional<QString>> &params)
{
    Execute(sql, params, -1, std::nullopt);
}

void TDataCursor::Execute(const QString &sql, const QList<std::optional<QString>> &params,
                          int bytesAt, const std::optional<QByteArray> &bytes)
{
    std::vector<std::string> texts;
    // The reserve keeps push_back from reallocating, so the c_str pointers stored in values stay
    // valid until the call.
    texts.reserve(params.size());
    std::vector<const char *> values;
    std::vector<uint32_t> sizes;
    for (qsizetype i = 0; i < params.size(); ++i) {
        const auto &p = params[i];
        if (i == bytesAt) {
            // With no bytes, the binary parameter goes as a null pointer with DBIPARAM_TEXT, that
            // is, as NULL. The empty text keeps texts at one entry per parameter.
            values.push_back(bytes ? bytes->constData() : nullptr);
            sizes.push_back(bytes ? static_cast<uint32_t>(bytes->size()) : DBIPARAM_TEXT);
            texts.emplace_back();
            continue;
        }
        texts.push_back(p ? myr::ToEngine(*p) : std::string());
        // A nullopt parameter goes as a null pointer, which is NULL.
        values.push_back(p ? texts.back().c_str() : nullptr);
        sizes.push_back(DBIPARAM_TEXT);
    }
    const std::string text = myr::ToEngine(sql);
    const auto count = static_cast<uint16_t>(values.size());
    // Only the two-argument overload passes -1, and it takes the text-only call.
    const DBIResult result =
        bytesAt >= 0
            ? dbi::DbiExecSQLBytes(m_handle, text.c_str(), count, values.data(), sizes.data())
            : dbi::DbiExecSQL(m_handle, text.c_str(), count, values.data());
    // The fields are cleared before the result is checked, so a failed statement leaves no stale
    // fields, no result, the end reached and an unknown row count.
    m_fields.clear();
    if (result != 0) {
        const EDBEngineError error = EDBEngineError::FromEngine(result);
        m_hasResult = false;
        m_atEnd = true;
        m_rowsAffected = -1;
        throw error;
    }
    ReadState();
}

void TDataCursor::OpenTable(const QString &schema, const QString &table)
{
    // The state is cleared first because ReadState only appends fields.
    m_fields.clear();
    m_hasResult = false;
    DbiCheck(
        dbi::DbiExecTable(m_handle, myr::ToEngine(schema).c_str(), myr::ToEngine(table).c_str()));
    ReadState();
}

void TDataCursor::ReadState()
{
    STMTProps props{};
    DbiCheck(dbi::DbiGetStmtProps(m_handle, &props));
    m_hasResult = props.bResult != 0;
    // The cursor counts as at its end when there is no result set or the engine already reports
    // EOF.
    m_atEnd = !m_hasResult || props.bEof != 0;
    m_rowsAffected = props.iRowsAffected;
    for (uint16_t f = 1; f <= props.iFields; ++f) {
        COLDesc d{};
        DbiCheck(dbi::DbiGetColumnDesc(m_handle, f, &d));
        TFieldDesc desc;
        desc.Name = myr::FromEngine(d.szName);
        desc.TypeName = myr::FromEngine(d.szType);
        desc.SqlType = d.iSqlType;
        desc.Size = d.iSize;
        desc.Decimals = d.iDecimals;
        desc.Nullable = d.iNullable;
        desc.Binary = d.bBinary != 0;
        desc.Long = d.bLong != 0;
        m_fields.append(desc);
    }
}

QList<TRecord> TDataCursor::Fetch(quint32 rows, quint32 maxValue)
{
    QList<TRecord> records;
    // Once the end has been reached, no engine call is made.
    if (m_atEnd)
        return records;
    uint32_t fetched = 0;
    const DBIResult result = dbi::DbiFetchBlock(m_handle, rows, maxValue, &fetched);
    if (result == DBIERR_EOF) {
        m_atEnd = true;
        return records;
    }
    DbiCheck(result);
    records.reserve(fetched);
    // The 4096-byte buffer is created on the first fetch and reused for every value afterwards.
    if (m_buffer.isEmpty())
        m_buffer.resize(4096);
    for (uint32_t r = 0; r < fetched; ++r) {
        TRecord record;
        record.reserve(m_fields.size());
        for (uint16_t f = 1; f <= m_fields.size(); ++f) {
            uint32_t copied = 0;
            uint64_t length = 0;
            uint16_t flags = 0;
            // Rows are indexed from 0 within the fetched block, and fields from 1.
            DbiCheck(dbi::DbiGetValue(m_handle, r, f, 0, m_buffer.data(),
                                      static_cast<uint32_t>(m_buffer.size()), &copied, &length,
                                      &flags));
            TFieldValue value;
            value.Null = (flags & DBIVAL_NULL) != 0;
            value.Cut = (flags & DBIVAL_CUT) != 0;
            value.Binary = (flags & DBIVAL_BINARY) != 0;
            value.Bytes = QByteArray(m_buffer.constData(), copied);
            // When the value is longer than what was copied, the second read starts at offset
            // copied and writes straight into the value. For a length of 10000 with 4096 copied,
            // the second read takes 5904 bytes at offset 4096.
            if (length > copied) {  // the rest in one more piece
                value.Bytes.resize(static_cast<qsizetype>(length));
                uint32_t rest = 0;
                DbiCheck(dbi::DbiGetValue(m_handle, r, f, copied, value.Bytes.data() + copied,
                                          static_cast<uint32_t>(length - copied), &rest, nullptr,
                                          nullptr));
            }
            record.append(std::move(value));
        }
        records.append(std::move(record));
    }
    STMTProps props{};
    // After the block, the statement's EOF flag updates AtEnd; if the properties cannot be read,
    // AtEnd keeps its old value.
    if (dbi::DbiGetStmtProps(m_handle, &props) == 0)
        m_atEnd = props.bEof != 0;
    return records;
}

void TDataCursor::Cancel()
{
    // Cancel takes no lock, so it can interrupt a call running on another thread.
    dbi::DbiCancelStmt(m_handle);
}
