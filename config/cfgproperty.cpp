/*
 * Builds the property rows of the Configuration tree's driver and System nodes, and turns them
 * back into NAME=VALUE lines. A setting row splits its entry into a name and a value and keeps the
 * loaded value, so that Revert can restore it and Commit can move that mark forward. The
 * description overrides ask the engine, trying a chain of parameter sections until one answers.
 * CollectValues and CollectChangedValues walk a node's properties through SetValueLine, so a later
 * property of the same name replaces an earlier line.
 */
#include "config/cfgproperty.h"

#include "config/driverkinds.h"
#include "config/system.h"
#include "databases/admincontext.h"
#include "databases/nodehelpers.h"

#include "framework/exploreobject.h"
#include "framework/texthelpers.h"
#include "shell/enginetable.h"
#include "shell/session.h"

#include <QByteArray>

namespace {

constexpr int kIdentityLevel = 1;
constexpr int kSettingLevel = 2;

// Shared by both identity rows, so the driver and System identities get the same name, caption,
// level 1 and string type.
void InitIdentity(TEProperty *property)
{
    property->SetName(QStringLiteral("Identity"));
    property->SetDisplayName(QStringLiteral("mytitle"));
    property->SetLevel(kIdentityLevel);
    property->SetValueType(ZaVType::String);
}

bool IsTableCreateDriver(const QString &driver)
{
    return driver == QLatin1String("PARADOX") || driver == QLatin1String("DBASE") ||
           driver == QLatin1String("FOXPRO");
}

}  // namespace

TDriverIdentity::TDriverIdentity(TEPropertyDefs *owner) : TEProperty(owner)
{
    InitIdentity(this);
}

// The name is the text before the first "=" (the whole entry without one), the value the
// text after it, stored as loaded, not as an edit.
TCfgSetting::TCfgSetting(TEPropertyDefs *owner, const QString &entry) : TEProperty(owner)
{
    SetName(NamePart(entry));
    SetValueType(ZaVType::String);
    SetLevel(kSettingLevel);
    SetAttributes(Attributes() | ZaVAttr::Editable);
    // m_stored is taken from Value() after StoreText, not from the raw text, so Revert compares
    // against the value as the property holds it.
    StoreText(ValuePart(entry));
    m_stored = Value();
}

void TCfgSetting::Revert()
{
    // Nothing is stored when both the value and its validity match, so reverting an untouched row
    // leaves it as it is.
    if (Value() != m_stored || Value().isValid() != m_stored.isValid())
        StoreValue(m_stored);
}

void TCfgSetting::Commit()
{
    m_stored = Value();
}

TDriverProperty::TDriverProperty(TEPropertyDefs *owner, const QString &entry)
    : TCfgSetting(owner, entry)
{
}

QString TDriverProperty::GetDescription()
{
    const TExploreObject *node = OwnerObject();
    if (!node)
        return {};
    const QString driver = node->Name();
    TSession &session = EngineSession(*node);
    std::optional<QString> text;
    // ODBC and OLE DB drivers share one section each. Any other driver is tried first under its
    // own INIT section, then under TABLE CREATE for the three table-create drivers or DB OPEN for
    // the rest. A driver node X asks \DRIVERS\X\INIT, then \DRIVERS\X\DB OPEN.
    if (IsOdbcDriver(session, driver)) {
        text = EngineParamDescription(QStringLiteral("\\DRIVERS\\ODBC"), Name());
    } else if (IsOleDbDriver(session, driver)) {
        text = EngineParamDescription(QStringLiteral("\\DRIVERS\\OLE"), Name());
    } else {
        text = EngineParamDescription(QStringLiteral("\\DRIVERS\\%1\\INIT").arg(driver), Name());
        if (!text) {
            const QString second = IsTableCreateDriver(driver) ? QStringLiteral("TABLE CREATE")
                                                               : QStringLiteral("DB OPEN");
            text = EngineParamDescription(QStringLiteral("\\DRIVERS\\%1\\%2").arg(driver, second),
                                          Name());
        }
    }
    return text.value_or(QString());
}

TSystemIdentity::TSystemIdentity(TEPropertyDefs *owner) : TEProperty(owner)
{
    InitIdentity(this);
}

TSystemProperty::TSystemProperty(TEPropertyDefs *owner, const QString &entry)
    : TCfgSetting(owner, entry)
{
}

QString TSystemProperty::GetDescription()
{
    TExploreObject *node = OwnerObject();
    if (!node)
        return {};
    QString section = node->Name();
    // An embedded System node is looked up by its section key instead of its name. The FORMATS
    // path uses that name in upper case and the fallback uses it as it stands, so a node named
    // Date asks \SYSTEM\FORMATS\DATE, then \SYSTEM\Date.
    if (auto *embedded = dynamic_cast<TSysEmbedded *>(node))
        section = embedded->SectionKey();
    std::optional<QString> text = EngineParamDescription(
        QStringLiteral("\\SYSTEM\\FORMATS\\%1").arg(section.toUpper()), Name());
    if (!text)
        text = EngineParamDescription(QStringLiteral("\\SYSTEM\\%1").arg(section), Name());
    return text.value_or(QString());
}

void SetValueLine(QStringList &lines, const QString &name, const QString &value)
{
    qsizetype index = -1;
    // Only the first line whose name matches is touched: with lines {"Path=a", "PATH=b"}, name
    // "path" and value "c", the result is {"path=c", "PATH=b"}.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (NamePart(lines[i]).compare(name, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    if (value.isEmpty()) {
        if (index >= 0)
            lines.removeAt(index);
    } else if (index >= 0) {
        lines[index] = name + u'=' + value;
    } else {
        lines.append(name + u'=' + value);
    }
}

namespace {

QStringList Collect(TExploreObject *node, bool changedOnly)
{
    QStringList lines;
    TEProperties *properties = node->Properties();
    const int count = properties->Count();
    for (int i = 0; i < count; ++i) {
        TEProperty *property = properties->Property(i);
        if (changedOnly && property->PendingState() == ZaVEdit::Unchanged)
            continue;
        const QString value = ValueToText(property->GetValue());
        SetValueLine(lines, property->Name(), value);
        // SetValueLine drops the line of an empty value, so NAME= is appended afterwards; this
        // makes the engine clear the setting instead of leaving it out.
        if (value.isEmpty())
            lines.append(property->Name() + u'=');
    }
    return lines;
}

}  // namespace

QStringList CollectValues(TExploreObject *node)
{
    return Collect(node, false);
}

QStringList CollectChangedValues(TExploreObject *node)
{
    return Collect(node, true);
}
