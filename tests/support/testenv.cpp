/*
 * Builds throw-away environments for tests. TTempDir wraps a QTemporaryDir and throws when it, or
 * a file inside it, cannot be made. TScopedEnv saves and restores one environment variable.
 * TTempHives and TOdbcIni combine the two, so that hive files and ODBC configuration live in a
 * temporary directory that environment variables point at. In both classes the directory member is
 * declared before the TScopedEnv members that name paths inside it. Those members are therefore
 * destroyed first, restoring the variables before the directory is removed.
 */
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

QString SqliteOdbcDriverPath()
{
    // The path is fixed at build time by the MYR_SQLITE_ODBC_DRIVER macro.
    return QStringLiteral(MYR_SQLITE_ODBC_DRIVER);
}

TTempDir::TTempDir()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary directory");
    m_path = m_dir.path();
}

QString TTempDir::FilePath(const QString &name) const
{
    return m_path + u'/' + name;
}

QString TTempDir::WriteFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = FilePath(name);
    // Parent directories are created first, so names like "sys/odbcinst.ini" work. A short write
    // throws, just as a failed open does.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QByteArray TTempDir::ReadFile(const QString &name) const
{
    QFile file(FilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    return file.readAll();
}

// The old value is copied before anything changes, because the string getenv points to may not
// survive setenv or unsetenv. A variable that was unset leaves m_previous empty, so the destructor
// unsets it again.
TScopedEnv::TScopedEnv(const char *name, const std::optional<QString> &value) : m_name(name)
{
    if (const char *old = std::getenv(name))
        m_previous = QByteArray(old);
    if (value)
        setenv(name, value->toUtf8().constData(), 1);
    else
        unsetenv(name);
}

TScopedEnv::~TScopedEnv()
{
    if (m_previous)
        setenv(m_name.constData(), m_previous->constData(), 1);
    else
        unsetenv(m_name.constData());
}

// The initializers can call m_dir.FilePath because m_dir is declared before both TScopedEnv
// members and is built first.
TTempHives::TTempHives()
    : m_machine("MYR_SYSTEM_REGISTRY", m_dir.FilePath(QStringLiteral("system.reg"))),
      m_user("MYR_USER_REGISTRY", m_dir.FilePath(QStringLiteral("user.reg")))
{
}

namespace {

QByteArray HiveText(const QString &body)
{
    static const QString header = QStringLiteral("Windows Registry Editor Version 5.00");
    QString text = body;
    // A body "[A]" becomes the header line, an empty line, "[A]" and a final newline. A body that
    // already starts with either header is kept as is.
    if (!text.startsWith(header) && !text.startsWith(QStringLiteral("REGEDIT4")))
        text = header + QStringLiteral("\n\n") + text;
    if (!text.endsWith(u'\n'))
        text += u'\n';
    return text.toUtf8();
}

// The driver manager loads and unloads its installer library and drivers as it goes; what they
// keep for the process is then owned by an unmapped module that no leak suppression can name.
// Pinning them (RTLD_NODELETE) keeps the owners visible, as they are in the running program.
void PinOdbcLibraries()
{
    // The lambda runs once per process through the static's initializer. The handles are never
    // closed, and a failed dlopen is ignored.
    static const bool pinned = [] {
        for (const char *lib : {"libodbcinst.so.2", "libodbc.so.2", MYR_SQLITE_ODBC_DRIVER})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        return true;
    }();
    (void)pinned;
}

}  // namespace

void TTempHives::WriteMachine(const QString &body) const
{
    m_dir.WriteFile(QStringLiteral("system.reg"), HiveText(body));
}

void TTempHives::WriteUser(const QString &body) const
{
    m_dir.WriteFile(QStringLiteral("user.reg"), HiveText(body));
}

TOdbcIni::TOdbcIni(const QStringList &driverNames, const std::vector<TOdbcDataSource> &dataSources,
                   const QString &extraDrivers, const QString &extraDataSources)
{
    QString inst;
    // Each name gets its own section, with both Driver and Setup pointing at the same SQLite
    // library.
    for (const QString &name : driverNames)
        // DontDLClose keeps the driver loaded after its last connection, so the leak checker can
        // still name the driver as the owner of what it keeps for the process.
        inst += QStringLiteral(
                    "[%1]\nDescription=SQLite3 ODBC Driver\nDriver=%2\nSetup=%2\nUsageCount=1\n"
                    "DontDLClose=1\n\n")
                    .arg(name, SqliteOdbcDriverPath());
    QString ini;
    for (const TOdbcDataSource &ds : dataSources) {
        ini += QStringLiteral("[%1]\nDriver=%2\n").arg(ds.Name, ds.Driver);
        if (!ds.Description.isEmpty())
            ini += QStringLiteral("Description=%1\n").arg(ds.Description);
        if (!ds.Database.isEmpty())
            ini += QStringLiteral("Database=%1\n").arg(ds.Database);
        ini += u'\n';
    }
    inst += extraDrivers;
    ini += extraDataSources;
    // Drivers in the system directory (ODBCSYSINI), data sources in the user file (ODBCINI),
    // so that each data source is listed once.
    m_dir.WriteFile(QStringLiteral("sys/odbcinst.ini"), inst.toUtf8());
    m_dir.WriteFile(QStringLiteral("sys/odbc.ini"), {});
    m_dir.WriteFile(QStringLiteral("odbc.ini"), ini.toUtf8());
    // The file exists only so that the home directory HOME will point at is created.
    m_dir.WriteFile(QStringLiteral("home/.keep"), {});
    PinOdbcLibraries();
    // The variables are set only after every file has been written, and each is restored when its
    // TScopedEnv in m_env is destroyed.
    m_env.push_back(
        std::make_unique<TScopedEnv>("ODBCSYSINI", m_dir.FilePath(QStringLiteral("sys"))));
    m_env.push_back(std::make_unique<TScopedEnv>("ODBCINI", OdbcIni()));
    m_env.push_back(std::make_unique<TScopedEnv>("HOME", m_dir.FilePath(QStringLiteral("home"))));
}

void SaveSettingAsOtherProgram(const QString &file, const QString &section, const QString &line)
{
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    QString text = QString::fromUtf8(in.readAll());
    in.close();
    const qsizetype header = text.indexOf(u'[' + section + u']');
    ASSERT_GE(header, 0) << section.toStdString();
    // The key is line up to and including its '=', so "Port=5" searches for "\nPort=" from the
    // section header onward. The leading newline makes the key match only at the start of a line.
    const qsizetype at = text.indexOf(u'\n' + line.left(line.indexOf(u'=') + 1), header);
    ASSERT_GE(at, 0) << line.toStdString();
    // The length runs from the start of the matched line up to its newline, so only that one line
    // is replaced.
    text.replace(at + 1, text.indexOf(u'\n', at + 1) - at - 1, line);
    // The text goes to a sibling file that is then renamed over the original, so the result is a
    // new file rather than the old one rewritten in place.
    QFile other(file + QStringLiteral(".other"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(text.toUtf8());
    other.close();
    ASSERT_EQ(std::rename(QFile::encodeName(other.fileName()).constData(),
                          QFile::encodeName(file).constData()),
              0);
}
