#pragma once

// TEProperties and TEProperty: the property list of an explore object and its properties.
// A property holds a value (a QVariant; an invalid variant is Null), a pending state that
// says whether the value is an unsaved edit, and announces every change to its list, which
// counts pending properties and tells the owning object.

#include "framework/exploreobserver.h"
#include "framework/objectstates.h"
#include "framework/propertydefs.h"

#include <QString>
#include <QVariant>

#include <functional>

class TExploreObject;
class TCheckCollector;
class TEProperty;

// The value type table (ValueType).
namespace ZaVType {
constexpr int Unknown = 0;
constexpr int String = 1;
constexpr int SmallInt = 2;
constexpr int Integer = 3;
constexpr int Word = 4;
constexpr int Boolean = 5;
constexpr int Float = 6;
constexpr int Currency = 7;
constexpr int BCD = 8;
constexpr int Date = 9;
constexpr int Time = 10;
constexpr int DateTime = 11;
constexpr int Bytes = 12;
constexpr int VarBytes = 13;
constexpr int AutoInc = 14;
constexpr int Blob = 15;
constexpr int Memo = 16;
constexpr int Graphic = 17;
constexpr int FmtMemo = 18;
constexpr int ParadoxOle = 19;
constexpr int dBaseOle = 20;
constexpr int TypedBinary = 21;
constexpr int Cursor = 22;
constexpr int Count = 23;
}  // namespace ZaVType

// Value categories.
namespace ZaVCategory {
constexpr int None = 0;
constexpr int OtherScalar = 1;
constexpr int Number = 2;
constexpr int String = 3;
constexpr int Date = 4;
}  // namespace ZaVCategory

// The name of a value type ("String"); empty outside the table.
QString ValueTypeName(int valueType);
// The category of a value type's converted variant type.
int ValueTypeCategory(int valueType);
// value converted to the variant type of valueType; types converted to "none" keep the
// value. EZaVError when the value cannot be converted.
QVariant ConvertToValueType(const QVariant &value, int valueType);

// Text of a value: Null is empty, an unconvertible value is "????".
QString ValueToText(const QVariant &value);
// Value of a text: a string, the empty text is Null.
QVariant TextToValue(const QString &text);
// Both blank (Null or empty string), or equal by variant comparison; a failed comparison
// counts as different.
bool SameValue(const QVariant &a, const QVariant &b);
inline bool IsNullValue(const QVariant &value)
{
    return !value.isValid();
}

using TValueCallback = std::function<void(const QString &text)>;

class TEProperties : public TEPropertyDefs {
public:
    explicit TEProperties(TExploreObject *owner);
    ~TEProperties() override;

    bool Loaded() const { return m_loaded; }
    qint32 ChangedCount() const { return m_changedCount; }
    TExploreObject *Owner() const { return m_owner; }

    int Count() override;
    void ResolveEditor(TEPropertyDef *definition) override;
    void Clear() override;

    void SetLoaded(bool flag);
    void Load() { SetLoaded(true); }
    void Unload() { SetLoaded(false); }

    // The definition at index, after loading (the base list's Item does not load).
    TEPropertyDef *Item(int index);
    // Item as a property.
    TEProperty *Property(int index);
    TEProperty *GetProperty(const QString &name);
    TEProperty *GetPropertyByDisplayName(const QString &text);
    void SetAllPendingStates(TEditState state);
    int CountMatching(int lowestLevel, int topLevel, bool all, TEPropertyAttributes mask);
    TCheckLevel MaxCheckLevel();
    void CheckAll(TCheckCollector *collector);

    // The announcing rule of a property's change: the count of pending edits follows, then the
    // owner hears it (unless it is loading, being made or released).
    void Announce(TEProperty *property, TPropertiesChange change);
    void AnnounceEditState(TEProperty *property, TEditState state);

private:
    TExploreObject *m_owner;
    bool m_loaded = false;
    qint32 m_changedCount = 0;
};

class TEProperty : public TEPropertyDef {
public:
    explicit TEProperty(TEPropertyDefs *owner);
    ~TEProperty() override;

    TEditState PendingState() const { return m_pendingState; }
    // The value as it stands (Null is an invalid QVariant).
    const QVariant &Value() const { return m_value; }
    // The explore object owning the property list, or null.
    TExploreObject *OwnerObject() const;

    int GetLevel() override;
    void SetAttributes(TEPropertyAttributes set) override;
    void Assign(TEPropertyDef *source) override;
    QString GetDescription() override;
    virtual QVariant GetValue();
    virtual void SetValue(const QVariant &value);
    virtual QString GetText(int level);
    virtual void SetText(int level, const QString &text);
    virtual TZaVErrorPtr Check();
    virtual int GetDisplayLimit();
    virtual void StoreValue(const QVariant &value);
    virtual void StoreText(const QString &text);
    // Whether the value differs from the default its owner would give it (an alias
    // parameter: its driver's); false where no default is known.
    virtual bool DiffersFromDefault() { return false; }

    // dynamic operations
    virtual void Edit();
    virtual void Commit();
    virtual void GetValues(const TValueCallback &callback);

    TEPropertyAttributes GetEffectiveAttributes() const;
    void SetValueChecked(const QVariant &value);
    void SetPendingState(TEditState state);

private:
    TEditState m_pendingState = TEditState::Unchanged;
    QVariant m_value;
};
