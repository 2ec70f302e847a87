/*
 * Table model for the data grid, fed either by a table read page by page through m_database with
 * LIMIT and OFFSET, or by a query cursor, in which case m_database is null and rows are added as
 * the view asks. Rows are held in blocks of kBlockRows keyed by block number; m_recent keeps the
 * blocks in order of use, and Hold drops the oldest once kKeptBlocks are held. A dropped table
 * block is read again from the database, while a dropped result block is first written to a
 * temporary spool file and read back from there. Errors met while serving the view are stored and
 * announced by a queued failed() signal instead of being thrown through the view's calls. Edits go
 * through SetValue, which finds the row again by the values shown.
 */
#include "ui/datagridmodel.h"

#include "ui/errorhandler.h"

#include "framework/errors.h"
#include "shell/database.h"
#include "shell/dbengineerror.h"

#include <QBrush>
#include <QDataStream>
#include <QDir>
#include <QFont>
#include <QScopeGuard>

#include <climits>

namespace {

// Characters of a text a cell shows; the rest is in the blob viewer.
constexpr int kShownChars = 200;
// Bytes of a binary value a cell shows in hexadecimal.
constexpr int kShownBytes = 24;

// Decides right alignment of a column's cells in data().
bool IsNumeric(int sqlType)
{
    // NUMERIC, DECIMAL, INTEGER, SMALLINT, FLOAT, REAL, DOUBLE, BIGINT, TINYINT
    switch (sqlType) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case -5:
    case -6:
        return true;
    default:
        return false;
    }
}

// Text shown in a cell: "(null)" for null; for binary, "0x" and the first kShownBytes bytes in
// upper-case hex, with an ellipsis when there are more (30 bytes show 24); for text, the first
// kShownChars characters with line breaks and tabs made spaces, so the cell stays on one line.
QString CellText(const TFieldValue &value)
{
    if (value.Null)
        return QStringLiteral("(null)");
    if (value.Binary) {
        QString text = QStringLiteral("0x") +
                       QString::fromLatin1(value.Bytes.left(kShownBytes).toHex()).toUpper();
        if (value.Cut || value.Bytes.size() > kShownBytes)
            text += QStringLiteral("\u2026");
        return text;
    }
    QString text = value.Text();
    // Decided before truncating, so a 250-character text still gets the ellipsis.
    const bool more = value.Cut || text.size() > kShownChars;
    text.truncate(kShownChars);
    text.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    return more ? text + QStringLiteral("\u2026") : text;
}

}  // namespace

QString TDataFilter::OperatorText(Op op)
{
    switch (op) {
    case Op::Equal:
        return QStringLiteral("=");
    case Op::NotEqual:
        return QStringLiteral("<>");
    case Op::Less:
        return QStringLiteral("<");
    case Op::LessOrEqual:
        return QStringLiteral("<=");
    case Op::Greater:
        return QStringLiteral(">");
    case Op::GreaterOrEqual:
        return QStringLiteral(">=");
    case Op::Like:
        return QStringLiteral("LIKE");
    case Op::IsNull:
        return QStringLiteral("IS NULL");
    case Op::IsNotNull:
        return QStringLiteral("IS NOT NULL");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

TDataGridModel::TDataGridModel(QObject *parent) : QAbstractTableModel(parent)
{
}

TDataGridModel::~TDataGridModel() = default;

// Clear leaves m_fields empty, so with sort column 0 the first read orders by position "1" (see
// TableClause).
void TDataGridModel::ShowTable(TDatabase &database, const QString &schema, const QString &table)
{
    Clear();
    m_database = &database;
    m_sortColumn = 0;
    m_schema = schema;
    m_table = table;
    Reload();
}

// Clear leaves m_database null, which puts every later path into result mode; the fields are taken
// before the cursor is moved.
void TDataGridModel::ShowResult(std::unique_ptr<TDataCursor> cursor, QList<TRecord> first)
{
    Clear();
    beginResetModel();
    m_fields = cursor->Fields();
    m_cursor = std::move(cursor);
    AddResultRows(std::move(first));
    endResetModel();
}

// If kBlockRows were 100 and m_resultRows 250, the first pass fills block 2 with up to 50 rows,
// and later passes start new blocks of up to 100.
void TDataGridModel::AddResultRows(QList<TRecord> rows)
{
    // Blocks are whole but the last: its rows are completed first.
    qsizetype taken = 0;
    while (taken < rows.size()) {
        const qint64 block = m_resultRows / kBlockRows;
        const qsizetype room = kBlockRows - m_resultRows % kBlockRows;
        const qsizetype count = std::min(room, rows.size() - taken);
        QList<TRecord> part = rows.mid(taken, count);
        if (room < kBlockRows) {  // the partial last block, held again with its new rows
            // Row brings the partial block into memory, reading it back from the spool if it was
            // dropped, and marks it most recently used; if Row failed, the block is missing and
            // the throw below follows.
            Row(int(m_resultRows - 1));
            auto held = m_blocks.find(block);
            if (held == m_blocks.end())
                throw EZaVError(QStringLiteral("Rows read before could not be read back."));
            held->append(std::move(part));
            // Its spooled copy no longer matches, so Hold writes the block again, at the end of
            // the file, when it drops it.
            m_spooled.remove(block);  // written again when it is let go
        } else {
            Hold(block, std::move(part));
        }
        m_resultRows += count;
        taken += count;
    }
}

// Drops the least recently used blocks until there is room, then holds rows as the newest block
// and returns them. Only result blocks are spooled, and only when not already in m_spooled,
// because table blocks can be read again from the database.
QList<TRecord> &TDataGridModel::Hold(qint64 block, QList<TRecord> rows) const
{
    while (m_recent.size() >= kKeptBlocks) {
        const qint64 gone = m_recent.front();
        if (!m_database && !m_spooled.contains(gone))
            WriteSpool(gone, m_blocks.value(gone));
        m_recent.removeFirst();
        m_blocks.remove(gone);
    }
    m_recent.append(block);
    return *m_blocks.insert(block, std::move(rows));
}

// Appends one block to the spool, creating it on first use, and records its offset. The layout is
// the row count, then for each row its value count and, for each value, a flag byte (1 null, 2
// cut, 4 binary) followed by the bytes.
void TDataGridModel::WriteSpool(qint64 block, const QList<TRecord> &rows) const
{
    if (!m_spool) {
        // Made only by this user (mode 0600) and removed with the result.
        auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                      QStringLiteral("/myradmin-result-XXXXXX"));
        if (!spool->open())
            throw EZaVError(
                QStringLiteral("The rows of the result cannot be kept in a temporary file in "
                               "%1: %2")
                    .arg(QDir::toNativeSeparators(QDir::tempPath()), spool->errorString()));
        m_spool = std::move(spool);
    }
    // Writes always go to the end; earlier copies of a rewritten block stay in the file
    // unreferenced.
    const qint64 at = m_spool->size();
    m_spool->seek(at);
    QDataStream out(m_spool.get());
    out << quint32(rows.size());
    for (const TRecord &record : rows) {
        out << quint32(record.size());
        for (const TFieldValue &v : record)
            out << quint8((v.Null ? 1 : 0) | (v.Cut ? 2 : 0) | (v.Binary ? 4 : 0)) << v.Bytes;
    }
    // On failure the offset is not recorded, so the block is not in m_spooled and reads back
    // empty.
    if (out.status() != QDataStream::Ok || !m_spool->flush())
        throw EZaVError(
            QStringLiteral("The rows of the result could not be written to the "
                           "temporary file %1: %2")
                .arg(QDir::toNativeSeparators(m_spool->fileName()), m_spool->errorString()));
    m_spooled.insert(block, at);
}

// Returns an empty list when nothing was spooled for the block.
QList<TRecord> TDataGridModel::ReadSpool(qint64 block) const
{
    QList<TRecord> rows;
    const auto at = m_spooled.constFind(block);
    if (!m_spool || at == m_spooled.constEnd())
        return rows;
    m_spool->seek(*at);
    QDataStream in(m_spool.get());
    quint32 count = 0;
    in >> count;
    // Capped so a bad count in the file cannot reserve an oversized list.
    rows.reserve(std::min<quint32>(count, kBlockRows));
    for (quint32 r = 0; r < count && in.status() == QDataStream::Ok; ++r) {
        quint32 values = 0;
        in >> values;
        TRecord record;
        record.reserve(std::min<qsizetype>(values, m_fields.size()));
        for (quint32 f = 0; f < values && in.status() == QDataStream::Ok; ++f) {
            quint8 flags = 0;
            TFieldValue v;
            in >> flags >> v.Bytes;
            v.Null = flags & 1;
            v.Cut = flags & 2;
            v.Binary = flags & 4;
            record.append(std::move(v));
        }
        rows.append(std::move(record));
    }
    if (in.status() != QDataStream::Ok)
        throw EZaVError(
            QStringLiteral("The rows of the result could not be read back from the "
                           "temporary file %1: %2")
                .arg(QDir::toNativeSeparators(m_spool->fileName()), m_spool->errorString()));
    return rows;
}

// Resets both modes inside one model reset; dropping m_spool also removes the temporary file,
// which QTemporaryFile does by default. m_editable is kept.
void TDataGridModel::Clear()
{
    beginResetModel();
    m_database = nullptr;
    m_schema.clear();
    m_table.clear();
    m_filter = {};
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    m_fields.clear();
    m_rowCount = 0;
    m_counted = false;
    m_blocks.clear();
    m_recent.clear();
    m_cursor.reset();
    m_resultRows = 0;
    m_spool.reset();
    m_spooled.clear();
    m_error = nullptr;
    endResetModel();
}

void TDataGridModel::Reload()
{
    Read(std::nullopt);
}

// Rereads block 0 inside a model reset, which the scope guard ends even when a read throws.
// counted carries a row count known from before (sort), so it is not queried again.
void TDataGridModel::Read(std::optional<qint64> counted)
{
    if (!m_database)
        return;
    beginResetModel();
    auto end = qScopeGuard([this] { endResetModel(); });
    m_blocks.clear();
    m_recent.clear();
    m_rowCount = 0;
    m_counted = false;
    m_error = nullptr;
    QList<TRecord> first;
    try {
        first = ReadRows(0, kBlockRows, kCellBytes);
    } catch (const EDBEngineError &) {
        // Only the default first-column ascending order outside a transaction is retried without
        // ORDER BY; any other failure goes to the caller. The unordered state lasts until the next
        // sort or ShowTable.
        if (m_sortColumn != 0 || m_sortOrder != Qt::AscendingOrder || m_database->InTransaction())
            throw;
        m_sortColumn = -1;  // the first column has no order (a PostgreSQL json, say)
        first = ReadRows(0, kBlockRows, kCellBytes);
    }
    // The first block is shown at once; the rows beyond it are counted when the view reaches
    // its end (fetchMore), not before: a count of a large table costs more than the block.
    m_rowCount = first.size();
    // A first block shorter than kBlockRows holds the whole table, so its size is the count.
    m_counted = first.size() < kBlockRows;
    if (counted && !m_counted) {
        // Never fewer than the rows just read.
        m_rowCount = std::max<qint64>(*counted, m_rowCount);
        m_counted = true;
    }
    m_blocks.insert(0, std::move(first));
    m_recent.append(0);
}

void TDataGridModel::SetFilter(const TDataFilter &filter)
{
    m_filter = filter;
    Reload();
}

// A repeated request for the same order, or column -1, does nothing.
void TDataGridModel::sort(int column, Qt::SortOrder order)
{
    if (!m_database || column < 0 || (column == m_sortColumn && order == m_sortOrder))
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // Another order holds the same rows: a count already made stays.
    const std::optional<qint64> counted =
        m_counted ? std::optional<qint64>(m_rowCount) : std::nullopt;
    Guarded([&] { Read(counted); });
}

// Signals every cell changed so views ask flags() again.
void TDataGridModel::SetEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString TDataGridModel::Quoted(const QString &name) const
{
    return QuoteName(*m_database, QString(), name);
}

// Builds the FROM, WHERE and ORDER BY part shared by reads and counts; a filter value goes into
// params behind a placeholder, so a column a compared with Greater and "5" gives "WHERE a > ?"
// with params ["5"]. Counts pass ordered false.
QString TDataGridModel::TableClause(QList<std::optional<QString>> *params, bool ordered) const
{
    QString sql = QStringLiteral(" FROM ") + QuoteName(*m_database, m_schema, m_table);
    if (m_filter.Active()) {
        sql += QStringLiteral(" WHERE ") + Quoted(m_filter.Column) + u' ' +
               TDataFilter::OperatorText(m_filter.Operator);
        if (TDataFilter::TakesValue(m_filter.Operator)) {
            sql += QStringLiteral(" ?");
            params->append(m_filter.Value);
        }
    }
    if (ordered) {
        // Rows are read by position, so their order must not change between reads (a server
        // may start a scan of a large table where another scan is): the first column's order
        // until the user sorts by another, by position while the names are not known yet.
        // A first column the server cannot order leaves the rows in the server's order.
        if (m_sortColumn >= 0)
            sql += QStringLiteral(" ORDER BY ") +
                   (m_sortColumn < m_fields.size() ? Quoted(m_fields[m_sortColumn].Name)
                                                   : QStringLiteral("1")) +
                   (m_sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC")
                                                       : QStringLiteral(" ASC"));
    }
    return sql;
}

// maxValue caps the bytes kept of each value; 0 is what FullValue passes for whole values. Each
// read replaces m_fields and m_lastStatement.
QList<TRecord> TDataGridModel::ReadRows(qint64 first, int count, quint32 maxValue) const
{
    QList<std::optional<QString>> params;
    // The position and the count are numbers of this program, never the user's text.
    const QString sql = QStringLiteral("SELECT *") + TableClause(&params, true) +
                        QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(first);
    // first 200 with count 100 gives " LIMIT 100 OFFSET 200".
    TDataCursor cursor(*m_database);
    cursor.Execute(sql, params);
    m_lastStatement = sql;
    m_fields = cursor.Fields();
    return cursor.HasResult() ? cursor.Fetch(static_cast<quint32>(count), maxValue)
                              : QList<TRecord>();
}

// Returns a pointer into the held blocks, or null past the end or after an error. A missing block
// is read from the database or the spool and held; a held block becomes the most recently used.
const TRecord *TDataGridModel::Row(int row) const
{
    if (row < 0 || (!m_database && row >= m_resultRows))
        return nullptr;
    const qint64 block = row / kBlockRows;
    const QList<TRecord> *rows = nullptr;
    auto found = m_blocks.constFind(block);
    if (found == m_blocks.constEnd()) {
        if (m_error)
            return nullptr;  // reported; not read again until the table is
        try {
            rows = &Hold(block, m_database ? ReadRows(block * kBlockRows, kBlockRows, kCellBytes)
                                           : ReadSpool(block));
        } catch (...) {
            // The error is stored and announced later, so data() and flags() never throw.
            Report(std::current_exception());
            return nullptr;
        }
    } else {
        rows = &*found;
        if (m_recent.last() != block) {
            m_recent.removeOne(block);
            m_recent.append(block);
        }
    }
    const qsizetype at = row - block * kBlockRows;
    // Positions past the end of a short last block give null.
    return at < rows->size() ? &rows->at(at) : nullptr;
}

// Queued so failed() is emitted after the current model call returns; const_cast because it is
// called from const readers.
void TDataGridModel::Report(std::exception_ptr error) const
{
    m_error = error;
    auto *self = const_cast<TDataGridModel *>(this);
    QMetaObject::invokeMethod(
        self, [self] { emit self->failed(); }, Qt::QueuedConnection);
}

// For a table m_error stays set, so Row keeps returning null without retrying until Read or Clear.
std::exception_ptr TDataGridModel::TakeError()
{
    std::exception_ptr error = m_error;
    if (!m_database)
        m_error = nullptr;  // a result is not read again; a table stays quiet until reloaded
    return error;
}

int TDataGridModel::HeldRows() const
{
    qsizetype held = 0;
    for (const QList<TRecord> &block : m_blocks)
        held += block.size();
    return int(held);
}

// Updates one cell in the table and in the held block, throwing on every refusal before anything
// is written.
void TDataGridModel::SetValue(int row, int column, const std::optional<QByteArray> &value)
{
    if (!m_database || !m_editable || column < 0 || column >= m_fields.size())
        throw EZaVError(QStringLiteral("The grid is read-only: turn editing on first."));
    const TRecord *shown = Row(row);
    if (!shown)
        throw EZaVError(QStringLiteral("Row %1 is no longer there.").arg(row + 1));
    const TRecord record = *shown;
    // The row is found again by the values the grid shows of it: every column whose whole
    // value is held and compares as text.
    QString where;
    QList<std::optional<QString>> params;
    // Columns used to find the row: binary, long, cut, binary-valued and approximate ones are
    // skipped; a null value matches with IS NULL and adds no parameter.
    for (qsizetype i = 0; i < m_fields.size() && i < record.size(); ++i) {
        const TFieldValue &v = record[i];
        // Approximate numbers may not read back equal from their text.
        const bool approximate = m_fields[i].SqlType == 6 || m_fields[i].SqlType == 7 ||
                                 m_fields[i].SqlType == 8;  // FLOAT, REAL, DOUBLE
        if (m_fields[i].Binary || m_fields[i].Long || v.Cut || v.Binary || approximate)
            continue;
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 Quoted(m_fields[i].Name) +
                 (v.Null ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
        if (!v.Null)
            params.append(v.Text());
    }
    if (where.isEmpty())
        throw EZaVError(
            QStringLiteral(
                "Row %1 cannot be told apart from the others: none of its columns can be compared.")
                .arg(row + 1));
    const QString table = QuoteName(*m_database, m_schema, m_table);
    // Called only after the row passed the checks above and before any statement runs.
    if (BeforeChange)
        BeforeChange();
    TDataCursor cursor(*m_database);
    cursor.Execute(QStringLiteral("SELECT COUNT(*) FROM ") + table + where, params);
    const QList<TRecord> counted = cursor.Fetch(1);
    const qint64 matches =
        counted.isEmpty() || counted[0].isEmpty() ? 0 : counted[0][0].Text().toLongLong();
    if (matches == 0)
        throw EZaVError(QStringLiteral("Row %1 is no longer as the grid shows it; nothing was "
                                       "changed. Reload the table to see it as it is now.")
                            .arg(row + 1));
    // The update goes ahead only when exactly one row matches.
    if (matches > 1)
        throw EZaVError(QStringLiteral("%1 rows hold the same values as row %2, so it cannot be "
                                       "told apart from them; nothing was changed.")
                            .arg(matches)
                            .arg(row + 1));
    // A binary column's value goes in as bytes; any other as text.
    const bool binary = m_fields[column].Binary;
    // The new value goes first because SET's placeholder comes before WHERE's; for a binary column
    // the text parameter is null and the bytes pass through Execute's last arguments.
    params.prepend(value && !binary ? std::optional<QString>(QString::fromUtf8(*value))
                                    : std::nullopt);
    cursor.Execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                       Quoted(m_fields[column].Name) + QStringLiteral(" = ?") + where,
                   params, binary ? 0 : -1, value);
    // Only a held block is patched; a block not held reads the new value when it is next read.
    auto block = m_blocks.find(row / kBlockRows);
    if (block != m_blocks.end() && row % kBlockRows < block->size()) {
        TFieldValue &cell = (*block)[row % kBlockRows][column];
        cell = TFieldValue{};
        cell.Null = !value;
        cell.Binary = binary;
        if (value)
            cell.Bytes = *value;
        const QModelIndex changed = index(row, column);
        emit dataChanged(changed, changed);
    }
}

// A cut table value is read again whole by its row position; on an empty answer the held, cut
// value is returned.
TFieldValue TDataGridModel::FullValue(int row, int column)
{
    const TRecord *record = Row(row);
    if (!record || column < 0 || column >= record->size())
        return {};
    if (!record->at(column).Cut || !m_database)
        return record->at(column);
    const QList<TRecord> whole = ReadRows(row, 1, 0);
    return whole.isEmpty() || column >= whole[0].size() ? record->at(column) : whole[0][column];
}

int TDataGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // A result's count is capped at INT_MAX.
    return int(m_database ? m_rowCount : std::min<qint64>(m_resultRows, INT_MAX));
}

int TDataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TDataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TRecord *record = Row(index.row());
    if (!record || index.column() >= record->size())
        return {};
    const TFieldValue &value = record->at(index.column());
    const TFieldDesc &field = m_fields.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return CellText(value);
    case Qt::EditRole:
        return value.Null ? QVariant() : QVariant(value.Text());
    case Qt::ForegroundRole:
        return value.Null ? QVariant(QBrush(Qt::gray)) : QVariant();
    case Qt::FontRole:
        if (value.Null) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        return IsNumeric(field.SqlType) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                        : QVariant();
    case Qt::ToolTipRole:
        return value.Cut || field.Long || value.Binary
                   ? QVariant(QStringLiteral("Double-click to see the whole value"))
                   : QVariant();
    case NullRole:
        return value.Null;
    case BinaryRole:
        return value.Binary || field.Binary;
    case LongRole:
        // True whenever the cell does not show the whole value as text.
        return value.Cut || field.Long || value.Binary || field.Binary;
    case BytesRole:
        return value.Bytes;
    default:
        return {};
    }
}

QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_fields.size())
        return {};
    const TFieldDesc &field = m_fields[section];
    switch (role) {
    case Qt::DisplayRole:
        return field.Name + u'\n' + field.TypeText();
    case Qt::ToolTipRole:
        return QStringLiteral("%1: %2%3")
            .arg(field.Name, field.TypeText(),
                 field.Nullable == 0 ? QStringLiteral(", NOT NULL") : QString());
    default:
        return {};
    }
}

// Editable only in table mode with editing on, and only for cells whose whole value is held as
// text; Row may read a block to decide.
Qt::ItemFlags TDataGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || !m_editable || !m_database)
        return flags;
    const TFieldDesc &field = m_fields.at(index.column());
    const TRecord *record = Row(index.row());
    if (record && index.column() < record->size() && !field.Binary && !field.Long &&
        !record->at(index.column()).Cut && !record->at(index.column()).Binary)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    // Writing the value already shown does nothing.
    if (!(flags(index) & Qt::ItemIsEditable) || index.data(Qt::EditRole) == value)
        return false;
    return Guarded([&] {
        SetValue(index.row(), index.column(),
                 value.isNull() ? std::nullopt
                                : std::optional<QByteArray>(value.toString().toUtf8()));
    });
}

// Counts with the filter but no ORDER BY and inserts the rows beyond those shown: with 100 shown
// and a count of 1000, rows 100 to 999 are inserted. Totals are capped at INT_MAX.
void TDataGridModel::CountRows()
{
    if (!m_database || m_counted)
        return;
    // Set before querying, so a failing count leaves canFetchMore false.
    m_counted = true;  // a count that fails is not tried again until the table is reloaded
    QList<std::optional<QString>> params;
    TDataCursor counter(*m_database);
    counter.Execute(QStringLiteral("SELECT COUNT(*)") + TableClause(&params, false), params);
    const QList<TRecord> counted = counter.Fetch(1);
    const qint64 rows =
        counted.isEmpty() || counted[0].isEmpty() ? 0 : counted[0][0].Text().toLongLong();
    const qint64 total = std::min<qint64>(rows, INT_MAX);
    if (total > m_rowCount) {
        beginInsertRows({}, int(m_rowCount), int(total - 1));
        m_rowCount = total;
        endInsertRows();
    } else {
        emit headerDataChanged(Qt::Vertical, 0, 0);  // known now, though no row was added
    }
}

// A table can fetch until counted; a result can while its cursor is not at the end.
bool TDataGridModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid())
        return false;
    if (m_database)
        return !m_counted;
    return m_cursor && !m_cursor->AtEnd();
}

void TDataGridModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    if (m_database) {
        try {
            CountRows();
        } catch (...) {
            Report(std::current_exception());
        }
        return;
    }
    QList<TRecord> more;
    try {
        // Values are read whole, with the same 0 limit FullValue uses.
        more = m_cursor->Fetch(kBlockRows, 0);
    } catch (...) {
        m_cursor.reset();  // not asked again
        Report(std::current_exception());
        return;
    }
    // Dropping the cursor also ends canFetchMore.
    if (m_resultRows + more.size() > INT_MAX)
        m_cursor.reset();  // more than a grid can show
    if (more.isEmpty() || !m_cursor)
        return;
    const qint64 end = m_resultRows + more.size();
    // The insertion is announced before the rows are stored; on failure m_resultRows is still set
    // to end, so the count matches the rows announced.
    beginInsertRows({}, int(m_resultRows), int(end - 1));
    try {
        AddResultRows(std::move(more));
    } catch (...) {
        // The temporary file failed: the rows it lost show empty, no more are read.
        m_resultRows = end;
        m_cursor.reset();
        Report(std::current_exception());
    }
    endInsertRows();
}
