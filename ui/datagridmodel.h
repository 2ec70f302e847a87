#pragma once

// TDataGridModel: the rows of a table or of a statement's result for a grid, read from the
// database as the view asks for them. A table is read a block at a time by position, and only
// a few blocks are held; its first block shows at once, and its rows are counted when the view
// reaches the end of that block (or on request), so a table of any size costs the memory
// of those blocks however far the user scrolls. A statement's result is read forward once, a
// block each time the view reaches its end; it cannot be read again, so its blocks go to a
// temporary file of the user's (removed with the result) when they stop being held, and come
// back from it when the user scrolls back: the same few blocks are held in memory. Filter and
// sort of a table are part of the statement the server runs, with the filter's value bound as
// a parameter.

#include "shell/datacursor.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTemporaryFile>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TDatabase;

// A condition on one column of a table: the column, a comparison and its value.
struct TDataFilter {
    enum class Op {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Like,
        IsNull,
        IsNotNull
    };
    QString Column;  // empty: no filter
    Op Operator = Op::Equal;
    QString Value;
    // The comparison as SQL ("=", "LIKE", "IS NULL") and its caption in the filter bar.
    static QString OperatorText(Op op);
    static bool TakesValue(Op op) { return op != Op::IsNull && op != Op::IsNotNull; }
    bool Active() const { return !Column.isEmpty(); }
};

class TDataGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kBlockRows = 256;
    static constexpr int kKeptBlocks = 8;
    // Bytes of a value a cell keeps; the whole value is read when it is opened.
    static constexpr quint32 kCellBytes = 64 * 1024;
    enum Role {
        NullRole = Qt::UserRole + 1,  // the value is NULL
        BinaryRole,                   // the value is bytes, not text
        LongRole,                     // the value is long text or bytes (a blob)
        BytesRole,                    // the value's bytes as kept
    };

    explicit TDataGridModel(QObject *parent = nullptr);
    ~TDataGridModel() override;

    // Shows the rows of a table: its first block, the rest counted later (CountRows).
    void ShowTable(TDatabase &database, const QString &schema, const QString &table);
    // Shows the rest of a statement already executed on cursor, after its first records.
    void ShowResult(std::unique_ptr<TDataCursor> cursor, QList<TRecord> first);
    // Shows nothing (the database is going away).
    void Clear();
    // Reads the table again (after a rollback, another filter or sort).
    void Reload();

    void SetFilter(const TDataFilter &filter);
    const TDataFilter &Filter() const { return m_filter; }
    // The column a table is sorted by (the first until the user picks another).
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    bool IsTable() const { return m_database != nullptr; }
    // Whether a table's rows are all counted (rowCount is then the table's); until then
    // rowCount is the rows of the first block.
    bool RowCountKnown() const { return !m_database || m_counted; }
    // Counts a table's rows on the server, and the grid grows to them. EDBEngineError.
    void CountRows();
    const QList<TFieldDesc> &Fields() const { return m_fields; }
    // Rows held in memory now (at most kKeptBlocks blocks of a table or a result).
    int HeldRows() const;
    // The statement that read the last block of a table and its parameters.
    const QString &LastStatement() const { return m_lastStatement; }

    // Cells may be changed (a table only): each change is an UPDATE of that one row, inside
    // the transaction BeforeChange makes sure is open.
    bool Editable() const { return m_editable; }
    void SetEditable(bool editable);
    std::function<void()> BeforeChange;
    // Writes a value (nullopt: NULL) into the row's column on the server and into the grid:
    // UTF-8 text, or the bytes of a binary column.
    void SetValue(int row, int column, const std::optional<QByteArray> &value);
    // The whole value of a cell (read again when the grid kept only its first bytes).
    TFieldValue FullValue(int row, int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The error of a read the view asked for (reported through failed), taken once.
    std::exception_ptr TakeError();

signals:
    // A read failed while the view asked for data; TakeError has it.
    void failed();

private:
    // FROM, WHERE and (when ordered) ORDER BY of the table's statements; the filter's value
    // goes to params.
    QString TableClause(QList<std::optional<QString>> *params, bool ordered) const;
    QString Quoted(const QString &name) const;
    // Reads the first block again; counted: the table's rows as counted before (kept when
    // the filter has not changed), else they are counted anew when the view needs them.
    void Read(std::optional<qint64> counted);
    QList<TRecord> ReadRows(qint64 first, int count, quint32 maxValue) const;
    // The record of a row: held, or its block read now from the table or from the result's
    // spool (nullptr past the end).
    const TRecord *Row(int row) const;
    // Holds a block just read, letting the least recently used one go (a result's to its
    // spool first, where it is not yet).
    QList<TRecord> &Hold(qint64 block, QList<TRecord> rows) const;
    // A result's records after those read so far, in blocks of kBlockRows.
    void AddResultRows(QList<TRecord> rows);
    void WriteSpool(qint64 block, const QList<TRecord> &rows) const;
    QList<TRecord> ReadSpool(qint64 block) const;
    void Report(std::exception_ptr error) const;

    TDatabase *m_database = nullptr;
    QString m_schema;
    QString m_table;
    TDataFilter m_filter;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_editable = false;
    mutable QString m_lastStatement;

    mutable QList<TFieldDesc> m_fields;  // taken from the first block read
    qint64 m_rowCount = 0;
    bool m_counted = false;  // a table's rows are counted (or all in its first block)
    // Blocks held, by number, and their numbers from least to most recently used.
    mutable QHash<qint64, QList<TRecord>> m_blocks;
    mutable QList<qint64> m_recent;
    // A statement's result: its cursor, the records read so far, and the spool file with the
    // place of each block written to it.
    std::unique_ptr<TDataCursor> m_cursor;
    qint64 m_resultRows = 0;
    mutable std::unique_ptr<QTemporaryFile> m_spool;
    mutable QHash<qint64, qint64> m_spooled;
    mutable std::exception_ptr m_error;
};
