#pragma once

// The steps myrcfg's commands share: output, finding nodes, setting properties as the
// inspector does, and creating and deleting nodes as the window does.

#include "cli/commands.h"
#include "config/newodbcdriver.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TDatabases;
class TDb;
class TEProperty;
class TExploreObject;
class TSession;

using TAssignments = QList<QPair<QString, QString>>;

// A line of output, its control characters escaped.
void Print(const QString &text);
// A line of a change command's report: left out with -q and with --json (which writes the
// report as a document at the end).
void Say(TCommandContext &context, const QString &text);
void PrintJson(const QJsonObject &object);

TDatabases *DatabasesNode(const TZaVContext &trees);
// The properties the inspector shows: identity and detail rows.
QList<TEProperty *> ShownProperties(TExploreObject *node);
bool IsReadOnly(TExploreObject *node, TEProperty *property);

// Outside text for a message: in double quotes, its control characters escaped, and cut to a
// short excerpt ("..." marks the cut), so that no input reaches standard error as lines of its own.
QString Excerpt(const QString &text);
// Where text holds a character no name (or, with tabs allowed, no value) may hold: a control
// character or a lone surrogate, with its position ("the control character \x00 at character
// 3"); empty when there is none.
QString TextFault(const QString &text, bool tabAllowed);
// Why the engine would refuse NAME=VALUE as a setting (empty when it takes it): the checks the
// engine makes when it stores a setting, made first so that --check refuses what the real run
// refuses.
QString SettingFault(const QString &name, const QString &value);

// NAME=VALUE arguments, split at the first "="; a name given twice is refused.
TAssignments Assignments(const QStringList &args);
// Hands each value to its property as the inspector does (the text shown, level 1); returns
// the settings whose value changed. A refused value raises the property's message.
QList<TSettingChange> SetProperties(TExploreObject *node, const TAssignments &pairs);
// Runs every check of the node; their messages, all of them, when any refuses.
void RaiseCheckErrors(TExploreObject *node);

// The driver name as the new-alias form offers it (its letter case), or an error naming the
// drivers there are.
QString OfferedDriver(TSession &session, const QString &driver);
// A new alias of driver (a name OfferedDriver gave) under Databases, named and with settings,
// its creation step ended and its edits pending (to be checked with RaiseCheckErrors, then
// applied or cancelled).
// With unlisted (an alias read from a document), a setting the driver does not list is added to
// the alias (as a file may hold it) instead of refused, and an empty value stays empty instead
// of taking the driver's default.
TExploreObject *CreateAlias(const TZaVContext &trees, const QString &name, const QString &driver,
                            const TAssignments &settings, bool unlisted = false);
// Gives an alias, a driver or a System section a row for each setting of pairs it does not
// have, so that SetProperties stores it (even empty); other nodes are left as they are.
// Returns the names of the rows added.
QStringList AddUnlistedSettings(TExploreObject *node, const TAssignments &pairs);
// Checks an answer to the New ODBC Driver form as its OK does: the ODBC driver is installed and
// the data sources are its own.
void CheckNewOdbcDriver(const TNewOdbcDriverAnswer &answer);
// Creates an ODBC-bridge driver (with an alias per data source) as the form does; the engine
// stores it at once. Returns the new driver's node.
TExploreObject *CreateOdbcDriver(TCommandContext &context, const TNewOdbcDriverAnswer &answer);
// The paths of the aliases that name node as their driver (none for a node that is no
// ODBC-bridge driver).
QStringList AliasesOfDriver(TExploreObject *node);
// The refusal to delete an ODBC-bridge driver that would leave aliases without a driver.
[[noreturn]] void RaiseAliasesLeft(TExploreObject *driver, const QStringList &aliases,
                                   const QString &option);
// Deletes a node as the window's Delete does, its questions answered from the command line.
// An ODBC-bridge driver that still has aliases is deleted with them (withAliases) or refused.
void DeleteNode(TCommandContext &context, TExploreObject *node, bool withAliases);
// The names of the aliases under Databases.
QStringList AliasNames(const TZaVContext &trees);
