#include "config/odbcsources.h"

namespace {

constexpr unsigned short kFetchNext = 1;
constexpr unsigned short kFetchFirst = 2;
constexpr int kMaxEntries = 100;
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

TOdbcLibrary::TOdbcLibrary(const char *windowsName)
    : m_module(myr::LoadModule(myr::MapLibraryName(windowsName)))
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
    if (m_env)
        return true;
    auto allocEnv = reinterpret_cast<FnAllocEnv>(myr::ProcByName(m_module, "SQLAllocEnv"));
    m_dataSources = reinterpret_cast<FnList>(myr::ProcByName(m_module, "SQLDataSources"));
    m_drivers = reinterpret_cast<FnList>(myr::ProcByName(m_module, "SQLDrivers"));
    m_freeEnv = reinterpret_cast<FnFreeEnv>(myr::ProcByName(m_module, "SQLFreeEnv"));
    if (!allocEnv || !m_dataSources)
        return false;
    if (!Succeeded(allocEnv(&m_env))) {
        m_env = nullptr;
        return false;
    }
    return true;
}

std::optional<QString> TOdbcLibrary::NextDriver()
{
    if (!m_env || !m_drivers)
        return std::nullopt;
    unsigned char description[kTextMax + 2] = {};
    unsigned char attributes[kTextMax + 2] = {};
    short length1 = 0;
    short length2 = 0;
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
    unsigned char name[kTextMax + 2] = {};
    unsigned char description[kTextMax + 2] = {};
    short length1 = 0;
    short length2 = 0;
    unsigned short direction = kFetchFirst;
    for (int n = 0; n < kMaxEntries; ++n, direction = kFetchNext) {
        name[0] = description[0] = '\0';
        if (!Succeeded(m_dataSources(m_env, direction, name, kTextMax, &length1, description,
                                     kTextMax, &length2)))
            break;
        TOdbcDataSourceEntry entry{Text(name), Text(description)};
        if (n > 0 && entry.Name == sources.first().Name)
            break;
        sources.append(entry);
    }
    return sources;
}

QList<TOdbcDataSourceEntry> EnumerateDataSources(const char *windowsName)
{
    TOdbcLibrary library(windowsName);
    if (!library.Open())
        return {};
    return library.DataSources();
}
