#pragma once

// The commands of myrcfg. Each works on the explorer tree exactly as the window does: it finds
// its node through the root and the path scanner, makes pending edits through the property
// model, runs the node's checks and applies once (which saves once). Read commands write text
// or, with --json, one JSON document to standard output.

#include "cli/cliui.h"
#include "shell/configmodes.h"

#include <QCommandLineOption>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TExploreObject;

// The program's exit statuses, as configuration-management tools read them.
enum class TExitStatus : int {
    Ok = 0,            // done, or nothing to change
    ChangeNeeded = 1,  // --check: the command would change the configuration
    Error = 2,         // refused, failed or misused; nothing was saved
    Conflict = 3,      // another program saved the file meanwhile; nothing was saved
};

// What the command line asked for, beyond the command's own words.
struct TCommandContext {
    QStringList Args;  // the command's positional arguments (after its name)
    bool Json = false;
    bool Check = false;
    std::function<bool(const QString &)> IsSet;          // a command option given?
    std::function<QStringList(const QString &)> Values;  // a command option's values
    TCliUserInterface *UI = nullptr;
};

using TCommandRun = std::function<TExitStatus(TCommandContext &)>;

// One command: its words ("new alias"), its arguments and options, and what it does.
struct TCommandSpec {
    QString Name;
    QString Arguments;  // the synopsis of its positional arguments
    QString Description;
    int MinArgs = 0;
    int MaxArgs = 0;       // -1: no limit
    bool Reads = false;    // accepts --json
    bool Changes = false;  // accepts --check
    QList<QCommandLineOption> Options;
    TCommandRun Run;
};

// Every command, in the order --help lists them.
const QList<TCommandSpec> &Commands();
// The command named by the first positional words (one or two), or null.
const TCommandSpec *FindCommand(const QStringList &words, int *wordCount);

// The path of a node as the trees show it ("Databases/DEMO"): its path without the root's
// leading slashes.
QString DisplayPath(TExploreObject *node);
// The node at path (with or without leading "/"), found by the path scanner from the root;
// EZaVError naming the path when there is none.
TExploreObject *ResolvePath(const QString &path);
// The configuration mode's name: "virtual", "persistent" or "session".
QString ModeName(TConfigMode mode);
// The view mask of a list of mode names ("persistent", "virtual,session", "all"); nullopt
// for an unknown name.
std::optional<TConfigModes> ParseModes(const QStringList &names);
