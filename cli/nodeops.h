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

using TAssignments = QList<QPair<QString, QString>>;

// A line of output, its control characters escaped.
void Print(const QString &text);
// A line of a change command's report: left out with -q and with --json (which writes the
// report as a document at the end).
void Say(TCommandContext &context, const QString &text);
void PrintJson(const QJsonObject &object);

TDatabases *DatabasesNode();
// The properties the inspector shows: identity and detail rows.
QList<TEProperty *> ShownProperties(TExploreObject *node);
bool IsReadOnly(TExploreObject *node, TEProperty *property);

// NAME=VALUE arguments, split at the first "="; a name given twice is refused.
TAssignments Assignments(const QStringList &args);
// Hands each value to its property as the inspector does (the text shown, level 1); returns
// the settings whose value changed. A refused value raises the property's message.
QList<TSettingChange> SetProperties(TExploreObject *node, const TAssignments &pairs);
// Runs every check of the node; their messages, all of them, when any refuses.
void RaiseCheckErrors(TExploreObject *node);

// The driver name as the new-alias form offers it (its letter case), or an error naming the
// drivers there are.
QString OfferedDriver(const QString &driver);
// A new alias of driver (a name OfferedDriver gave) under Databases, named and with settings,
// its creation step ended and its edits pending (to be checked with RaiseCheckErrors, then
// applied or cancelled).
TExploreObject *CreateAlias(const QString &name, const QString &driver,
                            const TAssignments &settings);
// Checks an answer to the New ODBC Driver form as its OK does: the ODBC driver is installed and
// the data sources are its own.
void CheckNewOdbcDriver(const TNewOdbcDriverAnswer &answer);
// Creates an ODBC-bridge driver (with an alias per data source) as the form does; the engine
// stores it at once. Returns the new driver's node.
TExploreObject *CreateOdbcDriver(TCommandContext &context, const TNewOdbcDriverAnswer &answer);
// Deletes a node as the window's Delete does, its questions answered from the command line.
void DeleteNode(TCommandContext &context, TExploreObject *node, bool withAliases);
// The names of the aliases under Databases.
QStringList AliasNames();
