/*
 * Loads an ODBC library by its Windows name, allocates one environment in Open and lists drivers
 * and data sources through its entry points. For the driver manager itself both lists come from
 * platform/odbcini.h instead, the drivers cached once in Open and served by index. The destructor
 * frees the environment before unloading the module that holds the free function. NextDriver and
 * DataSources return nothing until Open has succeeded.
 */
#include "config/odbcsources.h"

#include "platform/odbcini.h"

namespace {

constexpr unsigned short kFetchNext = 1;
constexpr unsigned short kFetchFirst = 2;
// Buffers of 101 bytes, 99 passed as their size.
constexpr short kTextMax = 99;

bool Succeeded(short result)
{
    return result == 0 || result == 1;  // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
}

QString Text(const unsigned char *buffer)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(buffer));
}

}  // namespace

// Only a name equal to "odbc32.dll" in any letter case selects the driver-manager path.
TOdbcLibrary::TOdbcLibrary(const char *windowsName)
    : m_module(myr::LoadModule(myr::MapLibraryName(windowsName))),
      m_driverManager(QString::fromLatin1(windowsName)
                          .compare(QLatin1String("odbc32.dll"), Qt::CaseInsensitive) == 0)
{
}

TOdbcLibrary::~TOdbcLibrary()
{
    if (m_env && m_freeEnv)
        m_freeEnv(m_env);
    if (m_module)
        myr::FreeModule(m_module);
}

bool TOdbcLibrary::Open()
{
    if (!m_module)
        return false;
    // A second Open keeps the environment already allocated.
    if (m_env)
        return true;
    auto allocEnv = reinterpret_cast<FnAllocEnv>(myr::ProcByName(m_module, "SQLAllocEnv"));
    m_dataSources = reinterpret_cast<FnList>(myr::ProcByName(m_module, "SQLDataSources"));
    m_drivers = reinterpret_cast<FnList>(myr::ProcByName(m_module, "SQLDrivers"));
    m_freeEnv = reinterpret_cast<FnFreeEnv>(myr::ProcByName(m_module, "SQLFreeEnv"));
    // SQLDrivers and SQLFreeEnv are optional: without them NextDriver returns nullopt and the
    // environment is not freed.
    if (!allocEnv || !m_dataSources)
        return false;
    if (!Succeeded(allocEnv(&m_env))) {
        // Reset so that neither the destructor nor a later Open uses a handle the failed call may
        // have written.
        m_env = nullptr;
        return false;
    }
    if (m_driverManager) {
        for (const std::string &driver : myr::ListOdbcDrivers())
            m_driverNames.append(QString::fromStdString(driver));
    }
    return true;
}

std::optional<QString> TOdbcLibrary::NextDriver()
{
    if (m_driverManager) {
        if (!m_env || m_nextDriver >= m_driverNames.size())
            return std::nullopt;
        return m_driverNames.at(m_nextDriver++);
    }
    if (!m_env || !m_drivers)
        return std::nullopt;
    unsigned char description[kTextMax + 2] = {};
    unsigned char attributes[kTextMax + 2] = {};
    short length1 = 0;
    short length2 = 0;
    // kTextMax is passed as the size, leaving spare bytes so the zeroed buffer still ends in a
    // terminator; the attributes are read and discarded.
    if (!Succeeded(m_drivers(m_env, kFetchNext, description, kTextMax, &length1, attributes,
                             kTextMax, &length2)))
        return std::nullopt;
    return Text(description);
}

QList<TOdbcDataSourceEntry> TOdbcLibrary::DataSources()
{
    QList<TOdbcDataSourceEntry> sources;
    if (!m_env)
        return sources;
    if (m_driverManager) {
        const std::vector<myr::OdbcDataSourceInfo> listed = myr::ListOdbcDataSources();
        sources.reserve(qsizetype(listed.size()));
        for (const myr::OdbcDataSourceInfo &source : listed)
            sources.append(
                {QString::fromStdString(source.name), QString::fromStdString(source.driver)});
        return sources;
    }
    unsigned char name[kTextMax + 2] = {};
    unsigned char description[kTextMax + 2] = {};
    short length1 = 0;
    short length2 = 0;
    unsigned short direction = kFetchFirst;
    bool repeated = false;
    for (int n = 0;; ++n, direction = kFetchNext) {
        // Cleared before each call so a fetch that writes nothing yields empty texts rather than
        // the previous entry's.
        name[0] = description[0] = '\0';
        if (!Succeeded(m_dataSources(m_env, direction, name, kTextMax, &length1, description,
                                     kTextMax, &length2)))
            break;
        // For example A, A ends after A, since the first name came back; A, B, B, C lists A, B, C;
        // A, B, B, B stops after B.
        TOdbcDataSourceEntry entry{Text(name), Text(description)};
        // The first name again means the list starts over.
        if (n > 0 && entry.Name == sources.first().Name)
            break;
        // A name given twice in a row is listed once; given a third time, the list is stuck.
        if (!sources.isEmpty() && entry.Name == sources.last().Name) {
            if (repeated)
                break;
            repeated = true;
            continue;
        }
        repeated = false;
        sources.append(entry);
    }
    return sources;
}

QList<TOdbcDataSourceEntry> EnumerateDataSources(const char *windowsName)
{
    // The library is unloaded when this call returns.
    TOdbcLibrary library(windowsName);
    if (!library.Open())
        return {};
    return library.DataSources();
}
