#pragma once

// The configuration as a document: the objects a user keeps (aliases, ODBC-bridge drivers,
// the drivers' and the System sections' settings), each with its path and its settings. export
// writes it, import applies it as the state wanted, diff compares two of them.
//
// The text form, line by line:
//     @root=PATH             (optional, first: the subtree the document describes)
//     [PATH]                 an object
//     @driver=NAME           an alias's driver, an ODBC-bridge driver's ODBC driver
//     NAME=VALUE             a setting
// Blank lines and lines starting with "#" or ";" are left out. A setting name or driver that
// would not read back bare ("@..." "#..." or with blanks at its ends) is in double quotes, a
// quote in it doubled. The JSON form:
//     {"root": PATH, "objects": [{"path": PATH, "driver": NAME, "settings": {NAME: VALUE}}]}

#include "cli/nodeops.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

enum class TStateKind { Alias, OdbcDriver, NativeDriver, System };

struct TObjectState {
    QString Path;
    QString Driver;  // aliases and ODBC-bridge drivers
    TAssignments Settings;
};

struct TConfigState {
    QString Root;  // empty: the whole configuration
    QList<TObjectState> Objects;
};

// What kind of object a path names ("Databases/X" an alias, ...); nullopt for a path no
// document can hold.
std::optional<TStateKind> StateKindOf(const QString &path);
// The last step of a path as a name (its quotes removed).
QString LastPathName(const QString &path);

// The state of the running configuration under root ("" for all): persistent objects only.
TConfigState CaptureState(const TZaVContext &trees, const QString &root);
QJsonObject StateJson(const TConfigState &state);
QString StateText(const TConfigState &state);
// Reads either form; an error names source and, for the text form, the line.
TConfigState ParseState(const QByteArray &bytes, const QString &source);
// The state of a configuration file, exported by a myrcfg process of its own.
TConfigState ExportFile(const QString &file);

// One difference between two states: an object only in the first or only in the second, or
// one whose driver or settings differ (Settings: name, value in the first, in the second).
struct TStateDifference {
    QString Path;
    enum { OnlyInFirst, OnlyInSecond, Differs } Kind;
    QString DriverBefore, DriverAfter;
    QList<TSettingChange> Settings;
};
QList<TStateDifference> DiffStates(const TConfigState &first, const TConfigState &second);

TExitStatus RunGet(TCommandContext &context);
TExitStatus RunExport(TCommandContext &context);
TExitStatus RunImport(TCommandContext &context);
TExitStatus RunDiff(TCommandContext &context);
// Whether merging file into the configuration in use would change anything.
bool MergeChangesAnything(const TZaVContext &trees, const QString &file);
// The first object of incoming (by path) that have lacks or holds otherwise; empty when have
// holds all of incoming.
QString FirstNotHeld(const TConfigState &incoming, const TConfigState &have);
// Checks a change command's report against the configuration file on disk, read afresh by a
// process of its own: only a change the file holds stays in the report, and only its lines are
// printed (the held lines of context.Said as they are). A change the file does not hold is
// named on standard error and fails the command; else status is returned. After a failure
// (failed) the lines are only left out, the failure's own message saying what happened.
TExitStatus VerifyReport(TCommandContext &context, TExitStatus status, bool failed = false);
