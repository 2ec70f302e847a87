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

class TAdminContext;
class TZaVContext;
class TExploreObject;

// The program's exit statuses, as configuration-management tools read them.
enum class TExitStatus : int {
    Ok = 0,            // done, or nothing to change
    ChangeNeeded = 1,  // --check: the command would change the configuration
    Error = 2,         // refused, failed or misused; nothing was saved
    Conflict = 3,      // another program saved the file meanwhile; nothing was saved
};

// One setting a change command changed (or, with --check, would change).
struct TSettingChange {
    QString Name;
    QString Before;
    QString After;
};

// What a change command did (or, with --check, would do), for --json: the objects created,
// changed, renamed and deleted, by path, and the other changes in words.
struct TChangeReport {
    QStringList Created;
    QList<QPair<QString, QList<TSettingChange>>> Updated;
    QList<QPair<QString, QString>> Renamed;  // from, to
    QStringList Deleted;
    QStringList Other;  // files and options, in the words of the text output
    bool Changed() const;
    QJsonObject Json(bool check) const;
};

// What the command line asked for, beyond the command's own words.
struct TCommandContext {
    QStringList Args;  // the command's positional arguments (after its name)
    bool Json = false;
    bool Check = false;
    bool Quiet = false;    // -q: change commands say nothing on success
    TChangeReport Report;  // what a change command did, as it goes
    // While set, the report's lines wait in Said until they are checked against the file.
    bool HoldSaid = false;
    QStringList Said;
    std::function<bool(const QString &)> IsSet;          // a command option given?
    std::function<QStringList(const QString &)> Values;  // a command option's values
    TCliUserInterface *UI = nullptr;
    TAdminContext *Admin = nullptr;  // while the engine runs: the trees' context
};

using TCommandRun = std::function<TExitStatus(TCommandContext &)>;

// One command: its words ("new alias"), its arguments and options, and what it does.
struct TCommandEntry {
    QString Name;
    QString Arguments;  // the synopsis of its positional arguments
    QString Description;
    int MinArgs = 0;
    int MaxArgs = 0;       // -1: no limit
    bool Reads = false;    // writes a document of its own with --json
    bool Changes = false;  // accepts --check; with --json writes its TChangeReport
    QList<QCommandLineOption> Options{};
    TCommandRun Run;
    bool NeedsEngine = true;  // false: runs without starting the engine (diff)
};

// Every command, in the order --help lists them.
const QList<TCommandEntry> &Commands();
// The command named by the first positional words (one or two), or null.
const TCommandEntry *FindCommand(const QStringList &words, int *wordCount);

// When the registered configuration file is one this user may not write (the machine's, for a
// user without one of their own): what to do so that changes can be saved; empty otherwise.
QString UnwritableConfigFileAdvice();

// The path of a node as the trees show it ("Databases/DEMO"): its path without the root's
// leading slashes.
QString DisplayPath(TExploreObject *node);
// The node at path (with or without leading "/"), found by the path scanner from the root;
// EZaVError naming the path when there is none.
TExploreObject *ResolvePath(const TZaVContext &trees, const QString &path);
// The configuration mode's name: "virtual", "persistent" or "session".
QString ModeName(TConfigMode mode);
// The view mask of a list of mode names ("persistent", "virtual,session", "all"); nullopt
// for an unknown name.
std::optional<TConfigModes> ParseModes(const QStringList &names);
