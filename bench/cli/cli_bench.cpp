// myrcfg as scripts use it, each command a whole process, medians of several rounds in one run:
//   1. `myrcfg set` of one value and `myrcfg new alias` of one alias against `myrcfg show` of an
//      alias, in configuration files of 10,000, 25,000, 50,000 and 100,000 aliases (AUTO
//      ODBC=FALSE), with the growth of each from one size to the next, so that a cost that is
//      not linear shows (each round's new alias stays: the file grows by a few aliases); wall
//      times, then the CPU times of the same processes, which machine load disturbs less;
//   2. `myrcfg list aliases --json` with 10,000 data sources in odbc.ini and AUTO ODBC=TRUE (a
//      file of no aliases: every listed alias is a data source), against the same listing of a
//      file of 10,000 stored aliases and AUTO ODBC=FALSE;
//   3. `myrcfg list --json` of 10,000 stored aliases against `odbcinst -q -s` over an odbc.ini of
//      the same 10,000 data sources (read from ODBCINI only: ODBCSYSINI names a folder that holds
//      odbcinst.ini and no odbc.ini). odbcinst stops after the names that fit its buffer, so the
//      table says how many names each printed and compares the time per name printed as well;
//   4. `myrcfg import` of 10,000 aliases (their export) into a file that holds only their driver,
//      against `myrcfg list --json` of the result (this build only).
// With --other PATH, an earlier myrcfg build (with its engine in PATH/../../engine unless
// --other-engine DIR says otherwise) is timed in the same rounds, for before and after figures.
//
// usage: cli_bench [--sizes 10000,25000,50000,100000] [--sources 10000] [--rounds N]
//                  [--tables 1,2,3,4] [--other PATH [--other-engine DIR]]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

[[noreturn]] void Die(const QString &why)
{
    std::fprintf(stderr, "cli_bench: %s\n", qPrintable(why));
    std::exit(1);
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Die(QStringLiteral("cannot write %1").arg(path));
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
    timed.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    timed.CpuMs = ChildrenCpuMs() - cpuBefore;
    return timed;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray AliasName(int i)
{
    return QStringLiteral("ALIAS%1").arg(i, 6, 10, QLatin1Char('0')).toLatin1();
}

// A configuration file of aliases of an ODBC-bridge driver (none when aliases is 0).
QByteArray ConfigFile(int aliases, bool autoOdbc)
{
    QByteArray cfg = ";MYRCFG 1 UTF-8\n";
    for (int i = 0; i < aliases; ++i) {
        const QByteArray name = AliasName(i);
        cfg += "\n[\\DATABASES\\" + name + "\\DB INFO]\nTYPE=SQLITEBRIDGE\n\n[\\DATABASES\\" +
               name + "\\DB OPEN]\nODBC DSN=" + name + "\nUSER NAME=user\nOPEN MODE=READ/WRITE\n";
    }
    cfg += "\n[\\DRIVERS\\SQLITEBRIDGE\\DB OPEN]\nODBC DSN=\nUSER NAME=\nOPEN "
           "MODE=READ/WRITE\n\n[\\DRIVERS\\SQLITEBRIDGE\\INIT]\n"
           "DLL32=VKODBC32.DLL\nODBC DRIVER=SQLite3\n\n[\\SYSTEM\\INIT]\nAUTO ODBC=";
    cfg += autoOdbc ? "TRUE\n" : "FALSE\n";
    return cfg;
}

QByteArray OdbcIni(int sources)
{
    QByteArray ini;
    for (int i = 0; i < sources; ++i) {
        const QByteArray name = AliasName(i);
        ini +=
            "[" + name + "]\nDriver=SQLite3\nDatabase=/tmp/" + name + ".db\nDescription=bench\n\n";
    }
    return ini;
}

// One myrcfg build: its program and the folder of its engine.
struct TBuild {
    QString Label;
    QString Program;
    QString EngineDir;
};

// A folder with a configuration file, odbc.ini, odbcinst.ini and a machine hive per build.
class TSetup {
public:
    TSetup(const QString &root, const QByteArray &cfg, const QByteArray &odbcIni) : m_root(root)
    {
        QDir().mkpath(root + QStringLiteral("/sys"));
        QDir().mkpath(root + QStringLiteral("/run"));
        Write(CfgFile(), cfg);
        Write(root + QStringLiteral("/odbc.ini"), odbcIni);
        Write(root + QStringLiteral("/sys/odbcinst.ini"),
              "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    }
    QString CfgFile() const { return m_root + QStringLiteral("/MYR.CFG"); }
    QProcessEnvironment Environment(const TBuild &build, int index) const
    {
        const QString hive = m_root + QStringLiteral("/system%1.reg").arg(index);
        if (!QFileInfo::exists(hive))
            Write(hive, QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                       "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2\"\n")
                            .arg(build.EngineDir, CfgFile())
                            .toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MYR_SYSTEM_REGISTRY"), hive);
        environment.insert(QStringLiteral("MYR_USER_REGISTRY"),
                           m_root + QStringLiteral("/user%1.reg").arg(index));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/run"));
        environment.insert(QStringLiteral("ODBCSYSINI"), m_root + QStringLiteral("/sys"));
        environment.insert(QStringLiteral("ODBCINI"), m_root + QStringLiteral("/odbc.ini"));
        environment.insert(QStringLiteral("HOME"), m_root);
        return environment;
    }

private:
    QString m_root;
};

qsizetype ListedAliases(const TTimed &run)
{
    return QJsonDocument::fromJson(run.Out)
        .object()
        .value(QStringLiteral("aliases"))
        .toArray()
        .size();
}

void Require(const TTimed &run, const QString &what)
{
    if (run.Exit != 0)
        Die(QStringLiteral("%1 failed with %2").arg(what).arg(run.Exit));
}

std::vector<int> ParseSizes(const QString &text)
{
    std::vector<int> sizes;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts))
        sizes.push_back(part.toInt());
    return sizes;
}

// Table 1: set against show, for each size; wall times, then the processes' CPU times (user
// and system), which a loaded machine disturbs less.
void SetAgainstShow(const QString &root, const std::vector<TBuild> &builds,
                    const std::vector<int> &sizes, int rounds)
{
    std::printf("\n1. myrcfg set one value and myrcfg new alias against myrcfg show of an alias "
                "(AUTO ODBC=FALSE), median of %d\n",
                rounds);
    const char *header =
        "| build | aliases | show | set | set/show | new alias | new/show | set growth | "
        "new growth | show growth |\n|---|---|---|---|---|---|---|---|---|---|\n";
    QByteArray wallRows, cpuRows;
    for (size_t b = 0; b < builds.size(); ++b) {
        // Medians of the previous size: wall and CPU of show, set and new alias.
        double previous[2][3] = {};
        for (int size : sizes) {
            const TSetup setup(root + QStringLiteral("/set%1-%2").arg(size).arg(b),
                               ConfigFile(size, false), QByteArray());
            const QProcessEnvironment environment = setup.Environment(builds[b], int(b));
            const QString path = QStringLiteral("Databases/") + AliasName(size / 2);
            // [wall, CPU][show, set, new alias]
            std::vector<double> times[2][3];
            const auto note = [&times](int command, const TTimed &run) {
                times[0][command].push_back(run.Ms);
                times[1][command].push_back(run.CpuMs);
            };
            for (int round = 0; round < rounds; ++round) {
                const TTimed shown =
                    Time(builds[b].Program, {QStringLiteral("show"), path}, environment);
                Require(shown, QStringLiteral("myrcfg show"));
                note(0, shown);
                const TTimed changed =
                    Time(builds[b].Program,
                         {QStringLiteral("set"), path, QStringLiteral("USER NAME=r%1").arg(round)},
                         environment);
                Require(changed, QStringLiteral("myrcfg set"));
                note(1, changed);
                const TTimed created =
                    Time(builds[b].Program,
                         {QStringLiteral("new"), QStringLiteral("alias"),
                          QStringLiteral("NEW%1").arg(round), QStringLiteral("--driver"),
                          QStringLiteral("SQLITEBRIDGE"), QStringLiteral("ODBC DSN=new")},
                         environment);
                Require(created, QStringLiteral("myrcfg new alias"));
                note(2, created);
            }
            for (int kind = 0; kind < 2; ++kind) {
                const double w = Median(times[kind][0]), s = Median(times[kind][1]),
                             n = Median(times[kind][2]);
                char setGrowth[16] = "", showGrowth[16] = "", madeGrowth[16] = "";
                if (previous[kind][1] > 0) {
                    std::snprintf(setGrowth, sizeof setGrowth, "%.2fx", s / previous[kind][1]);
                    std::snprintf(showGrowth, sizeof showGrowth, "%.2fx", w / previous[kind][0]);
                    std::snprintf(madeGrowth, sizeof madeGrowth, "%.2fx", n / previous[kind][2]);
                }
                (kind == 0 ? wallRows : cpuRows) +=
                    QStringLiteral("| %1 | %2 | %3 | %4 | %5x | %6 | %7x | %8 | %9 | %10 |\n")
                        .arg(builds[b].Label)
                        .arg(size)
                        .arg(w, 0, 'f', 1)
                        .arg(s, 0, 'f', 1)
                        .arg(s / w, 0, 'f', 2)
                        .arg(n, 0, 'f', 1)
                        .arg(n / w, 0, 'f', 2)
                        .arg(QLatin1String(setGrowth), QLatin1String(madeGrowth),
                             QLatin1String(showGrowth))
                        .toUtf8();
                previous[kind][0] = w;
                previous[kind][1] = s;
                previous[kind][2] = n;
            }
            std::fprintf(stderr, "cli_bench: table 1, %s build, %d aliases done\n",
                         qPrintable(builds[b].Label), size);
        }
    }
    std::printf("wall ms\n%s%s\nCPU ms (user and system of each process)\n%s%s", header,
                wallRows.constData(), header, cpuRows.constData());
    std::printf("target: set within 2x show at 100,000 aliases; set growth at most 2.2x per "
                "doubling; new alias linear as set is\n");
}

// Table 2: data sources against stored aliases.
void SourcesAgainstStored(const QString &root, const std::vector<TBuild> &builds, int sources,
                          int rounds)
{
    std::printf("\n2. myrcfg list aliases --json: %d data sources with AUTO ODBC=TRUE against %d "
                "stored aliases, wall ms, median of %d\n",
                sources, sources, rounds);
    std::printf("| build | data sources | listed | stored aliases | listed | ratio |\n"
                "|---|---|---|---|---|---|\n");
    const TSetup fromSources(root + QStringLiteral("/sources"), ConfigFile(0, true),
                             OdbcIni(sources));
    const TSetup fromStored(root + QStringLiteral("/stored"), ConfigFile(sources, false),
                            QByteArray());
    const QStringList args{QStringLiteral("list"), QStringLiteral("aliases"),
                           QStringLiteral("--json")};
    for (size_t b = 0; b < builds.size(); ++b) {
        std::vector<double> a, s;
        qsizetype listedA = 0, listedS = 0;
        // An earlier build may take minutes for one listing of data sources: one round of it.
        const int runs = b == 0 ? rounds : 1;
        for (int round = 0; round < runs; ++round) {
            const TTimed one =
                Time(builds[b].Program, args, fromSources.Environment(builds[b], int(b)));
            Require(one, QStringLiteral("myrcfg list aliases with data sources"));
            a.push_back(one.Ms);
            listedA = ListedAliases(one);
            const TTimed two =
                Time(builds[b].Program, args, fromStored.Environment(builds[b], int(b)));
            Require(two, QStringLiteral("myrcfg list aliases of stored aliases"));
            s.push_back(two.Ms);
            listedS = ListedAliases(two);
        }
        std::printf("| %s | %.1f | %lld of %d | %.1f | %lld of %d | %.2fx |\n",
                    qPrintable(builds[b].Label), Median(a), qlonglong(listedA), sources, Median(s),
                    qlonglong(listedS), sources, Median(a) / Median(s));
        std::fflush(stdout);
    }
    std::printf("target: all %d listed, within 2x the stored aliases\n", sources);
}

// Table 3: against odbcinst.
void AgainstOdbcinst(const QString &root, const std::vector<TBuild> &builds, int sources,
                     int rounds)
{
    std::printf("\n3. myrcfg list --json of %d stored aliases against odbcinst -q -s over %d data "
                "sources, median of %d\n",
                sources, sources, rounds);
    std::printf("| program | wall ms | CPU ms | names printed | wall us per name |\n"
                "|---|---|---|---|---|\n");
    const TSetup setup(root + QStringLiteral("/odbcinst"), ConfigFile(sources, false),
                       OdbcIni(sources));
    auto row = [](const QString &what, const std::vector<double> &wall,
                  const std::vector<double> &cpu, qsizetype names) {
        std::printf("| %s | %.1f | %.1f | %lld | %.1f |\n", qPrintable(what), Median(wall),
                    Median(cpu), qlonglong(names),
                    names > 0 ? Median(wall) * 1e3 / double(names) : 0);
    };
    for (size_t b = 0; b < builds.size(); ++b) {
        std::vector<double> wall, cpu;
        qsizetype listed = 0;
        for (int round = 0; round < rounds; ++round) {
            const TTimed list =
                Time(builds[b].Program, {QStringLiteral("list"), QStringLiteral("--json")},
                     setup.Environment(builds[b], int(b)));
            Require(list, QStringLiteral("myrcfg list --json"));
            wall.push_back(list.Ms);
            cpu.push_back(list.CpuMs);
            listed = ListedAliases(list);
        }
        row(QStringLiteral("myrcfg list --json (%1)").arg(builds[b].Label), wall, cpu, listed);
    }
    std::vector<double> wall, cpu;
    qsizetype names = 0;
    for (int round = 0; round < rounds; ++round) {
        const TTimed query =
            Time(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-s")},
                 setup.Environment(builds.front(), 0));
        wall.push_back(query.Ms);
        cpu.push_back(query.CpuMs);
        names = query.Out.count('\n');
    }
    row(QStringLiteral("odbcinst -q -s"), wall, cpu, names);
    std::printf("odbcinst printed %lld of the %d names: its buffer of section names is full "
                "there; compare the time per name\n",
                qlonglong(names), sources);
}

// Table 4: import against list of the imported file.
void ImportAgainstList(const QString &root, const TBuild &build, int aliases, int rounds)
{
    std::printf("\n4. myrcfg import of %d aliases (their export) into a file with only their "
                "driver, against myrcfg list --json of the result, median of %d\n",
                aliases, rounds);
    const TSetup setup(root + QStringLiteral("/import"), ConfigFile(aliases, false), QByteArray());
    const QProcessEnvironment environment = setup.Environment(build, 0);
    const TTimed exported =
        Time(build.Program,
             {QStringLiteral("export"), QStringLiteral("Databases"), QStringLiteral("--json")},
             environment);
    Require(exported, QStringLiteral("myrcfg export"));
    const QString state = root + QStringLiteral("/import/state.json");
    Write(state, exported.Out);
    const QByteArray driverOnly = ConfigFile(0, false);
    std::vector<double> imports, importsCpu, lists;
    qsizetype listed = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString target = root + QStringLiteral("/import/IMPORT%1.CFG").arg(round);
        Write(target, driverOnly);
        const TTimed import = Time(build.Program,
                                   {QStringLiteral("--config"), target, QStringLiteral("-q"),
                                    QStringLiteral("import"), state},
                                   environment);
        Require(import, QStringLiteral("myrcfg import"));
        imports.push_back(import.Ms);
        importsCpu.push_back(import.CpuMs);
        const TTimed list = Time(
            build.Program,
            {QStringLiteral("--config"), target, QStringLiteral("list"), QStringLiteral("--json")},
            environment);
        Require(list, QStringLiteral("myrcfg list --json"));
        lists.push_back(list.Ms);
        listed = ListedAliases(list);
    }
    std::printf("| command | wall ms | CPU ms | aliases afterwards |\n|---|---|---|---|\n");
    std::printf("| myrcfg import | %.1f | %.1f | %lld of %d |\n", Median(imports),
                Median(importsCpu), qlonglong(listed), aliases);
    std::printf("| myrcfg list --json | %.1f | | |\n", Median(lists));
    std::printf("ratio import/list = %.2f wall (target: all imported, at most 3)\n",
                Median(imports) / Median(lists));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes = {10000, 25000, 50000, 100000};
    int sources = 10000;
    int rounds = 5;
    std::vector<int> tables = {1, 2, 3, 4};
    std::vector<TBuild> builds = {
        {QStringLiteral("this"), QStringLiteral(MYR_CLI_PROGRAM), QStringLiteral(MYR_ENGINE_DIR)}};
    QString otherEngine;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            Die(QStringLiteral("usage: cli_bench [--sizes 10000,25000,50000,100000] [--sources "
                               "N] [--rounds N] [--tables 1,2,3,4] [--other PATH "
                               "[--other-engine DIR]]"));
        const QString &option = args.at(i);
        const QString &value = args.at(i + 1);
        if (option == QLatin1String("--sizes"))
            sizes = ParseSizes(value);
        else if (option == QLatin1String("--sources"))
            sources = std::max(1, value.toInt());
        else if (option == QLatin1String("--tables"))
            tables = ParseSizes(value);
        else if (option == QLatin1String("--rounds"))
            rounds = std::max(1, value.toInt());
        else if (option == QLatin1String("--other"))
            builds.push_back({QStringLiteral("other"), QFileInfo(value).absoluteFilePath(),
                              QFileInfo(value).absolutePath() + QStringLiteral("/../engine")});
        else if (option == QLatin1String("--other-engine"))
            otherEngine = QFileInfo(value).absoluteFilePath();
        else
            Die(QStringLiteral("unknown option %1").arg(option));
    }
    if (!otherEngine.isEmpty() && builds.size() > 1)
        builds.back().EngineDir = otherEngine;
    QTemporaryDir dir;
    if (!dir.isValid())
        Die(QStringLiteral("cannot make a temporary folder"));
    const auto wanted = [&tables](int table) {
        return std::find(tables.begin(), tables.end(), table) != tables.end();
    };
    if (wanted(1))
        SetAgainstShow(dir.path(), builds, sizes, rounds);
    if (wanted(2))
        SourcesAgainstStored(dir.path(), builds, sources, rounds);
    if (wanted(3))
        AgainstOdbcinst(dir.path(), builds, sources, rounds);
    if (wanted(4))
        ImportAgainstList(dir.path(), builds.front(), sources, rounds);
    return 0;
}
