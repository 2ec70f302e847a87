// myrcfg as scripts use it, each command a whole process, medians of several rounds in one run:
//   1. `myrcfg set` of one value and `myrcfg new alias` of one alias against `myrcfg show` of an
//      alias, in configuration files of 10,000, 25,000, 50,000 and 100,000 aliases (AUTO
//      ODBC=FALSE), with the growth of each from one size to the next, so that a cost that is
//      not linear shows (each round's new alias stays: the file grows by a few aliases); wall
//      times, then the CPU times of the same processes, which machine load disturbs less;
//   2. `myrcfg list aliases --json` with 10,000 data sources in odbc.ini and AUTO ODBC=TRUE (a
//      file of no aliases: every listed alias is a data source), against the same listing of a
//      file of 10,000 stored aliases and AUTO ODBC=FALSE;
//   3. `myrcfg list --json` of 10,000 stored aliases against the names of an odbc.ini of the same
//      10,000 data sources as the driver manager lists them (odbc_names: the call `odbcinst -q
//      -s` makes, with room for every name; odbcinst itself stops after the names that fit its
//      buffer and is shown for reference), read from ODBCINI only: ODBCSYSINI names a folder
//      that holds odbcinst.ini and no odbc.ini;
//   4. `myrcfg import` of 10,000 aliases (their export) into a file that holds only their driver,
//      against `myrcfg list --json` of the result (this build only);
//   5. 200 `myrcfg set` one after the other in a file of 1,000 aliases, as a script runs them,
//      against the same 200 with the file left alone for a moment before each, and the listing
//      of 1,000 data sources by the driver manager's own call.
// Every command but those of table 5 run back to back starts with the file it reads left alone
// for a moment (see Settle), so that no command waits for the one before it; a file changed
// within the last second is still read twice by every reader (two reads must agree), as a script
// that runs commands one after the other pays too. Wall and CPU times are given side by side,
// and the machine's load before and after each table.
// With --other PATH, an earlier myrcfg build (with its engine in PATH/../../engine unless
// --other-engine DIR says otherwise) is timed in the same rounds, for before and after figures.
//
// usage: cli_bench [--sizes 10000,25000,50000,100000] [--sources 10000] [--rounds N]
//                  [--commands 200] [--tables 1,2,3,4,5] [--other PATH [--other-engine DIR]]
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
#include <array>
#include <functional>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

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

// Leaves the files alone for longer than a reader waits for a file changed in place to settle
// (150 ms), so that the next command is timed on its own.
void Settle()
{
    usleep(250'000);
}

// A command timed after Settle.
TTimed TimeSettled(const QString &program, const QStringList &args,
                   const QProcessEnvironment &environment)
{
    Settle();
    return Time(program, args, environment);
}

// The first three figures of /proc/loadavg.
QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().split(' ').mid(0, 3).join(", ");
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

// A median of wall and one of CPU times, as "wall (CPU)".
struct TTimes {
    std::vector<double> Wall, Cpu;
    void Add(const TTimed &run)
    {
        Wall.push_back(run.Ms);
        Cpu.push_back(run.CpuMs);
    }
    double W() const { return Median(Wall); }
    double C() const { return Median(Cpu); }
};

QString Ratio(double a, double b)
{
    return b > 0 ? QStringLiteral("%1x").arg(a / b, 0, 'f', 2) : QString();
}

// Table 1: set against show, for each size, the builds in turns; wall times, then the processes'
// CPU times (user and system), which a loaded machine disturbs less.
void SetAgainstShow(const QString &root, const std::vector<TBuild> &builds,
                    const std::vector<int> &sizes, int rounds)
{
    std::printf("\n1. myrcfg set one value and myrcfg new alias against myrcfg show of an alias "
                "(AUTO ODBC=FALSE), each from a file left alone, median of %d\n",
                rounds);
    const char *header =
        "| build | aliases | show | set | set/show | new alias | new/show | set growth | "
        "new growth | show growth |\n|---|---|---|---|---|---|---|---|---|---|\n";
    std::vector<QByteArray> wallRows(builds.size()), cpuRows(builds.size());
    // Per build, the medians of the previous size: [wall, CPU][show, set, new alias].
    std::vector<std::array<std::array<double, 3>, 2>> previous(builds.size());
    for (int size : sizes) {
        std::vector<TSetup> setups;
        for (size_t b = 0; b < builds.size(); ++b)
            setups.emplace_back(root + QStringLiteral("/set%1-%2").arg(size).arg(b),
                                ConfigFile(size, false), QByteArray());
        const QString path = QStringLiteral("Databases/") + AliasName(size / 2);
        // [build][show, set, new alias]
        std::vector<std::array<TTimes, 3>> times(builds.size());
        for (int round = 0; round < rounds; ++round) {
            for (size_t b = 0; b < builds.size(); ++b) {
                const QProcessEnvironment environment = setups[b].Environment(builds[b], int(b));
                const TTimed shown =
                    TimeSettled(builds[b].Program, {QStringLiteral("show"), path}, environment);
                Require(shown, QStringLiteral("myrcfg show"));
                times[b][0].Add(shown);
                const TTimed changed = TimeSettled(
                    builds[b].Program,
                    {QStringLiteral("set"), path, QStringLiteral("USER NAME=r%1").arg(round)},
                    environment);
                Require(changed, QStringLiteral("myrcfg set"));
                times[b][1].Add(changed);
                const TTimed created =
                    TimeSettled(builds[b].Program,
                                {QStringLiteral("new"), QStringLiteral("alias"),
                                 QStringLiteral("NEW%1").arg(round), QStringLiteral("--driver"),
                                 QStringLiteral("SQLITEBRIDGE"), QStringLiteral("ODBC DSN=new")},
                                environment);
                Require(created, QStringLiteral("myrcfg new alias"));
                times[b][2].Add(created);
            }
        }
        for (size_t b = 0; b < builds.size(); ++b) {
            for (int kind = 0; kind < 2; ++kind) {
                const auto median = [&](int command) {
                    return kind == 0 ? times[b][command].W() : times[b][command].C();
                };
                const double w = median(0), s = median(1), n = median(2);
                auto &before = previous[b][kind];
                (kind == 0 ? wallRows[b] : cpuRows[b]) +=
                    QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 |\n")
                        .arg(builds[b].Label)
                        .arg(size)
                        .arg(w, 0, 'f', 1)
                        .arg(s, 0, 'f', 1)
                        .arg(Ratio(s, w))
                        .arg(n, 0, 'f', 1)
                        .arg(Ratio(n, w))
                        .arg(Ratio(s, before[1]), Ratio(n, before[2]), Ratio(w, before[0]))
                        .toUtf8();
                before = {w, s, n};
            }
        }
        std::fprintf(stderr, "cli_bench: table 1, %d aliases done\n", size);
    }
    QByteArray wall, cpu;
    for (size_t b = 0; b < builds.size(); ++b) {
        wall += wallRows[b];
        cpu += cpuRows[b];
    }
    std::printf("wall ms\n%s%s\nCPU ms (user and system of each process)\n%s%s", header,
                wall.constData(), header, cpu.constData());
    std::printf("target: set within 1.1x show at 100,000 aliases; set growth at most 2.2x per "
                "doubling; new alias linear as set is\n");
}

// Table 2: data sources against stored aliases.
void SourcesAgainstStored(const QString &root, const std::vector<TBuild> &builds, int sources,
                          int rounds)
{
    std::printf("\n2. myrcfg list aliases --json: %d data sources with AUTO ODBC=TRUE against %d "
                "stored aliases, ms wall (CPU), median of %d\n",
                sources, sources, rounds);
    std::printf("| build | data sources | listed | stored aliases | listed | ratio |\n"
                "|---|---|---|---|---|---|\n");
    const TSetup fromSources(root + QStringLiteral("/sources"), ConfigFile(0, true),
                             OdbcIni(sources));
    const TSetup fromStored(root + QStringLiteral("/stored"), ConfigFile(sources, false),
                            QByteArray());
    const QStringList args{QStringLiteral("list"), QStringLiteral("aliases"),
                           QStringLiteral("--json")};
    std::vector<TTimes> a(builds.size()), s(builds.size());
    std::vector<qsizetype> listedA(builds.size()), listedS(builds.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t b = 0; b < builds.size(); ++b) {
            // An earlier build may take minutes for one listing of data sources: one round of it.
            if (b > 0 && round > 0)
                continue;
            const TTimed one =
                TimeSettled(builds[b].Program, args, fromSources.Environment(builds[b], int(b)));
            Require(one, QStringLiteral("myrcfg list aliases with data sources"));
            a[b].Add(one);
            listedA[b] = ListedAliases(one);
            const TTimed two =
                TimeSettled(builds[b].Program, args, fromStored.Environment(builds[b], int(b)));
            Require(two, QStringLiteral("myrcfg list aliases of stored aliases"));
            s[b].Add(two);
            listedS[b] = ListedAliases(two);
        }
    }
    for (size_t b = 0; b < builds.size(); ++b)
        std::printf("| %s | %.1f (%.1f) | %lld of %d | %.1f (%.1f) | %lld of %d | %.2fx |\n",
                    qPrintable(builds[b].Label), a[b].W(), a[b].C(), qlonglong(listedA[b]), sources,
                    s[b].W(), s[b].C(), qlonglong(listedS[b]), sources, a[b].W() / s[b].W());
    std::fflush(stdout);
    std::printf("target: all %d listed, within 2x the stored aliases\n", sources);
}

// Table 3: against the driver manager's listing of the same names.
void AgainstOdbcinst(const QString &root, const std::vector<TBuild> &builds, int sources,
                     int rounds)
{
    std::printf("\n3. myrcfg list --json of %d stored aliases against the driver manager's list "
                "of %d data sources, median of %d\n",
                sources, sources, rounds);
    std::printf("| program | wall ms | CPU ms | names printed | wall us per name |\n"
                "|---|---|---|---|---|\n");
    const TSetup setup(root + QStringLiteral("/odbcinst"), ConfigFile(sources, false),
                       OdbcIni(sources));
    auto row = [](const QString &what, const TTimes &times, qsizetype names) {
        std::printf("| %s | %.1f | %.1f | %lld | %.1f |\n", qPrintable(what), times.W(), times.C(),
                    qlonglong(names), names > 0 ? times.W() * 1e3 / double(names) : 0);
    };
    std::vector<TTimes> lists(builds.size());
    std::vector<qsizetype> listed(builds.size());
    TTimes names, odbcinst;
    qsizetype namesPrinted = 0, odbcinstPrinted = 0;
    const QProcessEnvironment environment = setup.Environment(builds.front(), 0);
    for (int round = 0; round < rounds; ++round) {
        for (size_t b = 0; b < builds.size(); ++b) {
            const TTimed list =
                TimeSettled(builds[b].Program, {QStringLiteral("list"), QStringLiteral("--json")},
                            setup.Environment(builds[b], int(b)));
            Require(list, QStringLiteral("myrcfg list --json"));
            lists[b].Add(list);
            listed[b] = ListedAliases(list);
        }
        const TTimed all = TimeSettled(QStringLiteral(MYR_ODBC_NAMES), {}, environment);
        Require(all, QStringLiteral("odbc_names"));
        names.Add(all);
        namesPrinted = all.Out.count('\n');
        const TTimed query = TimeSettled(QStringLiteral("odbcinst"),
                                         {QStringLiteral("-q"), QStringLiteral("-s")}, environment);
        odbcinst.Add(query);
        odbcinstPrinted = query.Out.count('\n');
    }
    for (size_t b = 0; b < builds.size(); ++b)
        row(QStringLiteral("myrcfg list --json (%1)").arg(builds[b].Label), lists[b], listed[b]);
    row(QStringLiteral("odbc_names (the call of odbcinst -q -s, every name)"), names, namesPrinted);
    row(QStringLiteral("odbcinst -q -s (stops when its buffer is full)"), odbcinst,
        odbcinstPrinted);
    std::printf("myrcfg list / odbc_names: %.2fx wall, %.2fx CPU\n", lists.front().W() / names.W(),
                lists.front().C() / names.C());
}

// Table 4: import against list of the imported file.
void ImportAgainstList(const QString &root, const TBuild &build, int aliases, int rounds)
{
    std::printf("\n4. myrcfg import of %d aliases (their export) into a file with only their "
                "driver, against myrcfg list --json of the result, each from a file left alone, "
                "median of %d\n",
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
    TTimes imports, lists;
    qsizetype listed = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString target = root + QStringLiteral("/import/IMPORT%1.CFG").arg(round);
        Write(target, driverOnly);
        const TTimed import = TimeSettled(build.Program,
                                          {QStringLiteral("--config"), target, QStringLiteral("-q"),
                                           QStringLiteral("import"), state},
                                          environment);
        Require(import, QStringLiteral("myrcfg import"));
        imports.Add(import);
        const TTimed list = TimeSettled(
            build.Program,
            {QStringLiteral("--config"), target, QStringLiteral("list"), QStringLiteral("--json")},
            environment);
        Require(list, QStringLiteral("myrcfg list --json"));
        lists.Add(list);
        listed = ListedAliases(list);
    }
    std::printf("| command | wall ms | CPU ms | aliases afterwards |\n|---|---|---|---|\n");
    std::printf("| myrcfg import | %.1f | %.1f | %lld of %d |\n", imports.W(), imports.C(),
                qlonglong(listed), aliases);
    std::printf("| myrcfg list --json | %.1f | %.1f | |\n", lists.W(), lists.C());
    std::printf("ratio import/list = %.2f wall, %.2f CPU (target: all imported, at most 2)\n",
                imports.W() / lists.W(), imports.C() / lists.C());
}

// Table 5: sets one after the other, as a script runs them, against the same sets each from a
// file left alone, the builds in turns (blocks of 20 commands), and the driver manager's list of
// as many data sources.
void SetsBackToBack(const QString &root, const std::vector<TBuild> &builds, int aliases,
                    int commands)
{
    constexpr int kBlock = 20;
    std::printf("\n5. %d myrcfg set one after the other in a file of %d aliases, against the same "
                "sets each from a file left alone, ms a command, median\n",
                commands, aliases);
    std::vector<TSetup> setups;
    for (size_t b = 0; b < builds.size(); ++b)
        setups.emplace_back(root + QStringLiteral("/script%1").arg(b), ConfigFile(aliases, false),
                            OdbcIni(aliases));
    // [build][back to back, spaced]
    std::vector<std::array<TTimes, 2>> times(builds.size());
    TTimes names;
    int done = 0;
    for (int block = 0; done < commands; ++block, done += kBlock) {
        for (size_t b = 0; b < builds.size(); ++b) {
            const QProcessEnvironment environment = setups[b].Environment(builds[b], int(b));
            for (int spaced = 0; spaced < 2; ++spaced) {
                for (int i = 0; i < kBlock && done + i < commands; ++i) {
                    // Each set changes the value, spaced or not: a set of the value the alias
                    // already has saves nothing and would be no baseline.
                    const QStringList args{QStringLiteral("set"),
                                           QStringLiteral("Databases/") + AliasName(i * 7),
                                           QStringLiteral("USER NAME=b%1s%2%3")
                                               .arg(block)
                                               .arg(i)
                                               .arg(spaced ? QStringLiteral("spaced") : QString())};
                    const TTimed run = spaced ? TimeSettled(builds[b].Program, args, environment)
                                              : Time(builds[b].Program, args, environment);
                    Require(run, QStringLiteral("myrcfg set"));
                    times[b][spaced].Add(run);
                }
            }
        }
        names.Add(TimeSettled(QStringLiteral(MYR_ODBC_NAMES), {},
                              setups.front().Environment(builds.front(), 0)));
    }
    std::printf("| build | back to back | CPU | file left alone | CPU | ratio |\n"
                "|---|---|---|---|---|---|\n");
    for (size_t b = 0; b < builds.size(); ++b)
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.2fx |\n", qPrintable(builds[b].Label),
                    times[b][0].W(), times[b][0].C(), times[b][1].W(), times[b][1].C(),
                    times[b][0].W() / times[b][1].W());
    std::printf("| odbc_names of %d data sources | %.1f | %.1f | | | %.2fx |\n", aliases, names.W(),
                names.C(), times.front()[0].W() / names.W());
    std::printf("target: back to back within 1.2x the file left alone\n");
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes = {10000, 25000, 50000, 100000};
    int sources = 10000;
    int rounds = 5;
    std::vector<int> tables = {1, 2, 3, 4, 5};
    int commands = 200;
    std::vector<TBuild> builds = {
        {QStringLiteral("this"), QStringLiteral(MYR_CLI_PROGRAM), QStringLiteral(MYR_ENGINE_DIR)}};
    QString otherEngine;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            Die(QStringLiteral("usage: cli_bench [--sizes 10000,25000,50000,100000] [--sources "
                               "N] [--rounds N] [--commands N] [--tables 1,2,3,4,5] "
                               "[--other PATH [--other-engine DIR]]"));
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
        else if (option == QLatin1String("--commands"))
            commands = std::max(1, value.toInt());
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
    // Each table with the machine's load before and after it: wall times mean little under load.
    const auto run = [&wanted](int table, const std::function<void()> &body) {
        if (!wanted(table))
            return;
        const QByteArray before = LoadAverage();
        body();
        std::printf("load average (1, 5, 15 min) before table %d: %s; after: %s\n", table,
                    before.constData(), LoadAverage().constData());
        std::fflush(stdout);
    };
    run(1, [&] { SetAgainstShow(dir.path(), builds, sizes, rounds); });
    run(2, [&] { SourcesAgainstStored(dir.path(), builds, sources, rounds); });
    run(3, [&] { AgainstOdbcinst(dir.path(), builds, sources, rounds); });
    run(4, [&] { ImportAgainstList(dir.path(), builds.front(), sources, rounds); });
    run(5, [&] { SetsBackToBack(dir.path(), builds, 1000, commands); });
    return 0;
}
