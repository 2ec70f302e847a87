#pragma once

// The inspector's rows as a Qt item model: one row per shown property (sub-properties follow
// their parent one level deeper), the name in column 0 and the value in column 1, and a filter
// over them for the Filter box and "Show changed only". The model knows the properties alone.

#include "framework/propertydefs.h"

#include <QAbstractItemModel>
#include <QSortFilterProxyModel>

#include <functional>
#include <memory>
#include <vector>

class TEProperty;

enum class TPropEditor { peNone, peValues, peEditor };

// One row of the inspector: a property (not owned) and how it is shown.
class TPropItem {
public:
    TPropItem(TEProperty *property, bool raw, int level);

    TEProperty *Property() const { return m_property; }
    // The display name; raw: internal name->"display name".
    QString Name() const;
    TEPropertyAttributes Attributes() const;
    TPropEditor EditorType() const;
    // The display text; raw: stored value->"display text". Never fails: a failure to read
    // shows as "Internal error: message".
    QString Value() const;
    // True when the value could not be read (Value is the error).
    bool ValueFailed() const;
    // True while the property holds a change not applied yet.
    bool IsPending() const;
    // The property's SetText at level 1; raises what the property raises.
    void SetValue(const QString &text);
    int DisplayLimit() const;
    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded) { m_expanded = expanded; }
    bool IsExpandable() const { return Attributes().testFlag(ZaVAttr::SubProperties); }
    int ItemLevel() const { return m_level; }
    bool IsRaw() const { return m_raw; }

private:
    // The display text, or nothing with the error's message in failure.
    std::optional<QString> Read(QString *failure) const;

    TEProperty *m_property;
    bool m_raw;
    int m_level;
    bool m_expanded = false;
};

class TPropertyModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn, ValueColumn, ColumnCount };
    // The row's TPropItem, as a pointer.
    static constexpr int ItemRole = Qt::UserRole + 1;

    explicit TPropertyModel(QObject *parent = nullptr);
    ~TPropertyModel() override;

    int Count() const { return int(m_rows.size()); }
    TPropItem *Item(int row) const;
    // Inserts a row before row (clamped to the rows there are).
    void Insert(int row, std::unique_ptr<TPropItem> item);
    // Removes the rows first .. last - 1.
    void Remove(int first, int last);
    void Clear();
    // The values may have changed: the views paint them again.
    void ValuesChanged();

    // Stores a value set through the model (an accessibility client); the inspector reports
    // refusals. Without it the model takes no values.
    std::function<bool(int row, const QString &text)> ValueSetter;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<std::unique_ptr<TPropItem>> m_rows;
};

// The rows whose property passes a test; the test runs when rows come and when the filter is
// renewed, not on every change of a value, so a row does not vanish while it is edited.
class TPropertyFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using TTest = std::function<bool(TEProperty *)>;

    explicit TPropertyFilter(QObject *parent = nullptr);
    // Sets the test (empty: every row passes) and filters the rows again.
    void SetTest(TTest test);
    void Renew();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    TTest m_test;
};
