#pragma once

// Configuration files: opening another file as the configuration in use, merging one into it
// after a backup copy of the file in use, and saving it under another name. Each is a
// registered action offered on every node and enabled while that node has no pending edits.
// After such a change the display is rebuilt from the root.

#include "framework/actions.h"
#include "framework/userinterface.h"

#include <QString>

#include <functional>

class TAdminContext;
class TZaVContext;

// Help contexts of the configuration-file commands and their messages.
namespace CfgFileHelp {
constexpr THelpContext UnableToClose{4005};
constexpr THelpContext InvalidFile{4006};
constexpr THelpContext OthersRunning{4007};
constexpr THelpContext CannotApply{4008};
constexpr THelpContext MergeUndo{4009};
constexpr THelpContext MergeFailed{4010};
constexpr THelpContext MergeDone{4011};
constexpr THelpContext OpenDialog{4020};
constexpr THelpContext MergeDialog{4021};
constexpr THelpContext SaveAsDialog{4022};
constexpr THelpContext OpenAction{4023};
constexpr THelpContext MergeAction{4024};
constexpr THelpContext SaveAsAction{4025};
}  // namespace CfgFileHelp

// The engine's configuration file in use (the context's session's); empty while the built-in defaults are
// in use.
QString ActiveConfigFile(const TAdminContext &context);

// The registered default configuration file (CONFIGFILE01 in the engine key); empty when the
// key or the value is missing.
QString ReadDefaultConfigFile();
// Stores path as the registered default; a key that cannot be opened is passed over silently.
void WriteDefaultConfigFile(const QString &path);
// Why no configuration file is in use, for a user: the registered file that does not exist, is
// no regular file or was refused by the engine (its reason), or the machine hive that registers
// none, and the command that makes one (myrcfg init).
QString MissingConfigFileAdvice();
// What keeps path from being a configuration file, in words that follow its name ("does not
// exist", "is a named pipe (FIFO), not a file"); empty for a regular file (links followed).
QString ConfigFileKindFault(const QString &path);

// Saves the configuration in use into its file. With the built-in defaults in use there is no
// file to save into and nothing is done. A failing save raises the engine error.
void SaveConfigInUse(const TAdminContext &context);

// Asks the engine to open file and make it the configuration in use. Returns 0, the open
// step's result (*opened false; *detail: the engine's reason, naming file and line) or the
// activation's result (0x2510 while other engine applications run).
quint16 ActivateConfigFile(const QString &file, bool *opened = nullptr, QString *detail = nullptr);

// Rebuilds the display of the context's root (TZaVRoot::RebuildDisplay: the bound window holds
// its reactions and clears its selection, then selects the first node of the current tree):
// the hourglass shown, work run (by default the root refreshed).
void RebuildDisplay(const TZaVContext &context, const std::function<void()> &work = {});

// Opens file as the configuration in use after settling pending edits and saving the file in
// use; reports every failure; rebuilds the display. True when the file was not a valid
// configuration file (the file dialog is to be shown again).
bool OpenConfigFile(TAdminContext &context, const QString &file);

// The name the next backup copy made before a merge gets: the extension replaced by "bak", or
// ".bak" appended to a name without one; when an earlier backup holds that name, numbered
// ("MYR.1.bak", "MYR.2.bak", ...), so that no merge replaces the backup of an earlier one.
QString BackupFileName(const QString &file);
// The name Save As stores under: unchanged when its extension is ".CFG" in any letter case,
// otherwise with "." and "CFG" appended.
QString WithCfgExtension(const QString &file);

// The open-file request of Open and Merge: the directory of the file in use, the
// configuration file filter, the file must exist.
TFileRequest ConfigFileRequest(const TAdminContext &context, THelpContext helpContext);

class TRAOpenConfigFile : public TERegisteredAction {
public:
    TRAOpenConfigFile();
    void Execute(TExploreObject *object) override;
};

class TRAMergeConfigFile : public TERegisteredAction {
public:
    TRAMergeConfigFile();
    void Execute(TExploreObject *object) override;
};

class TRASaveAsConfigFile : public TERegisteredAction {
public:
    TRASaveAsConfigFile();
    void Execute(TExploreObject *object) override;
};

// Registers Open, Merge and Save As Configuration and Options, in that order (the registry
// owns them).
void RegisterConfigFileActions();
