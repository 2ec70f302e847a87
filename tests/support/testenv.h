#pragma once

// Hermetic test environment: a temporary directory, environment variables set for a scope,
// temporary machine and user registry hives, and odbc.ini/odbcinst.ini files that name the
// SQLite ODBC driver. Everything lives in a temporary directory removed afterwards.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The SQLite ODBC driver library of the test machine.
QString SqliteOdbcDriverPath();

// Saves a configuration file as another program would (a new file renamed over it), the first
// setting of line's name after the section header replaced by line ("NAME=VALUE").
void SaveSettingAsOtherProgram(const QString &file, const QString &section, const QString &line);

// A temporary directory, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    const QString &Path() const { return m_path; }
    // Path of a file or directory inside.
    QString FilePath(const QString &name) const;
    // Writes bytes to a file inside (creating directories on the way); returns its path.
    QString WriteFile(const QString &name, const QByteArray &bytes) const;
    QByteArray ReadFile(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Sets (or, with nullopt, unsets) an environment variable and restores it afterwards.
class TScopedEnv {
public:
    TScopedEnv(const char *name, const std::optional<QString> &value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

// Machine and user hives in a temporary directory, named by MYR_SYSTEM_REGISTRY and
// MYR_USER_REGISTRY for the lifetime of the object. The files do not exist until written.
class TTempHives {
public:
    TTempHives();
    QString MachineFile() const { return m_dir.FilePath(QStringLiteral("system.reg")); }
    QString UserFile() const { return m_dir.FilePath(QStringLiteral("user.reg")); }
    // Writes a hive as .reg text; the header line is added when missing.
    void WriteMachine(const QString &body) const;
    void WriteUser(const QString &body) const;
    const TTempDir &Dir() const { return m_dir; }

private:
    TTempDir m_dir;
    TScopedEnv m_machine;
    TScopedEnv m_user;
};

// One data source for TOdbcIni.
struct TOdbcDataSource {
    QString Name;
    QString Driver;    // the driver's section name in odbcinst.ini
    QString Database;  // for SQLite: the database file
    QString Description;
};

// odbcinst.ini with the SQLite ODBC driver under the names given (in the directory ODBCSYSINI
// names), odbc.ini with the data sources given (the file ODBCINI names); HOME points into the
// temporary directory so that no file of the machine's user is read. extraDrivers and
// extraDataSources are further sections of odbcinst.ini and odbc.ini (for the servers of
// tests/support/dbservers.h: OdbcInstSection, DataSourceSection).
class TOdbcIni {
public:
    explicit TOdbcIni(const QStringList &driverNames = {QStringLiteral("SQLite3")},
                      const std::vector<TOdbcDataSource> &dataSources = {},
                      const QString &extraDrivers = {}, const QString &extraDataSources = {});
    const TTempDir &Dir() const { return m_dir; }
    QString OdbcInstIni() const { return m_dir.FilePath(QStringLiteral("sys/odbcinst.ini")); }
    QString OdbcIni() const { return m_dir.FilePath(QStringLiteral("odbc.ini")); }

private:
    TTempDir m_dir;
    std::vector<std::unique_ptr<TScopedEnv>> m_env;
};
