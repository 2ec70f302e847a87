/*
 * Converts loosely typed values to a property's declared value type, renders values as text, and
 * compares values so that an invalid value and an empty string match. It also implements the
 * property list of an explore object and its properties. TEProperties loads lazily on the first
 * Count or Item through its owner object, and keeps m_changedCount, the number of its properties
 * holding a pending edit state. Each TEProperty reports its creation, destruction, stored values,
 * attribute changes and edit-state changes to that list. The list adjusts the count and, when the
 * owner hears members, passes the change on. A text edit flows SetText → SetValueChecked →
 * SetValue → StoreValue, and the pending state is raised before the value is stored, so the edit
 * state is told before the change lands.
 */
#include "framework/property.h"

#include "framework/errors.h"
#include "framework/exploreobject.h"
#include "framework/propertyeditor.h"
#include "framework/texthelpers.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QTime>

#include <cmath>
#include <limits>

namespace {

// Name is what ValueTypeName returns for an index; Category is what ValueTypeCategory returns.
struct TValueTypeInfo {
    const char *Name;
    int Category;
};

// Indexed by ValueType.
constexpr TValueTypeInfo ValueTypes[ZaVType::Count] = {
    {"Unknown", ZaVCategory::None},    {"String", ZaVCategory::String},
    {"SmallInt", ZaVCategory::Number}, {"Integer", ZaVCategory::Number},
    {"Word", ZaVCategory::Number},     {"Boolean", ZaVCategory::OtherScalar},
    {"Float", ZaVCategory::Number},    {"Currency", ZaVCategory::Number},
    {"BCD", ZaVCategory::Number},      {"Date", ZaVCategory::Date},
    {"Time", ZaVCategory::Date},       {"DateTime", ZaVCategory::Date},
    {"Bytes", ZaVCategory::None},      {"VarBytes", ZaVCategory::None},
    {"AutoInc", ZaVCategory::Number},  {"Blob", ZaVCategory::None},
    {"Memo", ZaVCategory::String},     {"Graphic", ZaVCategory::None},
    {"FmtMemo", ZaVCategory::None},    {"ParadoxOle", ZaVCategory::None},
    {"dBaseOle", ZaVCategory::None},   {"TypedBinary", ZaVCategory::None},
    {"Cursor", ZaVCategory::None},
};

// Never returns; the conversion helpers rely on that after their failing branches, and SameValue
// catches the EZaVError it throws.
[[noreturn]] void RaiseConversion()
{
    throw EZaVError(QStringLiteral("Invalid variant type conversion"));
}

bool IsString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// Bool does not count as a number here, which is why the converters test for Bool before calling
// this.
bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool IsFloating(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// The C locale is tried first, so "1.5" parses under any user locale; then the user's locale, e.g.
// "1,5" where a comma is the decimal sign. A non-finite result counts as failure.
bool ParseDouble(const QString &text, double &result)
{
    bool ok = false;
    result = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        result = QLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(result);
}

// Text goes through toInt first so that "42" stays exact; otherwise it is parsed as a double and
// rounded half away from zero, so "2.5" gives 3 and "-2.5" gives -3. The range check is against 32
// bits whichever integer type asked, so "3000000000" raises overflow.
QVariant ToInteger(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return QVariant(value.toBool() ? 1 : 0);
    double number = 0;
    if (IsString(value)) {
        bool ok = false;
        const int result = value.toString().trimmed().toInt(&ok);
        if (ok)
            return QVariant(result);
        if (!ParseDouble(value.toString(), number))
            RaiseConversion();
    } else if (IsNumber(value)) {
        number = value.toDouble();
    } else {
        RaiseConversion();
    }
    number = std::round(number);
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        throw EZaVError(QStringLiteral("Overflow while converting variant"));
    return QVariant(qint32(number));
}

// Any nonzero number is true; text accepts "true"/"false" in any case, then numeric text ("0"
// false, "2" true). Anything else, such as "yes" or a date, raises.
QVariant ToBoolean(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value;
    if (IsNumber(value))
        return QVariant(value.toDouble() != 0);
    if (IsString(value)) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        double number = 0;
        if (ParseDouble(text, number))
            return QVariant(number != 0);
    }
    RaiseConversion();
}

QVariant ToDouble(const QVariant &value, bool currency)
{
    double number = 0;
    if (value.typeId() == QMetaType::Bool)
        number = value.toBool() ? 1 : 0;
    else if (IsNumber(value))
        number = value.toDouble();
    else if (!IsString(value) || !ParseDouble(value.toString(), number))
        RaiseConversion();
    // Currency is a fixed-point number with four decimals.
    if (currency)
        number = std::round(number * 10000.0) / 10000.0;
    return QVariant(number);
}

// The formats are tried in order: ISO, two fixed year-month-day formats with and without seconds,
// then the user's short locale format; the result is invalid when none matches.
QDateTime ParseDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime result = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!result.isValid())
        result = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!result.isValid())
        result = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!result.isValid())
        result = QLocale().toDateTime(trimmed, QLocale::ShortFormat);
    return result;
}

// A QDate gets midnight as its time, while a QTime leaves the date invalid, so it converts only to
// Time. Text tries a full date-time, then an ISO date alone, then an ISO time alone. Any other
// input type leaves both parts invalid and raises below.
QVariant ToDate(const QVariant &value, int valueType)
{
    QDateTime moment;
    QDate date;
    QTime time;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        moment = value.toDateTime();
        date = moment.date();
        time = moment.time();
        break;
    case QMetaType::QDate:
        date = value.toDate();
        time = QTime(0, 0);
        break;
    case QMetaType::QTime:
        time = value.toTime();
        break;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        moment = ParseDateTime(text);
        if (moment.isValid()) {
            date = moment.date();
            time = moment.time();
            break;
        }
        date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) {
            time = QTime(0, 0);
            break;
        }
        time = QTime::fromString(text, Qt::ISODate);
        break;
    }
    default:
        break;
    }
    switch (valueType) {
    case ZaVType::Date:
        if (!date.isValid())
            RaiseConversion();
        return QVariant(date);
    case ZaVType::Time:
        if (!time.isValid())
            RaiseConversion();
        return QVariant(time);
    default:
        if (!date.isValid())
            RaiseConversion();
        // DateTime needs a valid date; a missing time becomes midnight.
        return QVariant(QDateTime(date, time.isValid() ? time : QTime(0, 0)));
    }
}

}  // namespace

QString ValueTypeName(int valueType)
{
    // An out-of-range index gives an empty name; ValueTypeCategory gives None for the same case.
    if (valueType < 0 || valueType >= ZaVType::Count)
        return {};
    return QString::fromLatin1(ValueTypes[valueType].Name);
}

int ValueTypeCategory(int valueType)
{
    if (valueType < 0 || valueType >= ZaVType::Count)
        return ZaVCategory::None;
    return ValueTypes[valueType].Category;
}

QVariant ConvertToValueType(const QVariant &value, int valueType)
{
    switch (valueType) {
    case ZaVType::String:
    case ZaVType::Memo: {
        if (IsString(value))
            return value;
        const QString text = ValueToText(value);
        if (value.isValid() && text == QLatin1String("????"))
            RaiseConversion();
        return QVariant(text);
    }
    case ZaVType::SmallInt:
    case ZaVType::Integer:
    case ZaVType::Word:
    case ZaVType::AutoInc:
        return ToInteger(value);
    case ZaVType::Boolean:
        return ToBoolean(value);
    case ZaVType::Float:
        return ToDouble(value, false);
    case ZaVType::Currency:
    case ZaVType::BCD:
        return ToDouble(value, true);
    case ZaVType::Date:
    case ZaVType::Time:
    case ZaVType::DateTime:
        return ToDate(value, valueType);
    // Bytes, Blob, Graphic and the other None-category types keep the value unchanged.
    default:
        // Types converted to "none" keep the value as given.
        return value;
    }
}

QString ValueToText(const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        break;
    }
    if (IsNumber(value) || value.typeId() == QMetaType::QByteArray)
        return value.toString();
    if (value.canConvert<QString>()) {
        QVariant copy = value;
        if (copy.convert(QMetaType::fromType<QString>()))
            return copy.toString();
    }
    return QStringLiteral("????");
}

QVariant TextToValue(const QString &text)
{
    // Empty text becomes an invalid QVariant, so clearing a field stores null rather than an empty
    // string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    // Blank means invalid or an empty string: two blanks match, and a blank never matches a
    // non-blank.
    auto blank = [](const QVariant &v) {
        return !v.isValid() || (IsString(v) && v.toString().isEmpty());
    };
    const bool blankA = blank(a);
    const bool blankB = blank(b);
    if (blankA || blankB)
        return blankA && blankB;
    if (a.typeId() == b.typeId())
        return a == b;
    try {
        // Integers compare as 64-bit values, so Int 3 equals LongLong 3; if either side is
        // floating, both compare as doubles.
        if (IsNumber(a) && IsNumber(b)) {
            if (IsFloating(a) || IsFloating(b))
                return a.toDouble() == b.toDouble();
            return a.toLongLong() == b.toLongLong();
        }
        // A text against another type is compared as that type.
        auto asTypeOf = [](const QVariant &text, const QVariant &other) -> QVariant {
            switch (other.typeId()) {
            case QMetaType::Bool:
                return ToBoolean(text);
            case QMetaType::QDate:
                return ToDate(text, ZaVType::Date);
            case QMetaType::QTime:
                return ToDate(text, ZaVType::Time);
            case QMetaType::QDateTime:
                return ToDate(text, ZaVType::DateTime);
            default:
                if (IsNumber(other))
                    return ToDouble(text, false);
                RaiseConversion();
            }
        };
        // The text is converted to the other side's type and compared again: "TRUE" against true
        // matches, and "1.5" against Int 1 becomes a double and reaches the number branch.
        if (IsString(a))
            return SameValue(asTypeOf(a, b), b);
        if (IsString(b))
            return SameValue(a, asTypeOf(b, a));
        return a == b;
    } catch (const EZaVError &) {
        return false;
    }
}

// ---------------------------------------------------------------- TEProperties

TEProperties::TEProperties(TExploreObject *owner) : m_owner(owner)
{
}

// Freed here, before the base part is destroyed, so each property's Unloaded notice still reaches
// a TEProperties and adjusts m_changedCount.
TEProperties::~TEProperties()
{
    // Freed here, while the list is still a property list its properties can report to.
    FreeDefinitions();
}

int TEProperties::Count()
{
    // Each access through Count or Item loads an unloaded list on demand.
    if (!m_loaded)
        Load();
    return TEPropertyDefs::Count();
}

void TEProperties::ResolveEditor(TEPropertyDef *definition)
{
    // Only TEProperty definitions get an editor attached by the owner; other definitions are left
    // as they are.
    if (auto *property = dynamic_cast<TEProperty *>(definition))
        m_owner->AttachEditor(property);
}

void TEProperties::Clear()
{
    // A loaded list goes through SetLoaded so the owner is told of the unloading; an unloaded one
    // is freed silently.
    if (m_loaded)
        SetLoaded(false);
    else
        FreeDefinitions();
}

void TEProperties::SetLoaded(bool flag)
{
    if (flag == m_loaded)
        return;
    TExploreObject *owner = m_owner;
    TBusyScope busy(owner, ZaVBusy::Loading, TBusyScope::TEnd::Checked);
    const bool wasLoaded = m_loaded;
    // The size before loading lets a failed load delete exactly the properties it made.
    const qsizetype countBefore = Items().size();
    // Set before LoadProperties runs, so Count and Item called during loading see the list as
    // loaded; it is restored if loading throws.
    m_loaded = flag;
    try {
        if (flag)
            owner->LoadProperties();
        else
            FreeDefinitions();
    } catch (...) {
        if (flag) {
            // Properties made before the failure go, so that the next load does not find
            // them twice.
            while (Items().size() > countBefore)
                delete Items().last();
        }
        m_loaded = wasLoaded;
        throw;
    }
    if (busy.End() < 0)
        return;
    // The owner hears of the load or unload only when it hears members.
    if (owner->HearsMembers())
        owner->PropertiesChanged(this,
                                 flag ? TPropertiesChange::Loaded : TPropertiesChange::Unloaded);
}

TEPropertyDef *TEProperties::Item(int index)
{
    // Called for its side effect: it loads the list before the item is read.
    Count();
    return TEPropertyDefs::Item(index);
}

TEProperty *TEProperties::Property(int index)
{
    return dynamic_cast<TEProperty *>(Item(index));
}

TEProperty *TEProperties::GetProperty(const QString &name)
{
    // A name that resolves to a definition other than a TEProperty counts as missing, and it
    // throws rather than returning null.
    auto *property = dynamic_cast<TEProperty *>(Get(name));
    if (!property)
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::PropertyDoesNotExist), {name});
    return property;
}

TEProperty *TEProperties::GetPropertyByDisplayName(const QString &text)
{
    auto *property = dynamic_cast<TEProperty *>(GetByDisplayName(text));
    if (!property)
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::PropertyDoesNotExist), {text});
    return property;
}

void TEProperties::SetAllPendingStates(TEditState state)
{
    // Iterates a snapshot and checks each entry against the live list, so a property removed while
    // an earlier property's change is being told is skipped rather than touched.
    const QList<TEPropertyDef *> definitions = Items();
    for (TEPropertyDef *definition : definitions) {
        if (!Items().contains(definition))
            continue;
        if (auto *property = dynamic_cast<TEProperty *>(definition))
            property->SetPendingState(state);
    }
}

// The level range is inclusive at both ends. With mask Editable|Required, all = true counts only
// properties having both, while all = false also counts a property having just Required.
int TEProperties::CountMatching(int lowestLevel, int topLevel, bool all, TEPropertyAttributes mask)
{
    const int count = Count();
    int matching = 0;
    for (int i = 0; i < count; ++i) {
        auto *property = dynamic_cast<TEProperty *>(Items().at(i));
        if (!property || property->Level() < lowestLevel || property->Level() > topLevel)
            continue;
        const TEPropertyAttributes effective = property->GetEffectiveAttributes() & mask;
        if (all ? effective == mask : effective != 0)
            ++matching;
    }
    return matching;
}

TCheckLevel TEProperties::MaxCheckLevel()
{
    // No pending edits means nothing can fail, so the properties are not checked. Only None or
    // Failed is returned, never Pending.
    if (m_changedCount == 0)
        return ZaVCheck::None;
    const QList<TEPropertyDef *> definitions = Items();
    for (TEPropertyDef *definition : definitions) {
        auto *property = dynamic_cast<TEProperty *>(definition);
        if (property && property->Check())
            return ZaVCheck::Failed;
    }
    return ZaVCheck::None;
}

void TEProperties::CheckAll(TCheckCollector *collector)
{
    // An unloaded list holds no edits: checking it does not load it.
    const QList<TEPropertyDef *> definitions = Items();
    for (TEPropertyDef *definition : definitions) {
        if (auto *property = dynamic_cast<TEProperty *>(definition))
            TExploreObject::ReportError(collector, property, property->Check());
    }
}

void TEProperties::Announce(TEProperty *property, TPropertiesChange change)
{
    const bool madeOrGone =
        change == TPropertiesChange::Loaded || change == TPropertiesChange::Unloaded;
    // Only a property made or gone while holding a pending edit state moves the count; a property
    // made under a New object starts as New and so counts.
    if (madeOrGone && property->PendingState() != ZaVEdit::Unchanged)
        m_changedCount += change == TPropertiesChange::Loaded ? 1 : -1;
    if (m_owner->HearsMembers())
        m_owner->PropertiesChanged(property, change);
}

void TEProperties::AnnounceEditState(TEProperty *property, TEditState state)
{
    // Runs before the property stores the new state, so it compares the stored state with the
    // coming one and counts only crossings of Unchanged; Modified to New leaves the count alone.
    const bool wasPending = property->PendingState() != ZaVEdit::Unchanged;
    const bool willBePending = state != ZaVEdit::Unchanged;
    if (wasPending != willBePending)
        m_changedCount += willBePending ? 1 : -1;
    if (m_owner->HearsMembers())
        m_owner->PropertyEditStateChanged(state);
}

// ---------------------------------------------------------------- TEProperty

namespace {

// The list of properties of an explore object that property belongs to (null for a property
// of another kind of list).
TEProperties *ObjectListOf(TEProperty *property)
{
    return dynamic_cast<TEProperties *>(property->Owner());
}

void AnnounceTo(TEProperty *property, TPropertiesChange change)
{
    if (TEProperties *list = ObjectListOf(property))
        list->Announce(property, change);
}

}  // namespace

TEProperty::TEProperty(TEPropertyDefs *owner) : TEPropertyDef(owner)
{
    if (TExploreObject *object = OwnerObject()) {
        // A property made for a new or deleted object takes that state as its pending state,
        // before the Loaded announcement counts it.
        if (object->EditState() == ZaVEdit::New || object->EditState() == ZaVEdit::Deleted)
            m_pendingState = object->EditState();
    }
    AnnounceTo(this, TPropertiesChange::Loaded);
}

TEProperty::~TEProperty()
{
    // The pending state is still readable here, so a pending property leaving takes its share off
    // m_changedCount.
    AnnounceTo(this, TPropertiesChange::Unloaded);
}

TExploreObject *TEProperty::OwnerObject() const
{
    auto *list = dynamic_cast<TEProperties *>(Owner());
    return list ? list->Owner() : nullptr;
}

TEPropertyAttributes TEProperty::GetEffectiveAttributes() const
{
    const TEPropertyAttributes attributes = Attributes();
    TExploreObject *object = OwnerObject();
    if (!object)
        return attributes;
    // Without the Edit operation nothing is editable, EditNew included; EditNew adds Editable only
    // while the object is New.
    if (!(object->EnabledOps() & ZaVOp::Edit))
        return attributes & ~TEPropertyAttributes(ZaVAttr::Editable);
    if (attributes.testFlag(ZaVAttr::EditNew) && object->EditState() == ZaVEdit::New)
        return attributes | ZaVAttr::Editable;
    return attributes;
}

int TEProperty::GetLevel()
{
    const int level = Level();
    if (level < 1)
        return level;
    // At level 1 or more, a property with none of these attributes, a null value and no editor is
    // reported at level 0.
    constexpr TEPropertyAttributes shown =
        ZaVAttr::Editable | ZaVAttr::Required | ZaVAttr::SubProperties | ZaVAttr::GetValue;
    if (GetEffectiveAttributes() & shown)
        return level;
    if (IsNullValue(m_value) && !GetEditor())
        return 0;
    return level;
}

void TEProperty::SetAttributes(TEPropertyAttributes set)
{
    TEPropertyDef::SetAttributes(set);
    // Tells the list after the attributes are set; StoreValue bypasses this override and so sends
    // no Attributes notice.
    AnnounceTo(this, TPropertiesChange::Attributes);
}

void TEProperty::Assign(TEPropertyDef *source)
{
    TEPropertyDef::Assign(source);
}

QString TEProperty::GetDescription()
{
    return TEPropertyDef::GetDescription();
}

QVariant TEProperty::GetValue()
{
    return m_value;
}

void TEProperty::SetValue(const QVariant &value)
{
    // An equivalent value, such as "" over null, returns before the Editable check and does not
    // mark the property modified.
    if (SameValue(value, m_value))
        return;
    if (!GetEffectiveAttributes().testFlag(ZaVAttr::Editable))
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::CannotEdit), {GetDisplayName()});
    // Raised before storing, so the edit state is told before the stored value; a failed
    // conversion leaves the state Modified.
    SetPendingState(ZaVEdit::Modified);
    try {
        StoreValue(IsNullValue(value) ? QVariant() : ConvertToValueType(value, ValueType()));
    } catch (const EAbortOp &) {
        throw;
    } catch (const std::exception &) {
        // Any std::exception other than EAbortOp from conversion or storing is re-raised as
        // CannotHaveValue, naming the value as text.
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::CannotHaveValue),
                             {GetDisplayName(), ValueToText(value)});
    }
    if (TExploreObject *object = OwnerObject())
        object->PropertyChanged(this);
}

void TEProperty::SetValueChecked(const QVariant &value)
{
    TExploreObject *object = OwnerObject();
    if (!object) {
        // Without an owning object there is no busy scope; the check result is reported straight
        // after the value is set.
        SetValue(value);
        TExploreObject::ReportError(nullptr, this, Check());
        return;
    }
    const int count =
        object->RunBusy(ZaVBusy::Editing, [this, &value](TExploreObject *) { SetValue(value); });
    if (count == 0)
        TExploreObject::ReportError(nullptr, this, Check());
}

QString TEProperty::GetText(int level)
{
    if (TEPropertyEditor *editor = GetEditor())
        return editor->GetText(this, level);
    return ValueToText(m_value);
}

void TEProperty::SetText(int level, const QString &text)
{
    if (!IsWellFormedText(text))
        throw EZaVError::Fmt(QString::fromLatin1(ZaVText::NotValidText), {text});
    // The editor, when there is one, interprets the text itself; otherwise empty text clears the
    // value through TextToValue.
    if (TEPropertyEditor *editor = GetEditor())
        editor->SetText(this, level, text);
    else
        SetValueChecked(TextToValue(text));
}

TZaVErrorPtr TEProperty::Check()
{
    // A property with no pending edit never fails; a required property with empty text fails
    // before the editor's own check runs.
    if (m_pendingState == ZaVEdit::Unchanged)
        return nullptr;
    if (GetEffectiveAttributes().testFlag(ZaVAttr::Required) && ValueToText(m_value).isEmpty())
        return MakeZaVErrorFmt(QString::fromLatin1(ZaVText::ValueRequired), {GetDisplayName()});
    if (TEPropertyEditor *editor = GetEditor())
        return editor->Check(this);
    return nullptr;
}

int TEProperty::GetDisplayLimit()
{
    return 0;
}

void TEProperty::StoreValue(const QVariant &value)
{
    m_value = value;
    // A stored value removes GetValue from the attributes through the base SetAttributes, so only
    // the Stored notice goes out.
    TEPropertyDef::SetAttributes(Attributes() & ~TEPropertyAttributes(ZaVAttr::GetValue));
    AnnounceTo(this, TPropertiesChange::Stored);
}

void TEProperty::StoreText(const QString &text)
{
    StoreValue(QVariant(text));
}

void TEProperty::SetPendingState(TEditState state)
{
    // The pending state only rises in enum order (Unchanged, ChildrenChanged, Modified, New,
    // Deleted) or resets to Unchanged: a New property set to Modified stays New.
    if (state > m_pendingState ||
        (state == ZaVEdit::Unchanged && m_pendingState != ZaVEdit::Unchanged)) {
        // The list is told before the state is stored, so AnnounceEditState reads the old state.
        if (TEProperties *list = ObjectListOf(this))
            list->AnnounceEditState(this, state);
        m_pendingState = state;
    }
}

void TEProperty::Edit()
{
    if (TEPropertyEditor *editor = GetEditor())
        editor->Edit(this);
}

void TEProperty::Commit()
{
}

void TEProperty::GetValues(const TValueCallback &callback)
{
    if (TEPropertyEditor *editor = GetEditor())
        editor->GetValues(this, callback);
}
