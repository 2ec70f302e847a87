/*
 * Reads, checks and writes ODBC data sources in the user's or the system's odbc.ini. Reading goes
 * through the platform's ini reader. Every write goes through TOdbcInstaller, which loads
 * libodbcinst for one change, sets its configuration mode to the chosen scope and puts it back
 * afterwards. CreateDataSource, ChangeDataSource and DeleteDataSource run all their checks (name,
 * driver, settings, existence, writable file) before any write; with write false they stop there,
 * so callers can validate without touching the files. Passwords are kept in private files and
 * never appear in messages.
 */
#include "config/datasources.h"

#include "framework/errors.h"
#include "platform/libload.h"
#include "platform/odbcini.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// What the driver manager takes in a data source's name (its installer refuses the rest).
constexpr int kMaxDsnBytes = 32;
// The characters DataSourceNameFault refuses anywhere in a data source name.
const QString kDsnForbidden = QStringLiteral("[]{}(),;?*=!@\\");
// The longest key and value its ini reader keeps whole.
constexpr int kMaxIniText = 1000;

// A name or value for a message: quoted, with control characters written as escapes.
QString Quoted(const QString &text)
{
    // A line break becomes \n and a tab becomes \t; any other control character becomes a
    // two-digit hex escape. So a tab between a and b is shown as "a\tb", and character 7 as \x07.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

bool HasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool HasOuterBlank(const QString &text)
{
    // An empty text has no outer blank.
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

QString IniPath(TDsnScope scope)
{
    return QString::fromStdString(scope == TDsnScope::User ? myr::OdbcUserIniPath()
                                                           : myr::OdbcSystemIniPath());
}

// The driver's library as odbcinst.ini names it (empty when it is not installed).
QString DriverLibrary(const QString &driver)
{
    // The system odbcinst.ini is searched before the user's. The first section whose name matches,
    // without regard to case, gives its Driver value.
    for (const std::string &file : {myr::OdbcSystemInstIniPath(), myr::OdbcUserInstIniPath()})
        for (const myr::OdbcIniSection &section : myr::ReadOdbcIniFile(file))
            if (QString::fromStdString(section.name).compare(driver, Qt::CaseInsensitive) == 0)
                return QString::fromStdString(section.Value("Driver"));
    return {};
}

enum class TDriverFamily { PostgreSql, MariaDb, Sqlite, Other };

TDriverFamily FamilyOf(const QString &driver)
{
    // When a library is found, its file name decides; the driver's own name counts only when no
    // library is found. A library file named psqlodbcw.so makes the driver PostgreSql whatever its
    // name. A driver whose name contains "mariadb" and that has no library found is MariaDb by
    // name.
    const QString library = QFileInfo(DriverLibrary(driver)).fileName().toLower();
    const QString name = driver.toLower();
    const auto is = [&](const char *libraryPart, const char *namePart) {
        return library.contains(QLatin1String(libraryPart)) ||
               (library.isEmpty() && name.contains(QLatin1String(namePart)));
    };
    if (is("psqlodbc", "postgresql"))
        return TDriverFamily::PostgreSql;
    if (is("maodbc", "mariadb"))
        return TDriverFamily::MariaDb;
    if (is("sqlite", "sqlite"))
        return TDriverFamily::Sqlite;
    return TDriverFamily::Other;
}

// ---- the installer library

// libodbcinst, bound for one change; the configuration mode it sets (whose odbc.ini the calls
// write) is put back to "both" when it ends. One change at a time in this process.
class TOdbcInstaller {
public:
    // m_lock is the first member, so the process-wide mutex is taken before the library is loaded
    // and released only after every other member is gone. A second installer in another thread
    // waits until then.
    explicit TOdbcInstaller(TDsnScope scope) : m_lock(Lock())
    {
        std::string message;
        m_module = myr::LoadModule("libodbcinst.so.2", nullptr, &message);
        if (!m_module)
            throw EZaVError(QStringLiteral("The ODBC installer library (libodbcinst.so.2) could "
                                           "not be loaded: %1")
                                .arg(QString::fromLocal8Bit(message.c_str())));
        m_setMode = Bind<FnSetMode>("SQLSetConfigMode");
        m_writeDsn = Bind<FnWriteDsn>("SQLWriteDSNToIni");
        m_writeValue = Bind<FnWriteValue>("SQLWritePrivateProfileString");
        m_removeDsn = Bind<FnRemoveDsn>("SQLRemoveDSNFromIni");
        m_error = Bind<FnError>("SQLInstallerError");
        if (!m_setMode(scope == TDsnScope::User ? kUserDsn : kSystemDsn))
            Fail(QStringLiteral("choosing the %1 data sources").arg(DsnScopeName(scope)));
    }
    // Puts the library back in mode 0 (both) before unloading it.
    ~TOdbcInstaller()
    {
        if (m_setMode)
            m_setMode(kBothDsn);
        myr::FreeModule(m_module);
    }
    TOdbcInstaller(const TOdbcInstaller &) = delete;
    TOdbcInstaller &operator=(const TOdbcInstaller &) = delete;

    void WriteDsn(const QString &name, const QString &driver)
    {
        if (!m_writeDsn(name.toUtf8().constData(), driver.toUtf8().constData()))
            Fail(QStringLiteral("writing data source %1").arg(Quoted(name)));
    }
    // A null value removes the key.
    void WriteValue(const QString &name, const QString &key, const QString &value)
    {
        // text stays alive as a local, so the pointer passed to the library remains valid during
        // the call. A null QString, unlike an empty one, passes a null pointer, which removes the
        // key.
        const QByteArray text = value.toUtf8();
        // "ODBC.INI" names the file; the configuration mode set in the constructor decides whether
        // the user's or the system's copy is written.
        if (!m_writeValue(name.toUtf8().constData(), key.toUtf8().constData(),
                          value.isNull() ? nullptr : text.constData(), "ODBC.INI"))
            Fail(QStringLiteral("writing %1 of data source %2").arg(key, Quoted(name)));
    }
    void RemoveDsn(const QString &name)
    {
        if (!m_removeDsn(name.toUtf8().constData()))
            Fail(QStringLiteral("deleting data source %1").arg(Quoted(name)));
    }

private:
    using FnSetMode = int (*)(unsigned short);
    using FnWriteDsn = int (*)(const char *, const char *);
    using FnWriteValue = int (*)(const char *, const char *, const char *, const char *);
    using FnRemoveDsn = int (*)(const char *);
    using FnError = short (*)(unsigned short, uint32_t *, char *, unsigned short, unsigned short *);
    // These are the ODBC installer's mode values: 0 is both, 1 is user and 2 is system.
    static constexpr unsigned short kBothDsn = 0;
    static constexpr unsigned short kUserDsn = 1;
    static constexpr unsigned short kSystemDsn = 2;

    static std::unique_lock<std::mutex> Lock()
    {
        static std::mutex mutex;
        return std::unique_lock(mutex);
    }

    template<typename Fn>
    Fn Bind(const char *name)
    {
        // A missing entry point frees the module here, because a throw from the constructor skips
        // the destructor.
        auto fn = reinterpret_cast<Fn>(myr::ProcByName(m_module, name));
        if (!fn) {
            myr::FreeModule(m_module);
            m_module = nullptr;
            throw EZaVError(QStringLiteral("The ODBC installer library (libodbcinst.so.2) has no "
                                           "entry point %1.")
                                .arg(QLatin1String(name)));
        }
        return fn;
    }

    // The installer's own messages for what it refused.
    [[noreturn]] void Fail(const QString &what)
    {
        QStringList messages;
        // Reads up to eight error records, stopping at the first call that returns neither success
        // code. The buffer size passed leaves one byte spare, so the zero-filled array always
        // stays terminated.
        for (unsigned short i = 1; i <= 8; ++i) {
            uint32_t code = 0;
            char text[512] = {};
            unsigned short length = 0;
            const short rc = m_error(i, &code, text, sizeof text - 1, &length);
            if (rc != 0 && rc != 1)  // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO; then SQL_NO_DATA
                break;
            messages << QStringLiteral("%1 (installer error %2)")
                            .arg(QString::fromUtf8(text).trimmed())
                            .arg(code);
        }
        // Fail always throws, so callers need no return after it; when the installer gives no
        // records, the message says so.
        if (messages.isEmpty())
            messages << QStringLiteral("the installer gave no reason");
        throw EZaVError(QStringLiteral("The ODBC installer failed %1: %2")
                            .arg(what, messages.join(QStringLiteral("; "))));
    }

    std::unique_lock<std::mutex> m_lock;
    myr::ModuleHandle m_module = nullptr;
    FnSetMode m_setMode = nullptr;
    FnWriteDsn m_writeDsn = nullptr;
    FnWriteValue m_writeValue = nullptr;
    FnRemoveDsn m_removeDsn = nullptr;
    FnError m_error = nullptr;
};

// ---- checks before a write

void RequireWritable(TDsnScope scope)
{
    if (const QString fault = DsnFileWriteFault(scope); !fault.isEmpty())
        throw EZaVError(fault);
}

// A password goes only into a file other users cannot read: the user's file is made private
// (created so, or its group and other rights taken away); the system file must already be.
void KeepSecretPrivate(TDsnScope scope, const TDsnSettings &settings)
{
    // Only a secret key with a non-empty value needs the check; removing a password, or leaving
    // one out, writes nothing secret.
    const bool secret = std::any_of(settings.begin(), settings.end(), [](const TDsnSetting &s) {
        return IsSecretKey(s.Name) && !s.Value.isEmpty();
    });
    if (!secret)
        return;
    const QString path = IniPath(scope);
    const QByteArray native = QFile::encodeName(path);
    if (scope == TDsnScope::System) {
        struct stat st {};
        // The system file is never changed here. It must already exist and have neither the group
        // nor the other read bit set, otherwise the write is refused.
        if (::stat(native.constData(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)))
            throw EZaVError(QStringLiteral("A password in a system data source would be readable "
                                           "by other users of this machine (%1 is readable by "
                                           "them). Keep it in a user data source, or give it "
                                           "when connecting.")
                                .arg(path));
        return;
    }
    // O_CREAT with mode 0600 makes a missing file private from the start, and O_NOFOLLOW refuses a
    // symbolic link in the file's place. The checks then run on the open descriptor, so they see
    // the file that was opened. It must be a regular file owned by the effective user. If any
    // group or other bit is set, only the owner bits are kept, so mode 0644 becomes 0600.
    const int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EZaVError(QStringLiteral("%1 cannot be opened: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    ::close(fd);
    if (!ok)
        throw EZaVError(QStringLiteral("%1 is not a private file of this user, so a password is "
                                       "not written into it.")
                            .arg(path));
}

// The scope's file exists before the installer writes it: it does not make the system's, and the
// user's is made private (it holds passwords).
void EnsureFile(TDsnScope scope)
{
    const QString path = IniPath(scope);
    // O_EXCL creates the file only when it is missing, and EEXIST is the usual case rather than an
    // error. The user's file is created private and the system's readable by all, both subject to
    // the umask.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          scope == TDsnScope::User ? 0600 : 0644);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST)
        throw EZaVError(QStringLiteral("%1 cannot be created: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

void RequireSettings(const TDsnSettings &settings)
{
    for (const TDsnSetting &setting : settings) {
        if (const QString fault = DsnSettingFault(setting); !fault.isEmpty())
            throw EZaVError(fault);
    }
}

QString InstalledDriver(const QString &driver)
{
    // Returns the driver's name as installed, so a lower-case request writes the installed
    // spelling. When none matches, the message lists every installed driver, or says there are
    // none.
    const QStringList installed = InstalledOdbcDrivers();
    for (const QString &name : installed) {
        if (name.compare(driver, Qt::CaseInsensitive) == 0)
            return name;
    }
    throw EZaVError(
        QStringLiteral("There is no installed ODBC driver %1. The installed drivers are: %2.")
            .arg(Quoted(driver), installed.isEmpty() ? QStringLiteral("none")
                                                     : installed.join(QStringLiteral(", "))));
}

TDataSource RequireDataSource(TDsnScope scope, const QString &name)
{
    // Looks only in the given scope, so a source of the same name in the other scope is not found.
    std::optional<TDataSource> found = FindDataSource(name, scope);
    if (!found)
        throw EZaVError(QStringLiteral("There is no %1 data source %2.")
                            .arg(DsnScopeName(scope), Quoted(name)));
    return *found;
}

}  // namespace

QString DsnFileWriteFault(TDsnScope scope)
{
    // The file, or its folder when it does not exist yet.
    const QString path = IniPath(scope);
    const QByteArray native = QFile::encodeName(path);
    const bool exists = ::access(native.constData(), F_OK) == 0;
    const QByteArray target = exists ? native : QFile::encodeName(QFileInfo(path).absolutePath());
    // Writable means an empty result, which is what callers and the form's system-scope offer test
    // for.
    if (::access(target.constData(), W_OK) == 0)
        return {};
    if (scope == TDsnScope::System)
        return QStringLiteral("The system data sources are kept in %1, which this user may not "
                              "write. A user data source needs no such right.")
            .arg(path);
    return QStringLiteral("The user's data sources are kept in %1, which cannot be written.")
        .arg(path);
}

QString DsnScopeName(TDsnScope scope)
{
    return scope == TDsnScope::User ? QStringLiteral("user") : QStringLiteral("system");
}

QList<TDsnField> DataSourceFields(const QString &odbcDriver)
{
    // Every driver gets a Description field. The known families add their connection keys, each
    // spelled as that driver reads it (Servername for PostgreSql, Server for MariaDb). Any other
    // driver gets only Description.
    QList<TDsnField> fields = {{QStringLiteral("Description"), QStringLiteral("&Description")}};
    switch (FamilyOf(odbcDriver)) {
    case TDriverFamily::PostgreSql:
        fields += {{QStringLiteral("Servername"), QStringLiteral("&Server")},
                   {QStringLiteral("Port"), QStringLiteral("P&ort")},
                   {QStringLiteral("Database"), QStringLiteral("Data&base")},
                   {QStringLiteral("Username"), QStringLiteral("&User")},
                   {QStringLiteral("Password"), QStringLiteral("Pass&word"), true}};
        break;
    case TDriverFamily::MariaDb:
        fields += {{QStringLiteral("Server"), QStringLiteral("&Server")},
                   {QStringLiteral("Port"), QStringLiteral("P&ort")},
                   {QStringLiteral("Database"), QStringLiteral("Data&base")},
                   {QStringLiteral("User"), QStringLiteral("&User")},
                   {QStringLiteral("Password"), QStringLiteral("Pass&word"), true}};
        break;
    case TDriverFamily::Sqlite:
        fields += {{QStringLiteral("Database"), QStringLiteral("Database &file"), false, true}};
        break;
    case TDriverFamily::Other:
        break;
    }
    return fields;
}

bool IsSecretKey(const QString &key)
{
    // Surrounding blanks and case are ignored: PWD, Pwd and DbPassword are secret, while
    // PasswordHint is not.
    const QString k = key.trimmed().toLower();
    return k == QLatin1String("pwd") || k.endsWith(QLatin1String("password"));
}

QString ShownValue(const QString &key, const QString &value)
{
    return IsSecretKey(key) && !value.isEmpty() ? QStringLiteral("********") : value;
}

QString DataSourceNameFault(const QString &name)
{
    // The checks run in order and only the first fault is returned, so an empty name is reported
    // before anything else.
    if (name.isEmpty())
        return QStringLiteral("A data source needs a name.");
    if (HasControl(name))
        return QStringLiteral("The data source name %1 holds a control character (a line break "
                              "or a tab, for instance).")
            .arg(Quoted(name));
    for (const QChar c : name) {
        if (kDsnForbidden.contains(c))
            return QStringLiteral("The data source name %1 holds \"%2\", which the driver manager "
                                  "does not take in a name (none of %3).")
                .arg(Quoted(name), c, kDsnForbidden);
    }
    if (HasOuterBlank(name))
        return QStringLiteral("The data source name %1 begins or ends with a blank, which the "
                              "driver manager's files drop.")
            .arg(Quoted(name));
    // The limit counts UTF-8 bytes, not characters: 16 two-byte characters make 32 bytes and pass,
    // while 17 make 34 and fail.
    if (const qsizetype bytes = name.toUtf8().size(); bytes > kMaxDsnBytes)
        return QStringLiteral("The data source name %1 is %2 bytes long; the driver manager takes "
                              "at most %3.")
            .arg(Quoted(name))
            .arg(bytes)
            .arg(kMaxDsnBytes);
    // These two section names belong to the driver manager; ReadDataSources skips them as well.
    if (name.compare(QLatin1String("ODBC Data Sources"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 is the name of a section the driver manager keeps for itself.")
            .arg(Quoted(name));
    return {};
}

QString DsnSettingFault(const TDsnSetting &setting)
{
    const QString &key = setting.Name;
    if (key.isEmpty())
        return QStringLiteral("A key of a data source needs a name (NAME=VALUE).");
    // Driver is refused as a key because the data source's driver is written separately, by
    // WriteDsn or as a change of driver.
    if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("The driver of a data source is chosen as its driver, not as a key.");
    if (HasControl(key) || key.contains(u'=') || key.contains(u'[') || key.contains(u']') ||
        key.startsWith(u'#') || key.startsWith(u';') || HasOuterBlank(key))
        return QStringLiteral("The key %1 cannot be written into an ini file: it holds a control "
                              "character, \"=\", \"[\" or \"]\", begins with \"#\" or \";\", or "
                              "begins or ends with a blank.")
            .arg(Quoted(key));
    // Length is measured in UTF-8 bytes against the ini reader's limit, and the message shows only
    // the first 40 characters of the key.
    if (key.toUtf8().size() > kMaxIniText)
        return QStringLiteral("The key %1... is longer than %2 bytes.")
            .arg(Quoted(key.left(40)))
            .arg(kMaxIniText);
    // A password's value is never part of a message.
    const QString shown = IsSecretKey(key)
                              ? QStringLiteral("of %1").arg(key)
                              : QStringLiteral("%1 of %2").arg(Quoted(setting.Value.left(40)), key);
    // From here on every message uses shown, where a non-secret value appears as its first 40
    // characters, quoted, followed by its key.
    if (HasControl(setting.Value))
        return QStringLiteral("The value %1 holds a control character (a line break or a tab, "
                              "for instance).")
            .arg(shown);
    if (HasOuterBlank(setting.Value))
        return QStringLiteral("The value %1 begins or ends with a blank, which the driver "
                              "manager's files drop.")
            .arg(shown);
    if (setting.Value.toUtf8().size() > kMaxIniText)
        return QStringLiteral("The value %1 is longer than %2 bytes.").arg(shown).arg(kMaxIniText);
    return {};
}

QStringList InstalledOdbcDrivers()
{
    QStringList names;
    for (const std::string &driver : myr::ListOdbcDrivers())
        names << QString::fromStdString(driver);
    return names;
}

QList<TDataSource> ReadDataSources(std::optional<TDsnScope> scope)
{
    QList<TDataSource> sources;
    // The user's file is read before the system's, so in an unscoped list the user sources come
    // first.
    for (TDsnScope s : {TDsnScope::User, TDsnScope::System}) {
        if (scope && *scope != s)
            continue;
        for (const myr::OdbcIniSection &section :
             myr::ReadOdbcIniFile(QFile::encodeName(IniPath(s)).toStdString())) {
            TDataSource source{QString::fromStdString(section.name), s, {}, {}};
            if (source.Name.compare(QLatin1String("ODBC Data Sources"), Qt::CaseInsensitive) == 0 ||
                source.Name.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
                continue;
            // The Driver key becomes the source's driver; every other key becomes a setting, in
            // file order.
            for (const auto &[key, value] : section.entries) {
                const QString name = QString::fromStdString(key);
                if (name.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
                    source.Driver = QString::fromStdString(value);
                else
                    source.Settings.append({name, QString::fromStdString(value)});
            }
            sources.append(std::move(source));
        }
    }
    return sources;
}

std::optional<TDataSource> FindDataSource(const QString &name, std::optional<TDsnScope> scope)
{
    // Returns the first match without regard to case, so when no scope is given a user source
    // shadows a system one of the same name.
    for (TDataSource &source : ReadDataSources(scope)) {
        if (source.Name.compare(name, Qt::CaseInsensitive) == 0)
            return std::move(source);
    }
    return std::nullopt;
}

void CreateDataSource(const TDataSource &source, bool write)
{
    // Every check, including that no source of this name exists in the scope, comes before any
    // write; with write false the function ends as a check only.
    if (const QString fault = DataSourceNameFault(source.Name); !fault.isEmpty())
        throw EZaVError(fault);
    if (source.Driver.isEmpty())
        throw EZaVError(QStringLiteral("A data source needs an ODBC driver."));
    const QString driver = InstalledDriver(source.Driver);
    RequireSettings(source.Settings);
    if (const auto existing = FindDataSource(source.Name, source.Scope))
        throw EZaVError(QStringLiteral("A %1 data source %2 already exists.")
                            .arg(DsnScopeName(source.Scope), Quoted(existing->Name)));
    RequireWritable(source.Scope);
    if (!write)
        return;
    // The password check runs before EnsureFile, so a user file created for a password is already
    // 0600 when EnsureFile finds it.
    KeepSecretPrivate(source.Scope, source.Settings);
    EnsureFile(source.Scope);
    TOdbcInstaller installer(source.Scope);
    installer.WriteDsn(source.Name, driver);
    // Empty values are left out rather than written as empty keys.
    for (const TDsnSetting &setting : source.Settings) {
        if (!setting.Value.isEmpty())
            installer.WriteValue(source.Name, setting.Name, setting.Value);
    }
}

bool ChangeDataSource(TDsnScope scope, const QString &name, const QString &driver,
                      const TDsnSettings &settings, bool write)
{
    const TDataSource before = RequireDataSource(scope, name);
    // An empty driver keeps the current one; a given driver must be installed and is replaced by
    // its installed spelling.
    const QString newDriver = driver.isEmpty() ? QString() : InstalledDriver(driver);
    RequireSettings(settings);
    TDsnSettings changes;
    for (const TDsnSetting &setting : settings) {
        const bool present = std::any_of(
            before.Settings.begin(), before.Settings.end(), [&setting](const TDsnSetting &s) {
                return s.Name.compare(setting.Name, Qt::CaseInsensitive) == 0;
            });
        // A setting counts as a change when its value differs from the stored one, or when it is
        // empty and the key is present. So with Port stored empty and given empty, the key is
        // still listed, and then removed.
        if (setting.Value != before.Value(setting.Name) || (setting.Value.isEmpty() && present))
            changes.append(setting);
    }
    const bool driverChanges = !newDriver.isEmpty() && newDriver != before.Driver;
    // Returns false when there is nothing to change, before the writable check, so an unchanged
    // form succeeds even on a read-only file. With write false, true reports that a write would
    // happen.
    if (changes.isEmpty() && !driverChanges)
        return false;
    RequireWritable(scope);
    if (!write)
        return true;
    // Only the changed settings are checked for a password, so an unchanged stored password does
    // not start the privacy check.
    KeepSecretPrivate(scope, changes);
    TOdbcInstaller installer(scope);
    if (driverChanges)
        installer.WriteValue(before.Name, QStringLiteral("Driver"), newDriver);
    // An empty value is passed as a null QString, which WriteValue turns into removing the key.
    for (const TDsnSetting &setting : changes)
        installer.WriteValue(before.Name, setting.Name,
                             setting.Value.isEmpty() ? QString() : setting.Value);
    return true;
}

void DeleteDataSource(TDsnScope scope, const QString &name, bool write)
{
    // The source is first found in its file, and the installer removes it under the spelling
    // stored there.
    const TDataSource before = RequireDataSource(scope, name);
    RequireWritable(scope);
    if (!write)
        return;
    TOdbcInstaller installer(scope);
    installer.RemoveDsn(before.Name);
}

bool ChangeDataSourceTo(const TDataSource &before, const TDataSource &after)
{
    // A key the form no longer holds is removed.
    TDsnSettings settings = after.Settings;
    // When before holds Server and Port and after holds only Server, settings becomes Server plus
    // Port with an empty value, which ChangeDataSource then removes.
    for (const TDsnSetting &old : before.Settings) {
        if (std::none_of(settings.begin(), settings.end(), [&old](const TDsnSetting &s) {
                return s.Name.compare(old.Name, Qt::CaseInsensitive) == 0;
            }))
            settings.append({old.Name, QString()});
    }
    // A driver equal to the old one apart from case is passed as empty, so no Driver key is
    // written for it.
    return ChangeDataSource(
        before.Scope, before.Name,
        after.Driver.compare(before.Driver, Qt::CaseInsensitive) == 0 ? QString() : after.Driver,
        settings);
}
