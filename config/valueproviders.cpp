/*
 * Fills the drop-down lists of alias settings with names found on the machine: Oracle service
 * names from tnsnames.ora, Sybase servers from sql.ini, registry value or subkey names for SQL
 * Server and Informix, and data sources of the ODBC driver manager or the DB2 client. Each
 * GetValues first checks the owning alias with OwnerIsNew and then hands the names to the callback
 * one at a time, in the source's order. The ODBC DSN and OLE DB provider lists share
 * OfferDataSourcesOf, which reads an ODBC driver name from the alias driver's INIT section in the
 * engine and keeps only the data sources with that description.
 */
#include "config/valueproviders.h"

#include "config/odbcsources.h"
#include "config/sqlini.h"
#include "config/tnsnames.h"

#include "databases/admincontext.h"
#include "framework/exploreobject.h"
#include "framework/texthelpers.h"
#include "platform/registry.h"
#include "shell/enginetable.h"
#include "shell/session.h"

#include <QByteArray>

namespace {

// The common rule of the server-name and data-source lists: a New alias offers nothing.
bool OwnerIsNew(TEProperty *property)
{
    // A property with no owner object does not count as New, so its list is still filled.
    const TExploreObject *owner = property->OwnerObject();
    return owner && owner->EditState() == ZaVEdit::New;
}

// The callback gets the values in list order; an empty list makes no calls.
void OfferAll(const QStringList &values, const TValueCallback &callback)
{
    for (const QString &value : values)
        callback(value);
}

// Names of the values (or subkeys) of a key under HKEY_LOCAL_MACHINE, in the hive's order;
// empty when the key cannot be opened.
QStringList MachineKeyNames(const char *key, bool subKeys)
{
    // A key that fails to open gives an empty list, so the drop-down stays empty and no error is
    // raised.
    const auto opened = myr::RegistryKey::Open(myr::Hive::LocalMachine, key, myr::RegAccess::Read);
    QStringList names;
    if (!opened)
        return names;
    // subKeys chooses subkey names (the Informix SqlHosts list) over value names (the SQL Server
    // ConnectTo list).
    for (const std::string &name : subKeys ? opened->SubKeyNames() : opened->ValueNames())
        names.append(QString::fromStdString(name));
    return names;
}

// The value of the first INIT entry named setting of the alias's driver, when the engine can
// open that section; nullopt otherwise.
std::optional<QString> AliasDriverInitValue(TEProperty *property, const QString &setting)
{
    TExploreObject *owner = property->OwnerObject();
    if (!owner)
        return std::nullopt;
    TSession &session = EngineSession(*owner);
    // The driver is looked up under the alias's GetOldName, not its current name.
    const QString driver = session.GetAliasDriverName(owner->GetOldName());
    // For a driver named "ODBC_X" the section path is "\DRIVERS\ODBC_X\INIT".
    const QString path = QStringLiteral("\\DRIVERS\\%1\\INIT").arg(driver);
    const QByteArray enginePath = path.toUtf8();
    hDBICur cursor = nullptr;
    // The opened list only checks that the section exists; the cursor is closed at once and the
    // values are read through the session's GetConfigParams instead.
    if (myr::dbi::DbiOpenCfgInfoList(nullptr, 1, 0, enginePath.constData(), &cursor) != DBIERR_NONE)
        return std::nullopt;
    if (cursor)
        myr::dbi::DbiCloseCursor(&cursor);
    // The first line whose NamePart equals setting exactly wins; later lines with the same name
    // are ignored.
    for (const QString &line : session.GetConfigParams(path)) {
        if (NamePart(line) == setting)
            return ValuePart(line);
    }
    return std::nullopt;
}

void OfferDataSourcesOf(TEProperty *property, const QString &setting,
                        const TValueCallback &callback)
{
    if (OwnerIsNew(property))
        return;
    // nullopt when there is no owner, the section cannot be opened or the setting is absent, and
    // then nothing is offered.
    const std::optional<QString> odbcDriver = AliasDriverInitValue(property, setting);
    if (odbcDriver)
        OfferAll(DataSourcesOfOdbcDriver(*odbcDriver), callback);
}

}  // namespace

QStringList DataSourcesOfOdbcDriver(const QString &odbcDriver)
{
    QStringList names;
    for (const TOdbcDataSourceEntry &source : EnumerateDataSources("odbc32.dll")) {
        // The description must match exactly (case-sensitive), and only back-to-back repeats are
        // dropped: matching names A, A, B, A give A, B, A.
        if (source.Description == odbcDriver && (names.isEmpty() || names.last() != source.Name))
            names.append(source.Name);
    }
    return names;
}

void TRVORAServerName::GetValues(TEProperty *property, const TValueCallback &callback)
{
    if (OwnerIsNew(property))
        return;
    // A missing registry key offers nothing, while a file that cannot be read makes ReadTnsNames
    // fail with its error.
    if (const std::optional<QString> file = LocateTnsNames())
        OfferAll(ReadTnsNames(*file), callback);
}

void TRVSYBServerName::GetValues(TEProperty *property, const TValueCallback &callback)
{
    if (!OwnerIsNew(property))
        OfferAll(SybaseServerNames(), callback);
}

void TRVMSSServerName::GetValues(TEProperty *property, const TValueCallback &callback)
{
    if (!OwnerIsNew(property))
        OfferAll(MachineKeyNames("Software\\Microsoft\\MSSQLServer\\Client\\ConnectTo", false),
                 callback);
}

void TRVINFServerName::GetValues(TEProperty *property, const TValueCallback &callback)
{
    if (!OwnerIsNew(property))
        OfferAll(MachineKeyNames("Software\\INFORMIX\\SqlHosts", true), callback);
}

void TRVODBCDSN::GetValues(TEProperty *property, const TValueCallback &callback)
{
    OfferDataSourcesOf(property, QStringLiteral("ODBC DRIVER"), callback);
}

void TRVOLEDBProvider::GetValues(TEProperty *property, const TValueCallback &callback)
{
    OfferDataSourcesOf(property, QStringLiteral("OLEDB DRIVER"), callback);
}

void TRVDb2DSN::GetValues(TEProperty *property, const TValueCallback &callback)
{
    if (OwnerIsNew(property))
        return;
    // Unlike the ODBC lists, no description filter and no repeat check apply.
    for (const TOdbcDataSourceEntry &source : EnumerateDataSources("db2cli.dll"))
        callback(source.Name);
}
