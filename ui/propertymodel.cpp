/*
 * Shows an explore object's properties as a flat two-column Qt model of name and value, with an
 * optional filter proxy in front. Each row is a TPropItem that wraps one TEProperty and reads its
 * text on demand, so a property that fails to read shows an error text instead of throwing into
 * the view. The model owns its rows through unique_ptr and keeps them only in insertion order;
 * every change goes through the matching begin/end notifications. Edits are not written by the
 * model itself: setData hands the row and text to the ValueSetter callback.
 */
#include "ui/propertymodel.h"

#include "databases/db.h"
#include "framework/errors.h"
#include "framework/property.h"

#include <algorithm>

// ---------------------------------------------------------------- TPropItem

TPropItem::TPropItem(TEProperty *property, bool raw, int level)
    : m_property(property), m_raw(raw), m_level(level)
{
}

QString TPropItem::Name() const
{
    // Raw mode shows the internal name followed by the display name in quotes.
    if (m_raw)
        return FormatZaV(QStringLiteral("%s->\"%s\""),
                         {m_property->Name(), m_property->GetDisplayName()});
    return m_property->GetDisplayName();
}

TEPropertyAttributes TPropItem::Attributes() const
{
    return m_property->GetEffectiveAttributes();
}

TPropEditor TPropItem::EditorType() const
{
    const TEPropertyAttributes set = Attributes();
    if (set.testFlag(ZaVAttr::Values))
        return TPropEditor::peValues;
    if (set.testFlag(ZaVAttr::Editor))
        return TPropEditor::peEditor;
    return TPropEditor::peNone;
}

std::optional<QString> TPropItem::Read(QString *failure) const
{
    try {
        const QString shown = ShownText(*m_property);
        if (m_raw) {
            // A secret setting keeps its shown text in place of its raw value, so raw mode does
            // not show the stored secret.
            const QString raw =
                IsSecretSetting(m_property->Name()) ? shown : ValueToText(m_property->Value());
            return FormatZaV(QStringLiteral("%s->\"%s\""), {raw, shown});
        }
        return shown;
    } catch (const EZaVError &e) {
        *failure = e.Message();
    } catch (const std::exception &e) {
        *failure = QString::fromLocal8Bit(e.what());
    }
    return std::nullopt;
}

QString TPropItem::Value() const
{
    QString failure;
    if (std::optional<QString> text = Read(&failure))
        return *text;
    // A failed read shows the internal-error text followed by the error message.
    return QString::fromLatin1(ZaVText::InternalError) + QStringLiteral(": ") + failure;
}

bool TPropItem::ValueFailed() const
{
    QString failure;
    // Reads the property again, so the result reflects its current state rather than the last
    // shown value.
    return !Read(&failure);
}

bool TPropItem::IsPending() const
{
    return m_property->PendingState() != ZaVEdit::Unchanged;
}

void TPropItem::SetValue(const QString &text)
{
    m_property->SetText(1, text);
}

int TPropItem::DisplayLimit() const
{
    return m_property->GetDisplayLimit();
}

// ---------------------------------------------------------------- TPropertyModel

TPropertyModel::TPropertyModel(QObject *parent) : QAbstractItemModel(parent)
{
}

TPropertyModel::~TPropertyModel() = default;

TPropItem *TPropertyModel::Item(int row) const
{
    return row >= 0 && row < Count() ? m_rows[size_t(row)].get() : nullptr;
}

void TPropertyModel::Insert(int row, std::unique_ptr<TPropItem> item)
{
    // Out-of-range rows are clamped: -3 inserts at the top and any row past the end appends.
    row = std::clamp(row, 0, Count());
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, std::move(item));
    endInsertRows();
}

void TPropertyModel::Remove(int first, int last)
{
    // last is exclusive and clamped to at least first. For example, Remove(2, 5) takes rows 2, 3
    // and 4, and equal bounds remove nothing.
    first = std::clamp(first, 0, Count());
    last = std::clamp(last, first, Count());
    if (first == last)
        return;
    beginRemoveRows({}, first, last - 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last);
    endRemoveRows();
}

void TPropertyModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TPropertyModel::ValuesChanged()
{
    // One signal covers every row and both columns, so a view repaints all values after the
    // properties change.
    if (!m_rows.empty())
        emit dataChanged(index(0, NameColumn), index(Count() - 1, ValueColumn));
}

QModelIndex TPropertyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= Count() || column < 0 || column >= ColumnCount)
        return {};
    // Rows have no children, so every valid index has an invalid parent.
    return createIndex(row, column);
}

QModelIndex TPropertyModel::parent(const QModelIndex &) const
{
    return {};
}

int TPropertyModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

int TPropertyModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TPropertyModel::data(const QModelIndex &index, int role) const
{
    const TPropItem *item = Item(index.row());
    if (!item || !index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == NameColumn ? item->Name() : item->Value();
    case Qt::AccessibleDescriptionRole:
        try {
            return item->Property()->GetDescription();
        } catch (const std::exception &) {
            return {};
        }
    case ItemRole:
        // The row's item is passed out as a plain pointer. It stays valid only while the row stays
        // in the model.
        return QVariant::fromValue(static_cast<void *>(const_cast<TPropItem *>(item)));
    default:
        return {};
    }
}

bool TPropertyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only edits of the value column reach the setter, and nothing is stored without a
    // ValueSetter.
    if (role != Qt::EditRole || index.column() != ValueColumn || !Item(index.row()) || !ValueSetter)
        return false;
    const bool stored = ValueSetter(index.row(), value.toString());
    // The view is told of the change only when the setter reports the value was stored.
    if (stored && index.isValid())
        emit dataChanged(index, index);
    return stored;
}

Qt::ItemFlags TPropertyModel::flags(const QModelIndex &index) const
{
    const TPropItem *item = Item(index.row());
    if (!item || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only the value cell of a property with the Editable attribute can be edited.
    if (index.column() == ValueColumn && item->Attributes().testFlag(ZaVAttr::Editable))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// ---------------------------------------------------------------- TPropertyFilter

TPropertyFilter::TPropertyFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Rows are filtered again only through SetTest or Renew, not on every source change.
    setDynamicSortFilter(false);
}

void TPropertyFilter::SetTest(TTest test)
{
    m_test = std::move(test);
    Renew();
}

void TPropertyFilter::Renew()
{
    invalidateFilter();
}

bool TPropertyFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // With no test set, every row passes.
    if (!m_test)
        return true;
    const auto *model = static_cast<const TPropertyModel *>(sourceModel());
    // Only top-level rows have items, so any child row is rejected.
    const TPropItem *item = sourceParent.isValid() ? nullptr : model->Item(sourceRow);
    return item && m_test(item->Property());
}
