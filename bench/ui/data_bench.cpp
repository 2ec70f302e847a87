// The Data page and `myrcfg query` on a real PostgreSQL server (started for the run, as the
// tests start it), against the driver manager's own query program `isql` on the same data
// source, medians of several rounds in one run:
//   1. first rows: a process that opens the alias and shows the Data page of a table of
//      1,000,000 rows until its first rows are painted, against `isql` fetching the same first
//      100 rows (the table's order by its first column, as the page reads it); whole processes,
//      wall time, and the page's own part (from the application object made to the rows
//      painted: the alias opened and the rows read and shown);
//   2. memory: the same page scrolled to its last row (which counts the rows) and then from the
//      top through 50 positions to the last row again, peak
//      resident memory (VmHWM) of the process, for 1,000,000 rows against 1,000 rows;
//   3. `myrcfg query ... --csv` of 100,000 rows against `isql -b -d,` of the same statement,
//      output to /dev/null, wall time.
// Each measured page is this program started again ("--child first|scroll TABLE") in the
// run's own hives, odbc.ini and odbcinst.ini.
//
// usage: data_bench [--rounds N]
#include "shell/database.h"
#include "shell/datacursor.h"
#include "shell/session.h"
#include "tests/support/dbservers.h"
#include "tests/support/defaultsession.h"
#include "ui/datagridmodel.h"
#include "ui/datapage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using myr::test::TDbKind;
using myr::test::TDbServer;

const QString kAlias = QStringLiteral("PgBench");

[[noreturn]] void Die(const QString &why)
{
    std::fprintf(stderr, "data_bench: %s\n", qPrintable(why));
    std::exit(1);
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Die(QStringLiteral("cannot write %1").arg(path));
}

QStringList Login()
{
    return {QStringLiteral("PASSWORD=") + QString::fromLatin1(TDbServer::kPassword)};
}

// Peak resident memory of this process in KiB (VmHWM).
long PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A measured page: opens the alias, shows the table on the Data page; "first" stops once its
// first rows are painted, "scroll" drags to the end through 50 positions and prints VmHWM.
int Child(int argc, char **argv)
{
    QApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    const QString what = QString::fromLocal8Bit(argv[2]);
    const QString table = QString::fromLocal8Bit(argv[3]);
    TDatabase database(Session());
    database.SetDatabaseName(kAlias);
    database.Open(Login());
    TDataPage page(QString{});
    page.resize(1000, 700);
    page.show();
    page.ShowTable(&database, QString(), table);
    QApplication::processEvents();
    page.Grid()->viewport()->repaint();
    if (page.Model()->rowCount() == 0 || page.Model()->index(0, 1).data().toString().isEmpty())
        Die(QStringLiteral("no rows shown"));
    if (what == QLatin1String("first"))
        std::printf("%.1f\n", double(timer.nsecsElapsed()) / 1e6);
    if (what == QLatin1String("scroll")) {
        // The end of the first block counts the rows: the scroll bar then spans the table.
        page.Grid()->scrollToBottom();
        if (!page.Model()->RowCountKnown())
            Die(QStringLiteral("the rows were not counted at the end of the first block"));
        QScrollBar *bar = page.Grid()->verticalScrollBar();
        for (int step = 0; step <= 50; ++step) {
            bar->setValue(int(qint64(bar->maximum()) * step / 50));
            page.Grid()->viewport()->repaint();
        }
        page.Grid()->scrollToBottom();
        page.Grid()->viewport()->repaint();
        const int last = page.Model()->rowCount() - 1;
        if (page.Model()->index(last, 0).data().toString().isEmpty())
            Die(QStringLiteral("the last row is not shown"));
        std::printf("%ld\n", PeakKiB());
    }
    return 0;
}

struct TRun {
    double Ms = 0;
    QByteArray Out;
};

TRun Run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForStarted())
        Die(QStringLiteral("cannot start %1").arg(program));
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        Die(QStringLiteral("%1 %2 failed: %3")
                .arg(program, args.join(u' '),
                     QString::fromLocal8Bit(process.readAllStandardError())));
    TRun run{double(timer.nsecsElapsed()) / 1e6, process.readAllStandardOutput()};
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Exec(TDatabase &database, const QString &sql)
{
    TDataCursor cursor(database);
    cursor.Execute(sql);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, atoi(argv[i + 1]));
    }
    TDbServer *server = TDbServer::Shared(TDbKind::PostgreSql);
    if (!server)
        Die(QString::fromStdString(TDbServer::Problem(TDbKind::PostgreSql)));

    QTemporaryDir dir;
    const QString d = dir.path();
    Write(d + QStringLiteral("/odbcinst.ini"),
          QByteArray::fromStdString(myr::test::OdbcInstSection(TDbKind::PostgreSql)));
    Write(d + QStringLiteral("/odbc.ini"),
          QByteArray::fromStdString(server->DataSourceSection(kAlias.toStdString())));
    Write(d + QStringLiteral("/password"), QByteArray(TDbServer::kPassword) + '\n');
    Write(d + QStringLiteral("/system.reg"),
          QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                         "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2/bench.cfg\"\n")
              .arg(QStringLiteral(MYR_ENGINE_DIR), d)
              .toUtf8());
    for (const auto &[name, value] :
         {std::pair{"ODBCSYSINI", d}, std::pair{"ODBCINI", d + QStringLiteral("/odbc.ini")},
          std::pair{"MYR_SYSTEM_REGISTRY", d + QStringLiteral("/system.reg")},
          std::pair{"MYR_USER_REGISTRY", d + QStringLiteral("/user.reg")}, std::pair{"HOME", d},
          std::pair{"XDG_RUNTIME_DIR", d},
          std::pair{"QT_QPA_PLATFORM", QStringLiteral("offscreen")}})
        qputenv(name, value.toLocal8Bit());

    std::fprintf(stderr, "data_bench: filling the tables\n");
    Session().AddDriver(QStringLiteral("BRIDGE"),
                        {QStringLiteral("DLL32=VKODBC32.DLL"),
                         QStringLiteral("ODBC DRIVER=") +
                             QString::fromLatin1(myr::test::DbDriverName(TDbKind::PostgreSql))});
    Session().AddAlias(kAlias, QStringLiteral("BRIDGE"),
                       {QStringLiteral("ODBC DSN=") + kAlias,
                        QStringLiteral("USER NAME=") + QString::fromLatin1(TDbServer::kUser)});
    Session().SaveConfigFile();
    {
        TDatabase database(Session());
        database.SetDatabaseName(kAlias);
        database.Open(Login());
        for (const auto &[table, rows] :
             {std::pair{"big", 1000000}, std::pair{"small", 1000}, std::pair{"mid", 100000}}) {
            Exec(database, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
            Exec(database, QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, label "
                                          "VARCHAR(40), amount NUMERIC(10,2), made DATE)")
                               .arg(QLatin1String(table)));
            Exec(database, QStringLiteral("INSERT INTO %1 SELECT g, 'row ' || g, g / 100.0, "
                                          "DATE '2020-01-01' + g % 1000 FROM "
                                          "generate_series(1, %2) g")
                               .arg(QLatin1String(table))
                               .arg(rows));
        }
        Exec(database, QStringLiteral("ANALYZE"));
    }
    Session().Close();

    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QStringList isql{kAlias, QString::fromLatin1(TDbServer::kUser),
                           QString::fromLatin1(TDbServer::kPassword), QStringLiteral("-b")};
    std::vector<double> pageFirst, pageInProcess, isqlFirst, myrcfgCsv, isqlCsv;
    std::vector<double> peakBig, peakSmall;
    for (int round = 0; round < rounds; ++round) {
        const TRun page =
            Run(self, {QStringLiteral("--child"), QStringLiteral("first"), QStringLiteral("big")});
        pageFirst.push_back(page.Ms);
        pageInProcess.push_back(page.Out.trimmed().toDouble());
        const TRun first =
            Run(QStringLiteral("isql"), isql, "SELECT * FROM big ORDER BY 1 LIMIT 100\n");
        if (!first.Out.contains("row 100"))
            Die(QStringLiteral("isql did not fetch the first rows"));
        isqlFirst.push_back(first.Ms);
        peakBig.push_back(
            Run(self, {QStringLiteral("--child"), QStringLiteral("scroll"), QStringLiteral("big")})
                .Out.trimmed()
                .toDouble());
        peakSmall.push_back(Run(self, {QStringLiteral("--child"), QStringLiteral("scroll"),
                                       QStringLiteral("small")})
                                .Out.trimmed()
                                .toDouble());
        const TRun csv = Run(QStringLiteral(MYR_CLI_PROGRAM),
                             {QStringLiteral("query"), kAlias, QStringLiteral("SELECT * FROM mid"),
                              QStringLiteral("--csv"), QStringLiteral("--user"),
                              QString::fromLatin1(TDbServer::kUser),
                              QStringLiteral("--password-file"), d + QStringLiteral("/password")});
        if (csv.Out.count('\n') < 100000)
            Die(QStringLiteral("myrcfg query gave %1 lines").arg(csv.Out.count('\n')));
        myrcfgCsv.push_back(csv.Ms);
        isqlCsv.push_back(Run(QStringLiteral("isql"), isql + QStringList{QStringLiteral("-d,")},
                              "SELECT * FROM mid\n")
                              .Ms);
        std::fprintf(stderr, "data_bench: round %d of %d\n", round + 1, rounds);
    }
    const auto row = [](const char *what, double ours, double theirs, const char *unit,
                        double target) {
        const double ratio = theirs > 0 ? ours / theirs : 0;
        std::printf("| %-58s | %10.1f %-3s | %10.1f %-3s | %5.2fx | %4.1fx | %-4s |\n", what, ours,
                    unit, theirs, unit, ratio, target, ratio <= target ? "met" : "not");
    };
    std::printf("%d rounds, medians\n\n", rounds);
    std::printf("| %-58s | %14s | %14s | %6s | %5s | %-4s |\n", "measure", "ours", "baseline",
                "ratio", "goal", "");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", QByteArray(60, '-').constData(),
                QByteArray(16, '-').constData(), QByteArray(16, '-').constData(),
                QByteArray(8, '-').constData(), QByteArray(7, '-').constData(),
                QByteArray(6, '-').constData());
    row("first rows of 1,000,000 (process) vs isql first 100", Median(pageFirst), Median(isqlFirst),
        "ms", 2.0);
    row("  in process: alias opened, first rows painted vs isql", Median(pageInProcess),
        Median(isqlFirst), "ms", 2.0);
    row("peak RSS scrolled to the end: 1,000,000 vs 1,000 rows", Median(peakBig) / 1024,
        Median(peakSmall) / 1024, "MiB", 1.5);
    row("myrcfg query --csv 100,000 rows vs isql -b -d,", Median(myrcfgCsv), Median(isqlCsv), "ms",
        1.5);
    return 0;
}
