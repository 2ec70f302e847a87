// Test Connection against the local PostgreSQL and MariaDB servers that the test fixture starts
// (tests/support/dbservers.h), measured in one run:
//   time: the window's Test Connection dialog (its worker opens and closes the alias through the
//     engine; from the dialog made to its result shown) against unixODBC's own isql -b connecting
//     to the same data source with the same login (from starting the process to its end), rounds
//     taken in turn, medians;
//   pause: the longest time the window's event loop did not run while a Test Connection waited
//     on a listener on 127.0.0.1 that accepts and never answers (login timeout 3 s): a 5 ms timer
//     probe in the window's process that makes an engine call of the window (an alias's
//     parameters) on every tick.
// The program runs offscreen in a temporary folder of its own: machine and user hives naming
// the engine built with it, odbc.ini and odbcinst.ini with the servers' data sources.
//
// usage: connect_bench [--rounds N]   (default 15)
#include "shell/connectiontest.h"
#include "shell/session.h"
#include "tests/support/dbservers.h"
#include "tests/support/defaultsession.h"
#include "ui/connectiontestdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using myr::test::TDbKind;
using myr::test::TDbServer;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "connect_bench: cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

QString DsnOf(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? QStringLiteral("PgBench") : QStringLiteral("MariaBench");
}

// The test the window makes for the alias, with the password typed in its prompt.
TConnectionTest TestOf(const QString &alias, int loginTimeout)
{
    TConnectionTest test(alias, QStringLiteral("BRIDGE"), Session().GetAliasParams(alias));
    test.SetPassword(QString::fromLatin1(TDbServer::kPassword));
    test.SetLoginTimeout(loginTimeout);
    return test;
}

// Runs the dialog to its result; the milliseconds from making it to the result shown.
double RunDialog(TConnectionTest test, QStringList *errors)
{
    QElapsedTimer clock;
    clock.start();
    auto *dialog = new TConnectionTestDialog(std::move(test), false, nullptr);
    QEventLoop loop;
    QObject::connect(dialog, &TConnectionTestDialog::resultShown, &loop, &QEventLoop::quit);
    if (dialog->Running())
        loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *errors = dialog->ErrorRows();
    delete dialog;
    return ms;
}

// isql -b connecting to the data source and ending at once (its standard input is empty).
double RunIsql(const QString &dsn, bool *ok)
{
    QElapsedTimer clock;
    clock.start();
    QProcess isql;
    isql.setStandardInputFile(QProcess::nullDevice());
    isql.start(QStringLiteral("isql"),
               {QStringLiteral("-b"), dsn, QString::fromLatin1(TDbServer::kUser),
                QString::fromLatin1(TDbServer::kPassword)});
    *ok = isql.waitForFinished(60000) && isql.exitStatus() == QProcess::NormalExit &&
          isql.exitCode() == 0;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!*ok)
        std::fprintf(stderr, "connect_bench: isql %s failed: %s\n", qPrintable(dsn),
                     isql.readAllStandardOutput().constData());
    return ms;
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString root = dir.path();
    WriteFile(root + QStringLiteral("/system.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\r\n"
              "\"DLLPATH\"=\"" MYR_ENGINE_DIR "\"\r\n\r\n");
    qputenv("MYR_SYSTEM_REGISTRY", (root + QStringLiteral("/system.reg")).toUtf8());
    qputenv("MYR_USER_REGISTRY", (root + QStringLiteral("/user.reg")).toUtf8());
    qputenv("ODBCSYSINI", root.toUtf8());
    qputenv("ODBCINI", (root + QStringLiteral("/odbc.ini")).toUtf8());
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::string odbcinst;
    std::string odbcini;
    std::vector<TDbKind> kinds;
    for (const TDbKind kind : myr::test::kDbKinds) {
        const TDbServer *server = TDbServer::Shared(kind);
        if (!server) {
            std::printf("%s: not measured: %s\n", myr::test::DbTitle(kind),
                        TDbServer::Problem(kind).c_str());
            continue;
        }
        kinds.push_back(kind);
        odbcinst += myr::test::OdbcInstSection(kind) + "\n";
        odbcini += server->DataSourceSection(DsnOf(kind).toStdString());
    }
    myr::test::TStalledListener listener;
    if (std::find(kinds.begin(), kinds.end(), TDbKind::PostgreSql) == kinds.end())
        odbcinst += myr::test::OdbcInstSection(TDbKind::PostgreSql) + "\n";
    odbcini += myr::test::DataSourceSection(TDbKind::PostgreSql, "Silent", listener.Port(), "none");
    WriteFile(root + QStringLiteral("/odbcinst.ini"), QByteArray::fromStdString(odbcinst));
    WriteFile(root + QStringLiteral("/odbc.ini"), QByteArray::fromStdString(odbcini));

    QApplication app(argc, argv);
    TSession &session = Session();
    session.AddDriver(QStringLiteral("BRIDGE"), {QStringLiteral("DLL32=VKODBC32.DLL"),
                                                 QStringLiteral("ODBC DRIVER=PostgreSQL Unicode")});
    for (const TDbKind kind : kinds)
        session.AddAlias(
            DsnOf(kind), QStringLiteral("BRIDGE"),
            {QStringLiteral("ODBC DSN=") + DsnOf(kind), QStringLiteral("USER NAME=myr")});
    session.AddAlias(QStringLiteral("Silent"), QStringLiteral("BRIDGE"),
                     {QStringLiteral("ODBC DSN=Silent"), QStringLiteral("USER NAME=myr")});

    std::printf("Test Connection against isql -b, %d rounds taken in turn, medians (ms)\n\n",
                rounds);
    std::printf("| server | Test Connection | isql -b | ratio | target |\n|---|---|---|---|---|\n");
    for (const TDbKind kind : kinds) {
        const QString dsn = DsnOf(kind);
        std::vector<double> ours;
        std::vector<double> theirs;
        // One of each first, not counted: libraries loaded, caches warm.
        for (int round = -1; round < rounds; ++round) {
            QStringList errors;
            const double a = RunDialog(TestOf(dsn, 15), &errors);
            if (!errors.isEmpty()) {
                std::fprintf(stderr, "connect_bench: %s failed:\n%s\n", qPrintable(dsn),
                             qPrintable(errors.join(u'\n')));
                return 1;
            }
            bool ok = false;
            const double b = RunIsql(dsn, &ok);
            if (!ok)
                return 1;
            if (round >= 0) {
                ours.push_back(a);
                theirs.push_back(b);
            }
        }
        const double a = Median(ours);
        const double b = Median(theirs);
        std::printf("| %s | %.1f | %.1f | %.2fx | 1.5x: %s |\n", myr::test::DbTitle(kind), a, b,
                    a / b, a <= 1.5 * b ? "met" : "not met");
    }

    // The window's longest pause while a login waits on the silent listener.
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    qint64 longest = 0;
    int calls = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // From one tick to the next, the engine call included.
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
        session.GetAliasParams(QStringLiteral("Silent"));
        ++calls;
    });
    probe.start(5);
    QStringList errors;
    const double waited = RunDialog(TestOf(QStringLiteral("Silent"), 3), &errors);
    probe.stop();
    std::printf("\nA login that gets no answer (login timeout 3 s): the dialog waited %.0f ms, "
                "%d engine calls of the window meanwhile, longest pause of the window %.1f ms "
                "(5 ms probe; target < 100 ms: %s); accepted %d connection(s)\n",
                waited, calls, double(longest) / 1e6, longest < 100'000'000 ? "met" : "not met",
                listener.Accepted());
    listener.DropConnections();
    TConnectionTestDialog::WaitForRunningTests();
    return 0;
}
