// The listing a script gets: `myrcfg list --json` over a configuration file of 10,000 aliases,
// against `odbcinst -q -s` over an odbc.ini of the same 10,000 data sources, both as whole
// processes, in one run (median of several rounds). odbcinst reads the data sources from
// ODBCINI only: ODBCSYSINI names a folder that holds odbcinst.ini and no odbc.ini, so no
// source is read twice. Prints the times and how many names each returned.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kAliases = 10000;
constexpr int kRounds = 7;

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

struct TTimed {
    double Ms = 0;
    double CpuMs = 0;  // user and system time of the process
    QByteArray Out;
    int Exit = -1;
};

double ChildrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

TTimed Time(const QString &program, const QStringList &args, const QProcessEnvironment &environment)
{
    const double cpuBefore = ChildrenCpuMs();
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(-1);
    TTimed timed;
    timed.Ms = double(timer.nsecsElapsed()) / 1e6;
    timed.Out = process.readAllStandardOutput();
    timed.Exit = process.exitCode();
    timed.CpuMs = ChildrenCpuMs() - cpuBefore;
    return timed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `myrcfg import` of the 10,000 aliases (their export) into a file that holds only their driver,
// against `myrcfg list --json` of the result: both whole processes, median of the rounds.
bool ImportRounds(const QString &root, const QByteArray &fullConfig,
                  const QProcessEnvironment &environment)
{
    const QString state = root + QStringLiteral("/state.json");
    const TTimed exported =
        Time(QStringLiteral(MYR_CLI_PROGRAM),
             {QStringLiteral("export"), QStringLiteral("Databases"), QStringLiteral("--json")},
             environment);
    if (exported.Exit != 0 || !Write(state, exported.Out)) {
        std::fprintf(stderr, "myrcfg export failed with %d\n", exported.Exit);
        return false;
    }
    // The driver and settings of the full file, without its aliases.
    const QByteArray driverOnly =
        fullConfig.mid(fullConfig.indexOf("\n[\\DRIVERS\\SQLITEBRIDGE\\DB OPEN]"));
    std::vector<double> imports, importsCpu, lists;
    qsizetype listed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString target = root + QStringLiteral("/IMPORT%1.CFG").arg(round);
        if (!Write(target, ";MYRCFG 1 UTF-8\n" + driverOnly))
            return false;
        const TTimed import = Time(QStringLiteral(MYR_CLI_PROGRAM),
                                   {QStringLiteral("--config"), target, QStringLiteral("-q"),
                                    QStringLiteral("import"), state},
                                   environment);
        if (import.Exit != 0) {
            std::fprintf(stderr, "myrcfg import failed with %d\n", import.Exit);
            return false;
        }
        imports.push_back(import.Ms);
        importsCpu.push_back(import.CpuMs);
        const TTimed list = Time(
            QStringLiteral(MYR_CLI_PROGRAM),
            {QStringLiteral("--config"), target, QStringLiteral("list"), QStringLiteral("--json")},
            environment);
        lists.push_back(list.Ms);
        listed = QJsonDocument::fromJson(list.Out)
                     .object()
                     .value(QStringLiteral("aliases"))
                     .toArray()
                     .size();
    }
    std::printf("myrcfg import:       %8.1f ms %8.1f ms   aliases afterwards: %lld of %d\n",
                Median(imports), Median(importsCpu), qlonglong(listed), kAliases);
    std::printf("myrcfg list --json:  %8.1f ms              (of the imported file)\n",
                Median(lists));
    std::printf("ratio import/list = %.2f wall (target: all imported, at most 3)\n",
                Median(imports) / Median(lists));
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + QStringLiteral("/sys"));
    QDir().mkpath(root + QStringLiteral("/run"));

    QByteArray cfg = ";MYRCFG 1 UTF-8\n";
    QByteArray odbcIni;
    for (int i = 0; i < kAliases; ++i) {
        const QByteArray name =
            QStringLiteral("ALIAS%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        cfg += "\n[\\DATABASES\\" + name + "\\DB INFO]\nTYPE=SQLITEBRIDGE\n\n[\\DATABASES\\" +
               name + "\\DB OPEN]\nODBC DSN=" + name + "\nUSER NAME=user\nOPEN MODE=READ/WRITE\n";
        odbcIni +=
            "[" + name + "]\nDriver=SQLite3\nDatabase=/tmp/" + name + ".db\nDescription=bench\n\n";
    }
    cfg += "\n[\\DRIVERS\\SQLITEBRIDGE\\DB OPEN]\nODBC DSN=\n\n[\\DRIVERS\\SQLITEBRIDGE\\INIT]\n"
           "DLL32=VKODBC32.DLL\nODBC DRIVER=SQLite3\n\n[\\SYSTEM\\INIT]\nAUTO ODBC=FALSE\n";
    const QString cfgFile = root + QStringLiteral("/MYR.CFG");
    const QString hive = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                        "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                        "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                             .arg(QStringLiteral(MYR_ENGINE_DIR), cfgFile);
    if (!Write(cfgFile, cfg) || !Write(root + QStringLiteral("/odbc.ini"), odbcIni) ||
        !Write(root + QStringLiteral("/sys/odbcinst.ini"),
               "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n") ||
        !Write(root + QStringLiteral("/system.reg"), hive.toUtf8())) {
        std::fprintf(stderr, "cannot write the benchmark's files under %s\n", qUtf8Printable(root));
        return 1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MYR_SYSTEM_REGISTRY"), root + QStringLiteral("/system.reg"));
    environment.insert(QStringLiteral("MYR_USER_REGISTRY"), root + QStringLiteral("/user.reg"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("ODBCSYSINI"), root + QStringLiteral("/sys"));
    environment.insert(QStringLiteral("ODBCINI"), root + QStringLiteral("/odbc.ini"));
    environment.insert(QStringLiteral("HOME"), root);

    std::vector<double> myrcfg, myrcfgCpu;
    std::vector<double> odbcinst, odbcinstCpu;
    qsizetype listed = 0;
    qsizetype odbcNames = 0;
    for (int round = 0; round < kRounds; ++round) {
        const TTimed list = Time(QStringLiteral(MYR_CLI_PROGRAM),
                                 {QStringLiteral("list"), QStringLiteral("--json")}, environment);
        if (list.Exit != 0) {
            std::fprintf(stderr, "myrcfg list --json failed with %d\n", list.Exit);
            return 1;
        }
        myrcfg.push_back(list.Ms);
        myrcfgCpu.push_back(list.CpuMs);
        listed = QJsonDocument::fromJson(list.Out)
                     .object()
                     .value(QStringLiteral("aliases"))
                     .toArray()
                     .size();

        const TTimed query = Time(QStringLiteral("odbcinst"),
                                  {QStringLiteral("-q"), QStringLiteral("-s")}, environment);
        odbcinst.push_back(query.Ms);
        odbcinstCpu.push_back(query.CpuMs);
        odbcNames = query.Out.count('\n');
    }
    const double mine = Median(myrcfg);
    const double theirs = Median(odbcinst);
    std::printf(
        "%d aliases in the configuration file, %d data sources in odbc.ini; median of %d rounds\n",
        kAliases, kAliases, kRounds);
    std::printf("                     wall       CPU\n");
    std::printf("myrcfg list --json:  %8.1f ms %8.1f ms   aliases listed: %lld of %d\n", mine,
                Median(myrcfgCpu), qlonglong(listed), kAliases);
    std::printf("odbcinst -q -s:      %8.1f ms %8.1f ms   names returned: %lld of %d\n", theirs,
                Median(odbcinstCpu), qlonglong(odbcNames), kAliases);
    std::printf("ratio myrcfg/odbcinst = %.2f wall, %.2f CPU (target: all listed, below 1)\n",
                mine / theirs, Median(myrcfgCpu) / Median(odbcinstCpu));
    return ImportRounds(root, cfg, environment) ? 0 : 1;
}
