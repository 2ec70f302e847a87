#include "config/newodbcdriver.h"

#include "config/drivers.h"

#include "platform/libload.h"
#include "shell/session.h"

#include <QString>

namespace {

using SQLHENV = void *;
using SQLRETURN = short;
using FnAllocEnv = SQLRETURN (*)(SQLHENV *);
using FnFreeEnv = SQLRETURN (*)(SQLHENV);
using FnDrivers = SQLRETURN (*)(SQLHENV, unsigned short, unsigned char *, short, short *,
                                unsigned char *, short, short *);
using FnDataSources = SQLRETURN (*)(SQLHENV, unsigned short, unsigned char *, short, short *,
                                    unsigned char *, short, short *);

constexpr unsigned short kFetchNext = 1;
constexpr unsigned short kFetchFirst = 2;
constexpr int kMaxEntries = 100;
constexpr short kTextMax = 99;

bool Succeeded(SQLRETURN result)
{
    return result == 0 || result == 1;  // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
}

QString Text(const unsigned char *buffer)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(buffer));
}

class TOdbcLibrary {
public:
    TOdbcLibrary() : m_module(myr::LoadModule(myr::MapLibraryName("odbc32.dll"))) {}
    ~TOdbcLibrary()
    {
        if (m_env && m_freeEnv)
            m_freeEnv(m_env);
        if (m_module)
            myr::FreeModule(m_module);
    }
    TOdbcLibrary(const TOdbcLibrary &) = delete;
    TOdbcLibrary &operator=(const TOdbcLibrary &) = delete;

    bool Open()
    {
        if (!m_module)
            return false;
        auto allocEnv = reinterpret_cast<FnAllocEnv>(myr::ProcByName(m_module, "SQLAllocEnv"));
        m_freeEnv = reinterpret_cast<FnFreeEnv>(myr::ProcByName(m_module, "SQLFreeEnv"));
        if (!allocEnv || !Succeeded(allocEnv(&m_env)))
            return false;
        Drivers = reinterpret_cast<FnDrivers>(myr::ProcByName(m_module, "SQLDrivers"));
        DataSources = reinterpret_cast<FnDataSources>(myr::ProcByName(m_module, "SQLDataSources"));
        return Drivers && DataSources;
    }
    SQLHENV Env() const { return m_env; }

    FnDrivers Drivers = nullptr;
    FnDataSources DataSources = nullptr;

private:
    myr::ModuleHandle m_module;
    FnFreeEnv m_freeEnv = nullptr;
    SQLHENV m_env = nullptr;
};

}  // namespace

QList<TOdbcDriverEntry> ReadOdbcDrivers()
{
    QList<TOdbcDriverEntry> drivers;
    TOdbcLibrary odbc;
    if (!odbc.Open())
        return drivers;

    unsigned char description[kTextMax + 2] = {};
    unsigned char attributes[kTextMax + 2] = {};
    short length1 = 0;
    short length2 = 0;
    const auto nextDriver = [&] {
        description[0] = '\0';
        return odbc.Drivers(odbc.Env(), kFetchNext, description, kTextMax, &length1, attributes,
                            kTextMax, &length2);
    };
    SQLRETURN result = nextDriver();
    const QString firstDriver = Text(description);
    QString lastDataSource;
    for (int count = 0; Succeeded(result) && count < kMaxEntries; ++count) {
        TOdbcDriverEntry entry;
        entry.Name = Text(description);

        unsigned char dsn[kTextMax + 2] = {};
        unsigned char dsnDriver[kTextMax + 2] = {};
        QString firstDataSource;
        unsigned short direction = kFetchFirst;
        for (int n = 0; n < kMaxEntries; ++n, direction = kFetchNext) {
            dsn[0] = dsnDriver[0] = '\0';
            if (!Succeeded(odbc.DataSources(odbc.Env(), direction, dsn, kTextMax, &length1,
                                            dsnDriver, kTextMax, &length2)))
                break;
            const QString name = Text(dsn);
            if (n == 0)
                firstDataSource = name;
            else if (name == firstDataSource)
                break;
            if (Text(dsnDriver) == entry.Name && name != lastDataSource) {
                entry.DataSources.append(name);
                lastDataSource = name;
            }
        }
        if (drivers.isEmpty() || drivers.last().Name != entry.Name)
            drivers.append(entry);

        result = nextDriver();
        if (Succeeded(result) && Text(description) == firstDriver)
            break;
    }
    return drivers;
}

bool AcceptNewOdbcDriver(const TNewOdbcDriverAnswer &answer)
{
    const TMsgButtons buttons = TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help;
    if (answer.DriverName.isEmpty()) {
        ShowMessage(QStringLiteral("Error"), QStringLiteral("Please specify driver name."), buttons,
                    TMsgIcon::Error, 4041);
        return false;
    }
    // The engine's own driver types count too: "STANDARD" stands for several of them in the
    // session's list, and the engine refuses their names for a new driver.
    for (const QString &driver : Session().GetDriverNames() + EngineDriverTypes()) {
        if (driver.compare(answer.DriverName, Qt::CaseInsensitive) == 0) {
            ShowMessage(QStringLiteral("Error"), QStringLiteral("Duplicate driver name."), buttons,
                        TMsgIcon::Error, 4040);
            return false;
        }
    }
    return true;
}

std::optional<TNewOdbcDriverAnswer> AskNewOdbcDriver(int helpContext)
{
    TNewOdbcDriverRequest request;
    request.Drivers = ReadOdbcDrivers();
    request.HelpContext = helpContext;
    request.Accept = AcceptNewOdbcDriver;
    return CurrentUI().NewOdbcDriver(request);
}
