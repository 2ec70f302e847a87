// The export/import round trip of myrcfg on many random configuration files (the test suite
// runs a few): each file is exported, imported into a file of the header line only and exported
// again; the exports must be the same bytes and diff must find the files equal.
//
//     roundtrip_bench [--seed N] [--cases N] [--myrcfg PATH]
//
// Prints the seed, the number of cases, the failures (each with its file, kept in the work
// folder) and the time; exits 1 when a case failed.
#include "tests/cli/randomconfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const unsigned seed = option("--seed", QStringLiteral("20261213")).toUInt();
    const int cases = option("--cases", QStringLiteral("500")).toInt();
    const QString program = option("--myrcfg", QStringLiteral(MYR_CLI_PROGRAM));

    QTemporaryDir work;
    work.setAutoRemove(false);
    const QString root = work.path();
    QDir().mkpath(root + QStringLiteral("/run"));
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    roundtrip::WriteAll(root + QStringLiteral("/system.reg"),
                        QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                       "\"DLLPATH\"=\"%1\"\n\"CONFIGFILE01\"=\"%2/MYR.CFG\"\n")
                            .arg(QStringLiteral(MYR_ENGINE_DIR), root)
                            .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MYR_SYSTEM_REGISTRY"), root + QStringLiteral("/system.reg"));
    environment.insert(QStringLiteral("MYR_USER_REGISTRY"), root + QStringLiteral("/user.reg"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("ODBCINI"), root + QStringLiteral("/odbc.ini"));
    environment.insert(QStringLiteral("HOME"), root);
    // The ODBC driver the random bridge drivers use, registered in an odbcinst.ini of its own.
    QDir().mkpath(root + QStringLiteral("/sys"));
    roundtrip::WriteAll(root + QStringLiteral("/sys/odbcinst.ini"),
                        "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    environment.insert(QStringLiteral("ODBCSYSINI"), root + QStringLiteral("/sys"));
    const roundtrip::TBridgeTemplate bridge =
        roundtrip::BridgeTemplate(program, environment, root, QStringLiteral("SQLite3"));
    if (bridge.isEmpty()) {
        std::printf("no ODBC-bridge driver of SQLite3 could be made in %s\n", qUtf8Printable(root));
        return 1;
    }

    std::mt19937 rng(seed);
    QElapsedTimer timer;
    timer.start();
    int failures = 0;
    for (int i = 0; i < cases; ++i) {
        const QByteArray file = roundtrip::ConfigFile(rng, bridge);
        const roundtrip::TOutcome outcome =
            roundtrip::RoundTrip(program, environment, root, file, i % 2 == 1);
        if (outcome.Failure.isEmpty())
            continue;
        ++failures;
        const QString kept = root + QStringLiteral("/failed-%1.cfg").arg(i);
        roundtrip::WriteAll(kept, file);
        std::printf("case %d (%s): %s\n  file: %s\n", i, i % 2 ? "json" : "text",
                    qUtf8Printable(outcome.Failure), qUtf8Printable(kept));
    }
    std::printf("seed %u, %d cases (text and JSON alternating), %d failed, %.1f s\n", seed, cases,
                failures, double(timer.elapsed()) / 1000.0);
    if (failures == 0)
        work.remove();
    return failures == 0 ? 0 : 1;
}
