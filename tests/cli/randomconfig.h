#pragma once

// Random configuration files the engine loads, for the export/import round trip of myrcfg (the
// test suite runs a few with a fixed seed, bench/cli/roundtrip_bench many): alias names from
// the whole character set the engine allows, values with every special character, System
// sections left out or holding other values, and alias settings their driver does not list.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <random>

namespace roundtrip {

inline int Below(std::mt19937 &rng, int n)
{
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

// A character a name or value may hold: printable ASCII most of the time, some beyond it.
inline QString RandomChar(std::mt19937 &rng, const QString &forbidden)
{
    static const QStringList wide = {QStringLiteral("\u00e9"), QStringLiteral("\u00df"),
                                     QStringLiteral("\u65e5"), QStringLiteral("\U0001F600")};
    for (;;) {
        const QString c = Below(rng, 8) == 0 ? wide.at(Below(rng, int(wide.size())))
                                             : QString(QChar(char16_t(0x20 + Below(rng, 95))));
        if (!forbidden.contains(c))
            return c;
    }
}

// Text that starts or ends with a character of its own more often than chance would give.
inline QString RandomText(std::mt19937 &rng, int most, const QString &forbidden,
                          const QString &starts)
{
    QString text;
    if (!starts.isEmpty() && Below(rng, 3) == 0)
        text += starts.at(Below(rng, int(starts.size())));
    const int length = Below(rng, most + 1);
    while (text.size() < length)
        text += RandomChar(rng, forbidden);
    return text;
}

// An alias name: 1 to 31 bytes (a character beyond ASCII counted as two), no ":" or "\".
inline QString AliasName(std::mt19937 &rng)
{
    for (;;) {
        const QString name = RandomText(rng, 12, QStringLiteral(":\\\U0001F600\u65e5"),
                                        QStringLiteral(" \"/#;[@.="));
        if (!name.isEmpty())
            return name;
    }
}

// A setting name a file may hold: no "=", not starting with "[" or ";", not one of taken (the
// names the section has already).
inline QString SettingName(std::mt19937 &rng, const QStringList &taken)
{
    for (;;) {
        const QString name = RandomText(rng, 20, QStringLiteral("="), QStringLiteral("@# \"\t"))
                                 .replace(u'\t', u' ');
        if (!name.isEmpty() && !name.startsWith(u'[') && !name.startsWith(u';') &&
            !taken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

// A value: any printable character, a tab, blanks at either end, up to the engine's 1,023
// bytes now and then.
inline QString Value(std::mt19937 &rng)
{
    if (Below(rng, 12) == 0)
        return QString(1023, u'v');
    return RandomText(rng, 24, QString(), QStringLiteral(" \t\"=#[@;\\"));
}

// Up to three settings of names the section does not have yet (added to taken), as lines.
inline QString ExtraSettings(std::mt19937 &rng, QStringList &taken)
{
    QString text;
    const int extra = Below(rng, 4);
    for (int j = 0; j < extra; ++j) {
        const QString setting = SettingName(rng, taken);
        taken.append(setting);
        text += setting + u'=' + Value(rng) + u'\n';
    }
    return text;
}

inline QString NameOf(const QString &line)
{
    return line.left(line.indexOf(u'='));
}

// A System section as the engine writes it, each setting left out now and then (the built-in
// default holds for it), and settings beyond the engine's list now and then.
inline QString SystemSection(std::mt19937 &rng, const QString &path, const QStringList &lines)
{
    QString text = QStringLiteral("\n[%1]\n").arg(path);
    QStringList taken;
    for (const QString &line : lines) {
        taken.append(NameOf(line));
        if (Below(rng, 4) != 0)
            text += line + u'\n';
    }
    return text + ExtraSettings(rng, taken);
}

// The sections of an ODBC-bridge driver as the engine writes them for a new driver named
// TEMPLATE: section name (after the driver's name) and its lines.
using TBridgeTemplate = QList<QPair<QString, QStringList>>;

// An ODBC-bridge driver named name from the template, with settings beyond the engine's list
// at the end of its sections now and then.
inline QString BridgeDriver(std::mt19937 &rng, const QString &name, const TBridgeTemplate &bridge)
{
    QStringList taken;
    for (const auto &[section, lines] : bridge) {
        for (const QString &line : lines)
            taken.append(NameOf(line));
    }
    QString text;
    for (const auto &[section, lines] : bridge) {
        text += QStringLiteral("\n[\\DRIVERS\\%1\\%2]\n").arg(name, section);
        for (const QString &line : lines)
            text += line + u'\n';
        text += ExtraSettings(rng, taken);
    }
    return text;
}

// A configuration file: System sections each there (with values of their own, settings left
// out and settings of their own) or left out, up to two ODBC-bridge drivers made from bridge
// (none when it is empty) with settings of their own, and up to five STANDARD aliases with
// settings of their own.
inline QByteArray ConfigFile(std::mt19937 &rng, const TBridgeTemplate &bridge = {})
{
    QString text = QStringLiteral(";MYRCFG 1 UTF-8\n");
    const auto truth = [&rng] {
        return Below(rng, 2) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    };
    if (Below(rng, 2))
        text += SystemSection(
            rng, QStringLiteral("\\SYSTEM\\INIT"),
            {"VERSION=4.0", "LANGDRIVER=PXANSI", "LOCAL SHARE=" + truth(), "DEFAULT DRIVER=PARADOX",
             "SQLQRYMODE=", "DATA REPOSITORY=" + Value(rng), "MTS POOLING=FALSE", "MINBUFSIZE=128",
             "MAXBUFSIZE=2048", "LOW MEMORY USAGE LIMIT=32", "MEMSIZE=16", "SHAREDMEMSIZE=2048",
             "SHAREDMEMLOCATION=", "MAXFILEHANDLES=48", "SYSFLAGS=0"});
    if (Below(rng, 2))
        text +=
            SystemSection(rng, QStringLiteral("\\SYSTEM\\FORMATS\\DATE"),
                          {"SEPARATOR=" + QStringList{"/", "-", "."}.at(Below(rng, 3)),
                           QStringLiteral("MODE=%1").arg(Below(rng, 3)), "FOURDIGITYEAR=" + truth(),
                           "YEARBIASED=TRUE", "LEADINGZEROM=FALSE", "LEADINGZEROD=FALSE"});
    if (Below(rng, 2))
        text += SystemSection(rng, QStringLiteral("\\SYSTEM\\FORMATS\\TIME"),
                              {"TWELVEHOUR=TRUE",
                               "AMSTRING=" + RandomText(rng, 8, QString(), QStringLiteral(" \"#@")),
                               "PMSTRING=" + RandomText(rng, 8, QString(), QStringLiteral(" \"#@")),
                               "SECONDS=TRUE", "MILSECONDS=FALSE"});
    QSet<QString> names;
    const int aliases = Below(rng, 6);
    for (int i = 0; i < aliases; ++i) {
        const QString name = AliasName(rng);
        if (names.contains(name.toCaseFolded()))
            continue;
        names.insert(name.toCaseFolded());
        text += QStringLiteral("\n[\\DATABASES\\%1\\DB INFO]\nTYPE=STANDARD\nPATH=%2\n")
                    .arg(name, Value(rng));
        text += QStringLiteral("\n[\\DATABASES\\%1\\DB OPEN]\nDEFAULT DRIVER=%2\nENABLE BCD=%3\n")
                    .arg(name, Below(rng, 3) ? QStringLiteral("PARADOX") : QString(),
                         Below(rng, 2) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        QStringList taken = {QStringLiteral("TYPE"), QStringLiteral("PATH"),
                             QStringLiteral("DEFAULT DRIVER"), QStringLiteral("ENABLE BCD"),
                             QStringLiteral("PASSWORD")};
        text += ExtraSettings(rng, taken);
    }
    const int drivers = bridge.isEmpty() ? 0 : Below(rng, 3);
    for (int i = 0; i < drivers; ++i)
        text += BridgeDriver(rng, QStringLiteral("BRIDGE%1").arg(i), bridge);
    return text.toUtf8();
}

struct TOutcome {
    QString Failure;  // empty: the round trip held
    QByteArray First, Second;
};

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Runs myrcfg (program) with environment; the exit status and the standard output.
inline std::pair<int, QByteArray> Myrcfg(const QString &program,
                                         const QProcessEnvironment &environment,
                                         const QStringList &args, QByteArray *err = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, {}};
    if (err)
        *err = process.readAllStandardError();
    return {process.exitCode(), process.readAllStandardOutput()};
}

// The sections myrcfg writes for a new ODBC-bridge driver TEMPLATE of the ODBC driver
// odbcDriver (which must be installed), into a file of the header line only in folder; empty
// when it cannot.
inline TBridgeTemplate BridgeTemplate(const QString &program,
                                      const QProcessEnvironment &environment, const QString &folder,
                                      const QString &odbcDriver)
{
    const QString file = folder + QStringLiteral("/BRIDGE.CFG");
    if (!WriteAll(file, ";MYRCFG 1 UTF-8\n") ||
        Myrcfg(program, environment,
               {QStringLiteral("--config"), file, QStringLiteral("new"),
                QStringLiteral("odbc-driver"), QStringLiteral("TEMPLATE"),
                QStringLiteral("--odbc-driver"), odbcDriver})
                .first != 0)
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QString prefix = QStringLiteral("[\\DRIVERS\\TEMPLATE\\");
    TBridgeTemplate bridge;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
        if (line.startsWith(u'[')) {
            inside = line.startsWith(prefix) && line.endsWith(u']');
            if (inside)
                bridge.append({line.mid(prefix.size()).chopped(1), {}});
        } else if (inside && !line.isEmpty()) {
            bridge.last().second.append(line);
        }
    }
    return bridge;
}

// file, written into folder, exported (text or JSON), imported into a file that holds only the
// header line, exported again: the two exports are the same bytes and diff finds the files
// equal.
inline TOutcome RoundTrip(const QString &program, const QProcessEnvironment &environment,
                          const QString &folder, const QByteArray &file, bool json)
{
    TOutcome outcome;
    const QString first = folder + QStringLiteral("/FIRST.CFG");
    const QString second = folder + QStringLiteral("/SECOND.CFG");
    const QString document =
        folder + (json ? QStringLiteral("/state.json") : QStringLiteral("/state.txt"));
    QFile::remove(second);
    if (!WriteAll(first, file) || !WriteAll(second, ";MYRCFG 1 UTF-8\n")) {
        outcome.Failure = QStringLiteral("cannot write into ") + folder;
        return outcome;
    }
    QStringList exportArgs{QStringLiteral("export")};
    if (json)
        exportArgs << QStringLiteral("--json");
    QByteArray err;
    auto [exit, out] = Myrcfg(program, environment,
                              QStringList{QStringLiteral("--config"), first} << exportArgs, &err);
    if (exit != 0) {
        outcome.Failure = QStringLiteral("export of the file failed: ") + QString::fromUtf8(err);
        return outcome;
    }
    outcome.First = out;
    WriteAll(document, out);
    std::tie(exit, out) =
        Myrcfg(program, environment,
               {QStringLiteral("--config"), second, QStringLiteral("import"), document}, &err);
    if (exit != 0) {
        outcome.Failure = QStringLiteral("import failed: ") + QString::fromUtf8(err);
        return outcome;
    }
    std::tie(exit, out) = Myrcfg(
        program, environment, QStringList{QStringLiteral("--config"), second} << exportArgs, &err);
    outcome.Second = out;
    if (exit != 0 || outcome.Second != outcome.First) {
        outcome.Failure = QStringLiteral("the second export differs");
        return outcome;
    }
    std::tie(exit, out) =
        Myrcfg(program, environment, {QStringLiteral("diff"), first, second}, &err);
    if (exit != 0)
        outcome.Failure = QStringLiteral("diff says the files differ: ") + QString::fromUtf8(out);
    return outcome;
}

}  // namespace roundtrip
