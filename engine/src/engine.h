// The engine's state for one process: configuration in its three modes, the active file,
// sessions, databases, cursors and the handles the interface gives out.
#pragma once

#include "cfgfile.h"
#include "cfgmerge.h"
#include "cfgtree.h"
#include "errors.h"
#include "livemark.h"
#include "odbcbridge.h"
#include "odbcdata.h"
#include "text.h"

#include "platform/checksum.h"
#include "platform/fileio.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace velko {

// The active file as this process last read or wrote it: its status and a hash of its bytes.
struct FileIdentity {
    bool exists = false;
    uint64_t hash = 0;  // CRC-64
    size_t size = 0;
    myr::FileStamp stamp;
    // Sums along the bytes as read (CRC-64 every 64 KiB), so that a save that keeps most of them
    // finds the sum of what it writes without reading them again.
    std::shared_ptr<const myr::Crc64Index> sums;
    // The same inode, size, modification and change times: the content is taken to be the same.
    bool SameStat(const FileIdentity &o) const { return stamp == o.stamp; }
    bool SameContent(const FileIdentity &o) const
    {
        return exists == o.exists && (!exists || (hash == o.hash && size == o.size));
    }
};

class Session;

// Every object that the interface hands out carries its handle: a number the engine never gives
// out twice in a process, so that a closed handle never names the object that took its memory.
struct Handled {
    uintptr_t handle = 0;
};

struct Database : Handled {
    Session *session = nullptr;
    std::string alias;
    std::string driver;
    std::string path;              // the directory of a STANDARD alias
    std::shared_ptr<DbConn> conn;  // the ODBC connection of an ODBC-bridge alias
};

struct Cursor : Handled {
    std::string kind;
    std::vector<uint16_t> widths;
    std::vector<std::vector<std::string>> rows;
    size_t next = 0;
    uint16_t RecordSize() const;
};

struct CfgFile : Handled {
    std::string path;
    CfgTree tree;
    FileIdentity identity;
};

struct LdList : Handled {
    size_t next = 0;
    std::vector<uintptr_t> issued;  // the language driver handles given out; invalid once closed
};

struct InputCallback {
    uintptr_t clientData = 0;
    uint16_t bufLen = 0;
    void *buf = nullptr;
    pfDBICallBack fn = nullptr;
};

class Session : public Handled {
public:
    CfgTree tree;  // session mode
    uint16_t modes = DBICFG_SET_ALL;
    pfDBINotify notify = nullptr;
    void *notifyData = nullptr;
    InputCallback inputRequest;
    InputCallback lockWait;
    std::optional<int16_t> rememberedAnswer;  // "Don't Prompt Again"
    uint16_t refreshFlag = 0;
    std::set<Database *> databases;
};

enum class HandleKind { Session, Cursor, Database, CfgFile, LdList, Ld, Statement };

// The handle of an object as the interface hands it out.
template<class H>
H HandleOf(const Handled &object)
{
    return reinterpret_cast<H>(object.handle);
}

// The engine lock: one lock over the configuration, the sessions and the handle tables, taken
// by every entry point (api.cpp) for as long as it reads or changes them, and let go across
// every call into a driver, which may wait on the network (Unlocked). Recursive: a notification
// the engine sends under it may call back in.
class EngineCall {
public:
    explicit EngineCall(std::recursive_mutex &mutex);
    // Lets go of the lock, then closes what CloseAfterUnlock was given.
    ~EngineCall();
    EngineCall(const EngineCall &) = delete;
    EngineCall &operator=(const EngineCall &) = delete;
};

// Runs fn without the engine lock the calling entry point holds, and takes it again afterwards;
// whatever the engine read before may have changed meanwhile. Inside a call made from a
// notification (the lock held more than once) fn runs with the lock held.
void RunUnlocked(const std::function<void()> &fn);
// Closes a connection once the entry point has let go of the engine lock (closing one calls
// into its driver); at once when no entry point runs on this thread.
void CloseAfterUnlock(std::shared_ptr<DbConn> connection);

class Engine {
public:
    static Engine &Instance();
    // True once the engine object has been destroyed (process exit, library unloaded).
    static bool Gone();
    ~Engine();
    std::recursive_mutex &Mutex() { return m_mutex; }

    DBIResult Init(uint16_t version, const DBIEnv *env);
    DBIResult Exit();
    bool Initialized() const { return m_initCount > 0; }
    void RequireInit() const;

    // Handles.
    template<class T>
    T *Get(const void *handle, HandleKind kind, const char *what) const;
    Session &SessionOf(hDBISes handle);  // NULL = current session
    Session &CurrentSession();
    void SetCurrentSession(Session &s);
    Session &StartSession();
    void CloseSession(Session &s);

    // Properties.
    void GetProp(const void *obj, uint32_t prop, void *value, uint16_t maxLen, uint16_t *len);
    void SetProp(const void *obj, uint32_t prop, uintptr_t value);

    // Configuration files.
    CfgFile &OpenCfgFile(const std::string &path);
    void CloseCfgFile(CfgFile &f);
    void MergeCfgFile(Session &s, const CfgFile &f);
    // activate: the file written becomes the active one (DBISAVEAS_ACTIVATE).
    void SaveCfgAs(Session &s, const std::string &path, bool overwrite, bool activate = false);
    // Makes an opened file the active configuration and closes its handle;
    // DBIERR_ACTIVECFGLOCKED (the handle stays open) while another live process runs.
    void ActivateCfgFile(CfgFile &file);
    void SaveActive(Session &s);
    // Re-reads the active file when it changed on disk; unsaved persistent changes are kept
    // (re-based onto the file read, winning where both changed an object) or discarded. True
    // when the configuration in memory changed; with Check nothing is read into memory and
    // true tells that the file's content differs from the one last read or written.
    enum class ReloadMode { Keep, Discard, Check };
    bool Reload(Session &s, ReloadMode mode);

    // Sections.
    std::vector<CfgEntry> ReadSection(Session &s, const std::string &path);
    // With add, a name the section lacks is added at its end instead of ignored.
    uint32_t MergeSection(Session &s, const std::string &path, const char *lines, bool add = false);
    std::vector<std::string> Children(Session &s, const std::string &path);
    std::string ParamDescription(Session &s, const std::string &path, const std::string &name);
    Cursor &OpenCfgInfo(Session &s, const CfgFile *file, const std::string &path);

    // Aliases.
    // Every alias of the session's mode set, one "NAME\tDRIVER\n" line each in name order: its
    // length, and the list written into buf, which has room for length bytes.
    size_t AliasListLength(Session &s);
    void WriteAliasList(Session &s, char *buf, size_t length);
    std::optional<std::pair<const CfgNode *, int>> FindAliasStrict(Session &s,
                                                                   const std::string &name);
    std::vector<CfgEntry> AliasParams(Session &s, const std::string &name);
    std::string AliasDriver(Session &s, const std::string &name);
    void AddAlias(Session &s, const std::string &name, const std::string &driver,
                  const char *params);
    void DeleteAlias(Session &s, const std::string &name);
    void ModifyAlias(Session &s, const std::string &name, const char *params);

    // Drivers.
    std::vector<std::string> DriverNames(Session &s);
    Cursor &OpenDriverList(Session &s);
    std::vector<CfgEntry> DriverParams(Session &s, const std::string &driver);
    void AddDriver(Session &s, const std::string &name, const char *params);
    void DeleteDriver(Session &s, const std::string &name);
    void ModifyDriver(Session &s, const std::string &name, const char *params);

    // Databases.
    Database &OpenDatabase(Session &s, const std::string &alias, const char *params);
    void CloseDatabase(Database &db);

    // Statements on open databases: looked up under the engine lock, used outside it (the
    // statement and its connection guard themselves).
    std::shared_ptr<Statement> NewStatement(Database &db);
    std::shared_ptr<Statement> StatementOf(const void *handle) const;
    // Unregisters the statement; the caller releases it outside the engine lock.
    std::shared_ptr<Statement> TakeStatement(const void *handle);

    // Cursors and language driver lists.
    Cursor &AddCursor(Cursor c) { return NewCursor(std::move(c)); }
    void CloseCursor(Cursor &c);
    LdList &OpenLdList();
    void CloseLdList(LdList &l);
    // The next language driver of the list as a handle valid until the list closes; 0 after the last.
    uintptr_t NextLd(LdList &l);

    const std::string &ActiveFile() const { return m_activeFile; }
    // Why the start-up file was refused (empty when it was not): DbiInitFn leaves it on the
    // error stack although it succeeds.
    const std::vector<ErrorEntry> &StartupErrors() const { return m_startupErrors; }

private:
    Engine() = default;
    void Reset();
    // A session by its handle, or null when it was closed (or the engine reset) since.
    Session *LiveSession(uintptr_t handle, uint64_t generation);
    void Register(Handled &object, HandleKind kind) { object.handle = Register(&object, kind); }
    uintptr_t Register(const void *object, HandleKind kind);
    void Unregister(uintptr_t handle) { m_handles.erase(handle); }
    Cursor &NewCursor(Cursor c);

    const CfgTree *TreeOf(Session &s, int mode);
    CfgTree *WritableTree(Session &s, int mode);
    uint16_t NameReadSet(const Session &s) const;
    std::optional<std::pair<const CfgNode *, int>>
    FindNode(Session &s, const std::vector<std::string> &parts, uint16_t set);
    int AddTarget(const Session &s) const;
    CfgNode &ModifyTarget(Session &s, const std::vector<std::string> &objectPath,
                          const std::string &what, DBIResult notFound, int *modeOut);
    void Touched(int mode, const std::vector<std::string> &parts);
    // Removes the object at parts from the first stored mode (session, then persistent) of the
    // session's set that holds it; false when none does.
    bool RemoveStored(Session &s, const std::vector<std::string> &parts);
    // Merge-writes NAME=VALUE lines into the sections of one alias, driver or system section:
    // sectionOf names the section (relative to the object) that already holds a setting, or
    // nothing to ignore it; with addMissing the section takes a setting it does not hold yet.
    // All values are checked before anything is written.
    uint32_t
    MergeInto(Session &s, const std::vector<std::string> &object, const std::string &what,
              DBIResult notFound, const char *lines,
              const std::function<std::optional<std::vector<std::string>>(const std::string &)>
                  &sectionOf,
              bool addMissing = false);
    void NotifyAlias(Session &s, uint16_t event, const std::string &name);

    // What the virtual tree is made from: AUTO ODBC, the ODBC template, whether the driver
    // manager loads, and the status of its files. A reload that finds them all as they were
    // keeps the tree rather than reading every data source again.
    struct VirtualInputs {
        bool autoOdbc = false;
        std::vector<CfgEntry> dbOpen;
        bool managerLoaded = false;
        std::vector<std::pair<std::string, myr::FileStamp>> files;
        bool operator==(const VirtualInputs &other) const;
    };
    VirtualInputs CurrentVirtualInputs(Session &s);
    void BuildVirtual(Session &s);
    bool AutoOdbc(Session &s);
    std::vector<CfgEntry> TemplateDbOpen(Session &s, const std::string &dll32);

    void LoadInitialConfig(const DBIEnv *env);

    // How a save settles objects that both this process and another application changed.
    enum class ConflictRule { Ask, Mine };
    enum class ConflictAnswer { Overwrite, KeepTheirs, Cancel };
    // Asks the session's input request callback about what both changed: names (short, for
    // szMsg) and details (a line each, with both values, for a buffer larger than the record);
    // Cancel without a callback or an answer.
    ConflictAnswer AskMerge(Session &s, const std::vector<std::string> &names,
                            const std::string &details);
    // An object both this process and another application changed, and how.
    struct BothChanged {
        enum class Kind {
            Settings,      // both hold it: the settings both changed are the conflict
            Renamed,       // the other application renamed it (to renamed's path)
            DeletedThere,  // the other application deleted it
            DeletedHere,   // this process deleted it, the other application changed it
        };
        const CfgMergeItem *item;
        Kind kind;
        const CfgMergeItem *renamed;
        std::vector<CfgSettingConflict> settings;
    };
    // How an object both changed is settled; taken: the objects only theirs changed.
    static BothChanged SettleBoth(const CfgMergeItem &item, const std::vector<CfgMergeItem> &taken);
    static void DescribeConflict(const BothChanged &b, std::vector<std::string> *names,
                                 std::string *details);
    // Under the file's lock: when the file on disk is no longer the one last read or written,
    // re-bases the persistent configuration onto it (MergeForeign). *missing: the file is gone.
    void RebaseOnDisk(Session &s, const std::string &file, ConflictRule rule, bool *missing);
    // Takes the other application's file (bytes and identity) as the new base: its changes to
    // objects this process did not change come into memory, this process's changes stay on top.
    // Objects both changed go by rule (or the answer); Cancel fails with DBIERR_CFGCHANGED.
    void MergeForeign(Session &s, std::string theirs, const FileIdentity &theirsId,
                      ConflictRule rule);
    // Writes the persistent configuration into file unless its bytes are those on disk already.
    void WriteActive(const std::string &file, bool missing);
    // After a failed save: the persistent configuration is the base again, the file as this
    // process last read or wrote it (or as the failed save found it on disk).
    void RollBack() noexcept;
    // The base that saves splice into: the bytes of the active file as this process last read
    // it, or wrote it whole; empty when it did not exist.
    std::string_view BaseText() const;
    // The bytes of the active file as this process last read or wrote it: the base, or the
    // base with the objects of the last spliced save (put together only when asked for).
    std::string_view DiskText();
    // Makes bytes just read from the active file the base and the persistent configuration.
    void AdoptRead(CfgTree tree, const FileIdentity &id);

    std::recursive_mutex m_mutex;
    int m_initCount = 0;
    uint64_t m_generation = 0;  // counts resets (DbiExit of the last user)

    // Saves write only what changed: the bytes of the active file as last read or written (the
    // tree's own source, or m_savedText after a save or a merge), when they are laid out as the
    // writer lays out UTF-8 files (m_baseWritten), and the objects changed since (m_changes).
    // m_baseSums are the sums along that base.
    void MarkChanged(const std::vector<std::string> &object);
    void ResetChunks();
    // After m_persistent and m_base were replaced by what was read from a file.
    void PersistentReplaced();
    CfgChanges m_changes;
    std::string m_savedText;
    std::shared_ptr<const myr::Crc64Index> m_baseSums;
    enum class SaveBase { None, Source, Saved } m_saveBase = SaveBase::None;
    bool m_baseWritten = false;
    // The last spliced save (its runs refer to the base), while it is what is on disk, and its
    // bytes in one piece once DiskText needed them.
    std::optional<CfgSplice> m_lastSplice;
    std::string m_diskText;

    // The length of the alias list as DbiGetAliasList gives it, for one session, mode set and
    // version of the configuration (m_version counts every change of any tree). The list itself
    // is written straight into the caller's buffer: a list of many aliases is never held twice.
    struct AliasListCache {
        const Session *session = nullptr;
        uint16_t modes = 0;
        uint64_t version = 0;
        bool valid = false;
        size_t length = 0;
    };
    // Calls take(name, driver) for every alias of the session's mode set, in name order.
    template<class Take>
    void EachAlias(Session &s, Take &&take);
    AliasListCache m_aliasList;
    uint64_t m_version = 0;
    // Times the persistent configuration took in another program's file (sesCFGTAKEN).
    uint32_t m_takenFromDisk = 0;

    CfgTree m_persistent;
    std::string m_activeFile;
    FileIdentity m_base;  // the active file as this process last read or wrote it
    bool m_dirty = false;
    std::vector<ErrorEntry> m_startupErrors;

    CfgTree m_virtual;
    bool m_virtualValid = false;
    VirtualInputs m_virtualInputs;  // what m_virtual was made from

    std::vector<std::unique_ptr<Session>> m_sessions;  // [0] is the default session
    std::vector<std::unique_ptr<Database>> m_databases;
    std::vector<std::unique_ptr<Cursor>> m_cursors;
    std::vector<std::shared_ptr<Statement>> m_statements;
    std::vector<std::unique_ptr<CfgFile>> m_cfgFiles;
    std::vector<std::unique_ptr<LdList>> m_ldLists;
    struct HandleEntry {
        HandleKind kind;
        void *object;
    };
    // The live handles, whatever their kind. Handles are numbered, never addresses: a caller's
    // bits are looked up here and nothing else of them is trusted.
    std::unordered_map<uintptr_t, HandleEntry> m_handles;
    uintptr_t m_lastHandle = 0;  // never reset, so no handle is given out twice in a process

    OdbcBridge m_odbc;
    LiveMark m_live;
};

template<class T>
T *Engine::Get(const void *handle, HandleKind kind, const char *what) const
{
    if (!handle)
        Fail(DBIERR_INVALIDHNDL, std::string("No ") + what + " handle was given (NULL)");
    auto it = m_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_handles.end() || it->second.kind != kind)
        Fail(DBIERR_INVALIDHNDL,
             std::string("The ") + what + " handle is not valid (closed or of another kind)");
    return static_cast<T *>(it->second.object);
}

// Holds the advisory lock of a file (myr::FileLock) while it is read and replaced; whatever path
// reaches the file, its writers meet on the same lock. While another process holds it, the
// wait is told to the session's lock wait callback (cbLOCKWAIT), which may give it up.
class FileLock {
public:
    // waiting: the session whose lock wait callback is told (none: the wait is told nobody).
    explicit FileLock(const std::string &path, Session *waiting = nullptr);

private:
    myr::FileLock m_lock;
};

// Replaces path atomically: a temporary file beside it, fsync, rename, fsync of the directory.
// The old file stays intact when anything fails (DBIERR_WRITEERR), also when the name no longer
// holds *expected, the file the caller read (myr::ReplaceFileAtomic). The content may be given
// as runs written one after the other; *written (may be NULL) is the new file's stamp.
void WriteFileAtomic(const std::string &path, const std::string &bytes,
                     const myr::FileStamp *expected = nullptr);
void WriteFileAtomic(const std::string &path, std::span<const std::string_view> runs,
                     myr::FileStamp *written, const myr::FileStamp *expected = nullptr);

// The one name of a file about to be saved (myr::ResolveFile); DBIERR_WRITEERR when a link on
// the way may have been placed by another user (myr::LinkProblem).
std::string ResolveForSave(const std::string &path);

// The bytes of a save in the form that "SaveConfig" asks for (DBIERR_LEGACYFORM otherwise).
std::string SerializeForSave(const CfgTree &tree, const std::string &path);
bool SaveFormIsLegacy();
// The name rules of aliases and drivers, and the limits and closed lists of settings.
void CheckName(const std::string &name, const char *what);
void CheckSetting(const std::string &name, const std::string &value);

inline bool HasMode(uint16_t set, int mode)
{
    return (set & DBICFG_SET(mode)) != 0;
}
std::vector<std::string> ParsePathOrFail(const std::string &path);
// NAME=VALUE lines of a caller's text; lines without "=" are left out.
std::vector<NameValue> ParseSettingLines(const char *text);
// The built-in section of a \SYSTEM path (null for another path): what a file that leaves the
// section, or a setting of it, out holds there.
const CfgNode *BuiltinSystemSection(const std::vector<std::string> &parts);

// The status part of a file's identity (no hash); exists false when there is none.
FileIdentity StatFile(const std::string &path);

// Reads a whole file; nullopt when it does not exist; throws EngineError when it cannot be read.
// A file changed in place moments ago (the inode of known, or any file when known is NULL) is
// read only once it has been left alone for a moment, so that a file another program is still
// writing in place is never taken half-written; one that never settles is refused. A file that a
// save recorded (RecordSavedFile) and that nobody changed since is taken at once.
std::optional<std::string> ReadWholeFile(const std::string &path, FileIdentity *identity,
                                         const FileIdentity *known = nullptr);
// How long a file changed in place must be left alone before ReadWholeFile takes it, and what
// waits for that (empty: the thread sleeps). Tests put their own in; the previous is returned.
struct SettleWait {
    int64_t settleNs = 150'000'000;
    std::function<void(int64_t ns)> sleep;
};
SettleWait SetSettleWait(SettleWait wait);

}  // namespace velko
