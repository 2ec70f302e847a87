/*
 * Handles the configuration file itself: the file the engine has active, the registry value that
 * names the default, opening, merging and saving under a new name, and the diagnosis of files the
 * engine refuses. Each of the three actions first settles pending edits through
 * ReleaseConfiguration and saves the file in use. It then works with the engine through hDBICfg
 * handles and finishes by rebuilding the explorer tree so it shows the engine's new state. Merge
 * will not start without a backup copy made by BackupConfigFile, whose name BackupFileName picks.
 */
#include "config/cfgfiles.h"

#include "config/enginekey.h"
#include "databases/admincontext.h"
#include "config/releaseconfig.h"
#include "config/saveoptions.h"

#include "framework/explorelist.h"
#include "framework/zavroot.h"
#include "platform/atomicfile.h"
#include "platform/fileio.h"
#include "shell/dbengineerror.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"
#include "shell/session.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Given to the file chooser as its filter: the description and the pattern, separated by a bar.
const QString kFilter = QStringLiteral("Configuration files (*.CFG)|*.CFG");
const QString kExtension = QStringLiteral("CFG");
// The name of the value under the engine key that holds the default configuration file's path.
const char kDefaultValue[] = "CONFIGFILE01";
const QString kInvalidFile = QStringLiteral("Invalid configuration file.");

// An error box with OK and Help; returns the button that was pressed.
TMsgButton ShowError(TUserInterface &ui, const QString &text, THelpContext helpContext)
{
    return ShowMessage(ui, QStringLiteral("Error"), text, TMsgButton::Ok | TMsgButton::Help,
                       TMsgIcon::Error, helpContext);
}

void ShowUnableToClose(TUserInterface &ui)
{
    ShowError(ui, QStringLiteral("Unable to close current configuration.  Operation canceled."),
              CfgFileHelp::UnableToClose);
}

// The message of a file the engine refused, with its reason (which names file and line) below.
void ShowInvalidFile(TUserInterface &ui, const QString &detail)
{
    // An empty detail leaves the bare message; otherwise a blank line separates the message from
    // the engine's reason.
    ShowError(ui, detail.isEmpty() ? kInvalidFile : kInvalidFile + QStringLiteral("\n\n") + detail,
              CfgFileHelp::InvalidFile);
}

// Opens the file as an engine configuration handle in *cfg after converting the path with
// ToEngine. Returns the engine's result code; on failure it fills *detail with the engine's
// message, when detail is given.
quint16 OpenCfg(const QString &file, hDBICfg *cfg, QString *detail)
{
    const std::string name = myr::ToEngine(file);
    const DBIResult result = myr::dbi::DbiOpenCfgFile(name.c_str(), 0, cfg);
    if (result != DBIERR_NONE && detail)
        *detail = EDBEngineError::FromEngine(result).Message();
    return result;
}

// Copies the file in use, byte for byte, to a backup name nothing holds yet (BackupFileName):
// the backup of an earlier merge is never replaced, and nothing is written through a link or
// into a folder planted under the name. *backup is the name made or refused.
bool BackupConfigFile(const QString &file, QString *backup, QString *error)
{
    const std::string path = file.toStdString();
    bool missing = false;
    std::string reason;
    // missing tells a file that does not exist apart from one that exists but cannot be read.
    const auto bytes = myr::ReadWholeFile(path, nullptr, &missing, &reason);
    *backup = BackupFileName(file);
    if (!bytes) {
        if (missing)
            return true;  // nothing on disk yet that a merge could spoil
        *error = QStringLiteral("%1: %2").arg(file, QString::fromStdString(reason));
        return false;
    }
    struct stat st {};
    // Keeps the original's read and write bits for owner, group and others; when stat fails, the
    // backup is readable and writable by its owner only.
    const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0600;
    // CreateNewFile refuses a name that already exists and reports it as taken. Each retry asks
    // BackupFileName again, which skips the regular files written meanwhile: when .bak has just
    // appeared, the next try is .1.bak. There are at most eight tries.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool taken = false;
        if (myr::CreateNewFile(backup->toStdString(), *bytes, mode, &taken, &reason))
            return true;
        const QString next = BackupFileName(file);
        // Stops on a failure other than a taken name, or when BackupFileName returns the same name
        // again, which happens when a link or folder holds that name.
        if (!taken || next == *backup)
            break;
        *backup = next;  // another merge took the name meanwhile
    }
    // lstat rather than stat, so a symbolic link is reported as the link itself and not as its
    // target.
    struct stat held {};
    if (lstat(backup->toStdString().c_str(), &held) == 0 && !S_ISREG(held.st_mode))
        reason = backup->toStdString() + " " +
                 (S_ISLNK(held.st_mode) ? std::string("is a symbolic link")
                                        : myr::NotRegularReason(held.st_mode).substr(3)) +
                 "; a backup is never written through it or in its place";
    *error = QString::fromStdString(reason);
    return false;
}

}  // namespace

QString ActiveConfigFile(const TAdminContext &context)
{
    return context.EngineSession().ActiveConfigFile();
}

QString ReadDefaultConfigFile()
{
    // Write access is tried first, then read-only. With neither, or with the value absent, the
    // result is an empty string.
    auto key = OpenEngineKey(myr::RegAccess::Write);
    if (!key)
        key = OpenEngineKey(myr::RegAccess::Read);
    if (!key)
        return {};
    return QString::fromStdString(key->ReadString(kDefaultValue).value_or(std::string()));
}

void WriteDefaultConfigFile(const QString &path)
{
    // Does nothing when the key cannot be opened for writing.
    if (auto key = OpenEngineKey(myr::RegAccess::Write))
        key->WriteString(kDefaultValue, path.toStdString());
}

// Explains why the registered default was not taken, checking in order: nothing registered, the
// file absent, the wrong kind of file, and finally the engine's own refusal.
QString MissingConfigFileAdvice()
{
    const QString hive = QString::fromStdString(myr::HiveFilePath(myr::Hive::LocalMachine));
    const QString registered = ReadDefaultConfigFile();
    if (registered.isEmpty())
        return QStringLiteral("No configuration file is registered in the machine hive %1; "
                              "\"myrcfg init\" writes a default configuration and registers it.")
            .arg(hive);
    // A dangling symbolic link fails exists() but passes isSymLink(), so it falls through and
    // ConfigFileKindFault names the link's target.
    if (!QFileInfo::exists(registered) && !QFileInfo(registered).isSymLink())
        return QStringLiteral("The configuration file %1 (registered in %2) does not exist; "
                              "\"myrcfg init %1\" writes a default configuration there.")
            .arg(registered, hive);
    QString why = ConfigFileKindFault(registered);
    if (why.isEmpty()) {
        // A regular file: the engine's own reason (file and line) for not taking it.
        try {
            // A refusal arrives as EDatabaseError; its message follows "was refused: ".
            TSession::CheckConfigFile(registered);
        } catch (const EDatabaseError &refused) {
            why = QStringLiteral("was refused: ") + refused.Message();
        }
    }
    // Reached when the file is regular and the engine's check raised nothing.
    if (why.isEmpty())
        return QStringLiteral("The configuration file %1 (registered in %2) was not taken.")
            .arg(registered, hive);
    return QStringLiteral("The configuration file %1 (registered in %2) %3.")
        .arg(registered, hive, why);
}

// Empty for a regular file. Otherwise it is a phrase that completes a sentence starting with the
// file's name, the way MissingConfigFileAdvice uses it.
QString ConfigFileKindFault(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (stat(name.constData(), &st) != 0) {
        // errno is saved before lstat can overwrite it.
        const int error = errno;
        struct stat link {};
        // stat follows links, so ENOENT together with a successful lstat means the link exists but
        // its target does not.
        if (error == ENOENT && lstat(name.constData(), &link) == 0)
            return QStringLiteral("is a link to %1, which does not exist")
                .arg(QFileInfo(path).symLinkTarget());
        // ENOTDIR means some component of the path is not a folder; that case is reported as
        // missing too.
        if (error == ENOENT || error == ENOTDIR)
            return QStringLiteral("does not exist");
        return QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(strerror(error)));
    }
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("is a folder, not a file");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("is a named pipe (FIFO), not a file");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("is a device, not a file");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("is a socket, not a file");
    return QStringLiteral("is not a regular file");
}

void SaveConfigInUse(const TAdminContext &context)
{
    // With no file active there is nothing to save.
    if (!ActiveConfigFile(context).isEmpty())
        context.EngineSession().SaveConfigFile();
}

// Returns the open's code when the open fails (with *opened false), otherwise the activation's
// code. *opened thus tells an unreadable file apart from one the engine would not activate.
quint16 ActivateConfigFile(const QString &file, bool *opened, QString *detail)
{
    hDBICfg cfg = nullptr;
    const quint16 result = OpenCfg(file, &cfg, detail);
    if (opened)
        *opened = result == DBIERR_NONE;
    if (result != DBIERR_NONE)
        return result;
    // The engine takes the handle over when it becomes active; a refused one is ours to free.
    const DBIResult activated =
        myr::dbi::DbiSetProp(nullptr, sysCFGACTIVE, reinterpret_cast<uintptr_t>(cfg));
    if (activated != DBIERR_NONE)
        myr::dbi::DbiCloseCfgFile(&cfg);
    return activated;
}

// Runs work, or a full root refresh when no work is given, inside the root's RebuildDisplay under
// a wait cursor. With no root, work is not run at all.
void RebuildDisplay(const TZaVContext &context, const std::function<void()> &work)
{
    TZaVRoot *root = context.Root();
    if (!root)
        return;
    const auto rebuild = [&] {
        TWaitCursor wait(context.UI());
        if (work)
            work();
        else
            root->Refresh();
    };
    root->RebuildDisplay(rebuild);
}

// Returns true only when the file could not be opened, which sends the caller back to the chooser.
// A lock, a refused activation or success all return false, and every path that gets past the
// release rebuilds the display.
bool OpenConfigFile(TAdminContext &context, const QString &file)
{
    // A true result means pending edits could not be settled, so the open stops before anything is
    // saved.
    if (ReleaseConfiguration(context, false, QString())) {
        ShowUnableToClose(context.UI());
        return false;
    }
    bool opened = false;
    QString detail;
    quint16 result = 0;
    {
        // The wait cursor covers only the save and the activation, and ends before any message box
        // appears.
        TWaitCursor wait(context.UI());
        // Saved first, so that changes already applied to the current file are on disk before
        // another file becomes active.
        SaveConfigInUse(context);
        result = ActivateConfigFile(file, &opened, &detail);
    }
    if (!opened) {
        ShowInvalidFile(context.UI(), detail);
    } else if (result == DBIERR_ACTIVECFGLOCKED) {
        ShowError(
            context.UI(),
            QStringLiteral(
                "Unable to open configuration file until all other MYR applications are closed."),
            CfgFileHelp::OthersRunning);
    } else if (result != DBIERR_NONE) {
        ShowError(context.UI(), QStringLiteral("Unable to apply new configuration to system."),
                  CfgFileHelp::CannotApply);
    } else if (TZaVRoot *root = context.Root()) {
        root->ShowConfigFile(file);
    }
    RebuildDisplay(context);
    return !opened;
}

// Removes the last extension from the file name only, never from a folder name, then tries
// base.bak, base.1.bak and so on up to base.999.bak. Example: cfg/MYR.CFG gives cfg/MYR.bak, or
// cfg/MYR.1.bak when MYR.bak is already a regular file.
QString BackupFileName(const QString &file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = file.left(file.size() - name.size()) + (dot < 0 ? name : name.left(dot));
    // Earlier backups (regular files) are kept: the first name nothing holds, or the first
    // held by something else, which the backup then refuses.
    constexpr int kMaxBackups = 1000;
    for (int n = 0; n < kMaxBackups; ++n) {
        const QString candidate =
            base + (n ? QStringLiteral(".%1.bak").arg(n) : QStringLiteral(".bak"));
        struct stat st {};
        // lstat does not follow links, so a link or folder under a name ends the search there, and
        // BackupConfigFile then refuses that name.
        if (lstat(QFile::encodeName(candidate).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return candidate;
    }
    // When all thousand names are regular files, base.1000.bak is returned without a check.
    return base + QStringLiteral(".%1.bak").arg(kMaxBackups);
}

QString WithCfgExtension(const QString &file)
{
    // The comparison ignores case: name.cfg stays as it is, while name.txt becomes name.txt.CFG.
    if (QFileInfo(file).suffix().compare(kExtension, Qt::CaseInsensitive) == 0)
        return file;
    return file + u'.' + kExtension;
}

TFileRequest ConfigFileRequest(const TAdminContext &context, THelpContext helpContext)
{
    TFileRequest request;
    request.InitialDir = QFileInfo(ActiveConfigFile(context)).absolutePath();
    request.Filter = kFilter;
    request.DefaultExt = kExtension;
    request.HideReadOnly = true;
    request.ShowHelp = true;
    // Open and Merge need an existing file; Save As overrides these fields.
    request.FileMustExist = true;
    request.HelpContext = helpContext;
    return request;
}

TRAOpenConfigFile::TRAOpenConfigFile()
    : TERegisteredAction(nullptr, QStringLiteral("O&pen Configuration..."), QString())
{
    SetHelpContext(CfgFileHelp::OpenAction);
}

// The chooser comes back only after a file that could not be opened; a cancel or any other outcome
// of OpenConfigFile ends the loop.
void TRAOpenConfigFile::Execute(TExploreObject *object)
{
    TAdminContext &context = TAdminContext::Of(*object);
    const TFileRequest request = ConfigFileRequest(context, CfgFileHelp::OpenDialog);
    for (;;) {
        const std::optional<QString> file = context.UI().OpenFileName(request);
        if (!file || !OpenConfigFile(context, *file))
            return;
    }
}

TRAMergeConfigFile::TRAMergeConfigFile()
    : TERegisteredAction(nullptr, QStringLiteral("Mer&ge Configuration..."), QString())
{
    SetHelpContext(CfgFileHelp::MergeAction);
}

// Loops only when the chosen file cannot be opened. A cancel, a declined confirmation, a failed
// release or backup, or a finished merge (failed or not) ends it.
void TRAMergeConfigFile::Execute(TExploreObject *object)
{
    TAdminContext &context = TAdminContext::Of(*object);
    const TFileRequest request = ConfigFileRequest(context, CfgFileHelp::MergeDialog);
    for (;;) {
        const std::optional<QString> file = context.UI().OpenFileName(request);
        if (!file)
            return;
        if (ShowMessage(context.UI(), QStringLiteral("Confirm"),
                        QStringLiteral("Merge cannot be undone.  Continue?"),
                        TMsgButton::Ok | TMsgButton::Cancel | TMsgButton::Help,
                        TMsgIcon::Confirmation, CfgFileHelp::MergeUndo) != TMsgButton::Ok)
            return;
        // Edits are settled after the confirmation, so a cancel there leaves pending edits as they
        // were.
        if (ReleaseConfiguration(context, false, QString())) {
            ShowUnableToClose(context.UI());
            return;
        }
        hDBICfg cfg = nullptr;
        quint16 opened = 0;
        QString detail;
        {
            TWaitCursor wait(context.UI());
            SaveConfigInUse(context);
            // The merge cannot be undone: without its backup copy it does not start.
            const QString inUse = ActiveConfigFile(context);
            QString backup, reason;
            // With no file in use there is nothing to back up, and the merge goes ahead.
            if (!inUse.isEmpty() && !BackupConfigFile(inUse, &backup, &reason)) {
                ShowError(
                    context.UI(),
                    QStringLiteral(
                        "Unable to make the backup copy %1 of the configuration file in use.  "
                        "Merge canceled.\n\n%2")
                        .arg(backup, reason),
                    CfgFileHelp::MergeFailed);
                return;
            }
            opened = OpenCfg(*file, &cfg, &detail);
        }
        if (opened != DBIERR_NONE) {
            ShowInvalidFile(context.UI(), detail);
            RebuildDisplay(context);
            // Back to the chooser; the display is rebuilt first because pending edits were already
            // released.
            continue;
        }
        // The merge source's handle is closed on every exit from this point, including an
        // exception raised by the merge or by a message box.
        const auto closeHandle = qScopeGuard([&cfg] { myr::dbi::DbiCloseCfgFile(&cfg); });
        TSession &session = context.EngineSession();
        {
            // The merge runs with the session in persistent mode for this block only; the block
            // ends before the file in use is saved.
            TConfigModeScope persistent(session, TConfigMode::Persistent);
            if (myr::dbi::DbiMergeCfgFile(session.Handle(), cfg, 0) != DBIERR_NONE)
                ShowError(context.UI(), QStringLiteral("Merge failed."), CfgFileHelp::MergeFailed);
            else
                ShowMessage(context.UI(), QStringLiteral("Information"),
                            QStringLiteral("Merge successful."), TMsgButton::Ok | TMsgButton::Help,
                            TMsgIcon::Information, CfgFileHelp::MergeDone);
        }
        // The file in use is saved after the merge, whether it succeeded or not, so that merged
        // settings reach the disk.
        SaveConfigInUse(context);
        RebuildDisplay(context);
        return;
    }
}

TRASaveAsConfigFile::TRASaveAsConfigFile()
    : TERegisteredAction(nullptr, QStringLiteral("Save As Con&figuration..."), QString())
{
    SetHelpContext(CfgFileHelp::SaveAsAction);
}

void TRASaveAsConfigFile::Execute(TExploreObject *object)
{
    TAdminContext &context = TAdminContext::Of(*object);
    TFileRequest request = ConfigFileRequest(context, CfgFileHelp::SaveAsDialog);
    // Save As accepts a new file in an existing folder and asks before replacing one.
    request.FileMustExist = false;
    request.PathMustExist = true;
    request.OverwritePrompt = true;
    const std::optional<QString> chosen = context.UI().SaveFileName(request);
    if (!chosen || chosen->isEmpty())
        return;
    const QString file = WithCfgExtension(*chosen);
    // The chooser asked about the name as typed; a different file that the appended
    // extension names is not replaced without asking.
    if (file != *chosen && QFileInfo::exists(file) &&
        ShowMessage(context.UI(), QStringLiteral("Confirm"),
                    QStringLiteral("%1 already exists.  Replace it?").arg(file),
                    TMsgButton::Ok | TMsgButton::Cancel, TMsgIcon::Confirmation) != TMsgButton::Ok)
        return;
    // Pending edits are settled before the configuration in use is copied, so that what the
    // user applies reaches the new file too.
    if (ReleaseConfiguration(context, false, QString())) {
        ShowUnableToClose(context.UI());
        return;
    }
    TSession &session = context.EngineSession();
    // The copy becomes the file in use: where the engine would refuse that, nothing is written.
    if (const QString locked = session.ActiveConfigLocked(); !locked.isEmpty()) {
        ShowError(context.UI(),
                  QStringLiteral("Unable to open configuration file until all other MYR "
                                 "applications are closed.\n\n%1 was not written: %2.")
                      .arg(file, locked),
                  CfgFileHelp::OthersRunning);
        return;
    }
    // The engine decides again once the copy is written, under its lock, and undoes the copy
    // when another application started meanwhile.
    try {
        TWaitCursor wait(context.UI());
        SaveConfigInUse(context);
        TConfigModeScope persistent(session, TConfigMode::Persistent);
        const std::string name = myr::ToEngine(file);
        // REPLACE overwrites the chosen file and ACTIVATE makes it the file in use. The catch
        // below handles the EDBEngineError that DbiCheck raises for a failing code.
        DbiCheck(myr::dbi::DbiSaveCfgAs(session.Handle(), name.c_str(),
                                        DBISAVEAS_REPLACE | DBISAVEAS_ACTIVATE));
    } catch (const EDBEngineError &e) {
        // Any engine error other than the lock goes on to the caller unchanged.
        if (e.ErrorCode() != DBIERR_ACTIVECFGLOCKED)
            throw;
        ShowError(context.UI(),
                  QStringLiteral("Unable to open configuration file until all other MYR "
                                 "applications are closed.\n\n%1.")
                      .arg(e.Message()),
                  CfgFileHelp::OthersRunning);
        return;
    }
    // Reached only after the engine has accepted the copy as the active file.
    if (TZaVRoot *root = context.Root())
        root->ShowConfigFile(file);
    RebuildDisplay(context);
}

// Creates one instance of each action, TRASaveOption's Options action among them; nothing here
// keeps or deletes the pointers.
void RegisterConfigFileActions()
{
    new TRAOpenConfigFile;
    new TRAMergeConfigFile;
    new TRASaveAsConfigFile;
    new TRASaveOption;
}
