/*
 * The engine's core. It checks configuration paths and settings and raises engine errors for bad
 * ones. It keeps a per-thread hold on the engine mutex and runs deferred connection closes when
 * that hold ends, and it reports waits for a save file's lock to the waiting session's callback.
 * It reads a configuration file that another program may still be writing. The Engine singleton
 * owns the init count, handles, sessions, the session, persistent and virtual configuration trees,
 * and the save-base state; edits reach a writable tree through ModifyTarget and Touched, which
 * bump m_version, mark persistent changes and invalidate the virtual tree.
 */
#include "engine.h"

#include "builtin.h"
#include "savedfile.h"
#include "text.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/libload.h"
#include "platform/odbcini.h"
#include "platform/registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace velko {

namespace {

constexpr const char *kEngineKey = DBI_ENGINE_REGKEY;
// Zero means no session was chosen on this thread, and CurrentSession then falls back to the
// default session at the front of m_sessions.
thread_local uintptr_t t_current = 0;  // handle of the thread's current session

}  // namespace

// The leading backslash is checked here because SplitPath would accept a path without one. "\"
// passes and gives no parts, which names the root.
std::vector<std::string> ParsePathOrFail(const std::string &path)
{
    if (path.empty() || path[0] != '\\')
        Fail(DBIERR_INVALIDPATH, "Configuration path \"" + path + "\" must begin with \"\\\"");
    auto parts = SplitPath(path);
    if (!parts)
        Fail(DBIERR_INVALIDPATH, "Configuration path \"" + path + "\" is malformed");
    return *parts;
}

void CheckName(const std::string &name, const char *what)
{
    std::string why = CheckObjectName(name);
    if (why.empty())
        return;
    // Length decides the code: a name over DBIMAXNAMELEN reports DBIERR_NAMETOOLONG whatever
    // reason CheckObjectName gave; any other refusal reports DBIERR_INVALIDNAME.
    const DBIResult code = name.size() > DBIMAXNAMELEN ? DBIERR_NAMETOOLONG : DBIERR_INVALIDNAME;
    Fail(code, std::string(what) + " name \"" + name + "\" " + why);
}

void CheckSetting(const std::string &name, const std::string &value)
{
    std::string why = CheckSettingName(name);
    if (!why.empty())
        Fail(DBIERR_INVALIDPARAM, "Setting \"" + name + "\": " + why);
    why = CheckSettingValue(value);
    if (!why.empty())
        Fail(value.size() > DBIMAXVALUELEN ? DBIERR_NAMETOOLONG : DBIERR_INVALIDVALUE,
             "Setting \"" + name + "\": " + why);
    // An empty value is accepted even for a name that has a closed list of values.
    if (value.empty())
        return;
    // The value is matched against the list without regard to case. On a miss, the message lists
    // the allowed values joined by ", ".
    if (const auto *allowed = ClosedValues(name)) {
        for (const auto &v : *allowed)
            if (EqualNoCase(v, value))
                return;
        std::string list;
        for (const auto &v : *allowed)
            list += (list.empty() ? "" : ", ") + v;
        Fail(DBIERR_INVALIDVALUE, "Setting \"" + name + "\" cannot have the value \"" + value +
                                      "\" (allowed: " + list + ")");
    }
}

namespace {

std::optional<std::string_view> EntryValue(const CfgNode *node, std::string_view name)
{
    // A null node reads as an absent setting, so callers can pass a Find result straight in.
    return node ? node->Value(name) : std::nullopt;
}

}  // namespace

namespace {

// A save waiting on this thread for a file's lock, as its session's callback is told of it.
struct LockWaiter {
    LockWaiter(Session *s, const std::string &f) : session(s), file(f) {}
    Session *session;
    // Held by reference: a waiter lives only inside FileLock's constructor, where the path it
    // names outlives it.
    const std::string &file;
    std::string lockFile;
    std::string holder;
    int64_t waitedMs = 0;
    int64_t limitMs = 0;
    bool told = false;
};
thread_local LockWaiter *t_lockWaiter = nullptr;

// Tells the session's lock wait callback where the wait stands; false when it gives up.
bool TellLockWait(LockWaiter &w, bool ended)
{
    // A session with no callback, no buffer, or a buffer smaller than CBLockWait lets the wait go
    // on unreported.
    if (!w.session)
        return true;
    const InputCallback &cb = w.session->lockWait;
    if (!cb.fn || !cb.buf || cb.bufLen < sizeof(CBLockWait))
        return true;
    CBLockWait record{};
    // The 64-bit times are clamped into 0..UINT32_MAX rather than truncated, so a long wait reads
    // as the largest value and not as a small one.
    record.iWaitedMs = static_cast<uint32_t>(std::clamp<int64_t>(w.waitedMs, 0, UINT32_MAX));
    record.iLimitMs = static_cast<uint32_t>(std::clamp<int64_t>(w.limitMs, 0, UINT32_MAX));
    record.bEnded = ended ? 1 : 0;
    CopyCut(w.holder, record.szHolder, sizeof record.szHolder);
    CopyCut(w.file, record.szFile, sizeof record.szFile);
    CopyCut(w.lockFile, record.szLockFile, sizeof record.szLockFile);
    std::memcpy(cb.buf, &record, sizeof record);
    // Marked so that the constructor later sends the closing record with bEnded set. Only cbrABORT
    // stops the wait; any other answer continues it.
    w.told = true;
    const CallbackScope running;
    return cb.fn(cbLOCKWAIT, cb.clientData, cb.buf) != cbrABORT;
}

// The platform tells every wait of this library's locks; the one a save of this thread waits
// in goes to that save's session. Installed when the library loads, before any thread waits.
const bool g_observingLockWaits = [] {
    myr::SetLockWaitObserver([](const std::string &lockFile, const std::string &holder,
                                int64_t waitedMs, int64_t limitMs) {
        // Waits on threads where no FileLock is being taken have no waiter and simply continue.
        LockWaiter *w = t_lockWaiter;
        if (!w)
            return true;
        w->lockFile = lockFile;
        w->holder = holder;
        w->waitedMs = waitedMs;
        w->limitMs = limitMs;
        return TellLockWait(*w, false);
    });
    return true;
}();

}  // namespace

FileLock::FileLock(const std::string &path, Session *waiting)
{
    // The flag is named here only so that its initialiser, which installs the observer, is tied to
    // the code that takes locks.
    static_cast<void>(g_observingLockWaits);
    LockWaiter waiter{waiting, path};
    std::string error;
    bool taken = false;
    {
        // Sets t_lockWaiter just for the Acquire call and clears it even if Acquire throws, so no
        // later wait on this thread reaches a waiter that no longer exists.
        struct Waiting {
            explicit Waiting(LockWaiter &w) { t_lockWaiter = &w; }
            ~Waiting() { t_lockWaiter = nullptr; }
        } const waitingHere(waiter);
        taken = m_lock.Acquire(path, &error);
    }
    // The ended record is sent only when a wait was reported, and before any Fail, so the callback
    // hears the end whether or not the lock was taken.
    if (waiter.told)
        TellLockWait(waiter, true);
    if (!taken)
        Fail(DBIERR_WRITEERR, "Cannot save " + path + ": " + error);
}

namespace {

CfgForm SaveForm()
{
    // A missing key or value, or any value other than exactly "WIN31" (case matters), gives the
    // UTF-8 form. The registry is read at each save.
    auto key = myr::RegistryKey::Open(myr::Hive::LocalMachine, kEngineKey, myr::RegAccess::Read);
    if (!key)
        return CfgForm::Utf8;
    auto value = key->ReadString("SaveConfig");
    return value && *value == "WIN31" ? CfgForm::Win31 : CfgForm::Utf8;
}

}  // namespace

bool SaveFormIsLegacy()
{
    return SaveForm() == CfgForm::Win31;
}

std::string SerializeForSave(const CfgTree &tree, const std::string &path)
{
    std::string error;
    auto bytes = SerializeCfg(tree, SaveForm(), &error);
    if (!bytes)
        Fail(DBIERR_LEGACYFORM, "Cannot save " + path + " in the WIN31 form: " + error);
    return *bytes;
}

std::vector<ErrorEntry> &ErrorStack()
{
    // Each thread has its own error stack.
    thread_local std::vector<ErrorEntry> stack;
    return stack;
}

namespace {

// Tracks the mutex this thread last locked through EngineCall, how deeply such calls nest, and the
// connections whose Close waits for the outermost call to end.
struct HeldLock {
    std::recursive_mutex *mutex = nullptr;
    int depth = 0;
    std::vector<std::shared_ptr<DbConn>> toClose;
};

HeldLock &ThisThreadsLock()
{
    thread_local HeldLock held;
    return held;
}

}  // namespace

EngineCall::EngineCall(std::recursive_mutex &mutex)
{
    // A recursive mutex, so an entry point called from inside another on the same thread passes.
    // The depth is counted after the lock is taken.
    mutex.lock();
    HeldLock &held = ThisThreadsLock();
    held.mutex = &mutex;
    ++held.depth;
}

EngineCall::~EngineCall()
{
    HeldLock &held = ThisThreadsLock();
    // Each level unlocks once. At depth zero the queued connections are moved out before closing,
    // so a Close that queues again does not change the vector being walked.
    held.mutex->unlock();
    if (--held.depth == 0) {
        held.mutex = nullptr;
        auto connections = std::move(held.toClose);
        for (const auto &connection : connections)
            connection->Close();
    }
}

void RunUnlocked(const std::function<void()> &fn)
{
    HeldLock &held = ThisThreadsLock();
    // Only at depth one does a single unlock really release the mutex; deeper in, fn runs still
    // holding it.
    if (held.depth != 1) {
        fn();
        return;
    }
    struct Relock {
        std::recursive_mutex *mutex;
        // Retakes the mutex even when fn throws, so the enclosing EngineCall's destructor unlocks
        // a mutex it holds.
        ~Relock() { mutex->lock(); }
    };
    held.mutex->unlock();
    const Relock relock{held.mutex};
    fn();
}

void CloseAfterUnlock(std::shared_ptr<DbConn> connection)
{
    HeldLock &held = ThisThreadsLock();
    // Inside an entry point, the close is queued for EngineCall's destructor so it runs after the
    // lock is released. Outside one, or once the engine is gone, it closes here.
    if (held.depth > 0 && !Engine::Gone())
        held.toClose.push_back(std::move(connection));
    else
        connection->Close();  // no entry point runs on this thread, or at exit: here
}

int &CallbacksRunning()
{
    thread_local int count = 0;
    return count;
}

uint16_t Cursor::RecordSize() const
{
    unsigned size = 0;
    // Summed in unsigned, then narrowed to 16 bits.
    for (uint16_t w : widths)
        size += w;
    return static_cast<uint16_t>(size);
}

FileIdentity StatFile(const std::string &path)
{
    FileIdentity id;
    // Only the stamp is taken; no contents are read, so sums and hash keep their defaults.
    id.stamp = myr::StampFile(path);
    id.exists = id.stamp.exists;
    id.size = static_cast<size_t>(id.stamp.size);
    return id;
}

namespace {
SettleWait g_settle;
}  // namespace

SettleWait SetSettleWait(SettleWait wait)
{
    // Returns the previous settings, so a caller can put them back.
    std::swap(wait, g_settle);
    return wait;
}

// A missing file returns nullopt, and any other read error fails. The file counts as changed in
// place when nothing is known of it or when it keeps its device and inode. If such a file changed
// more recently than settleNs and is not a recorded save, the read waits out the rest of that time
// and rereads it when its stamp moved. For example, with settleNs of 2 s and a change 0.5 s old,
// it sleeps 1.5 s. After 60 such waits it fails.
std::optional<std::string> ReadWholeFile(const std::string &path, FileIdentity *identity,
                                         const FileIdentity *known)
{
    // How long a file changed in place must be left alone before it is taken, and how many
    // times to wait for that at most.
    const int64_t settleNs = g_settle.settleNs;
    constexpr int kMostWaits = 60;
    const auto nowNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    };
    for (int waits = 0;; ++waits) {
        myr::FileStamp stamp;
        bool missing = false;
        std::string error;
        auto bytes = myr::ReadWholeFile(path, &stamp, &missing, &error);
        if (!bytes && !missing)
            Fail(DBIERR_READERR, "Cannot read configuration file " + path + ": " + error);
        std::shared_ptr<const myr::Crc64Index> sums;
        const bool inPlace = !known || !known->exists ||
                             (known->stamp.dev == stamp.dev && known->stamp.ino == stamp.ino);
        // The later of modification and status change counts. A negative age, from a stamp ahead
        // of the clock, skips the wait.
        const int64_t age = nowNs() - std::max(stamp.mtimeNs, stamp.ctimeNs);
        if (bytes && inPlace && age >= 0 && age < settleNs) {
            // A save by a MYR program that left the file exactly so wrote it whole.
            sums = std::make_shared<const myr::Crc64Index>(*bytes);
            const bool saved =
                IsRecordedSave(myr::ResolveFile(path), stamp, bytes->size(), sums->Whole());
            if (!saved) {
                if (waits == kMostWaits)
                    Fail(DBIERR_READERR, "Cannot read configuration file " + path +
                                             ": another program keeps writing it");
                if (g_settle.sleep) {
                    g_settle.sleep(settleNs - age);
                } else {
                    const int64_t ns = settleNs - age;
                    timespec pause{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
                    nanosleep(&pause, nullptr);
                }
                // When the stamp has not moved during the pause, the bytes read before it are
                // taken as they stand.
                if (!(myr::StampFile(path) == stamp))
                    continue;  // still being written: read it again
            }
        }
        if (identity) {
            *identity = FileIdentity{};
            if (bytes) {
                identity->exists = true;
                identity->size = bytes->size();
                identity->stamp = stamp;
                identity->sums =
                    sums ? std::move(sums) : std::make_shared<const myr::Crc64Index>(*bytes);
                identity->hash = identity->sums->Whole();
            }
        }
        return bytes;
    }
}

// ------------------------------------------------------------------------------------------------
// Life cycle

namespace {
// Never destroyed: entry points called during process exit, after the engine object is gone,
// must still be able to tell. Read before the engine lock is taken, hence atomic.
std::atomic<bool> g_engineGone{false};
}  // namespace

Engine &Engine::Instance()
{
    // Built at the first call and destroyed at process exit, when its destructor marks the engine
    // gone.
    static Engine engine;
    return engine;
}

bool Engine::Gone()
{
    return g_engineGone;
}

Engine::~Engine()
{
    // Set before Reset, so that CloseAfterUnlock, reached from Reset, closes connections at once
    // instead of queueing them on a thread's hold.
    g_engineGone = true;
    Reset();
}

void Engine::RequireInit() const
{
    if (m_initCount <= 0)
        Fail(DBIERR_NOTINITIALIZED, "The engine is not initialised (DbiInitFn was not called)");
}

DBIResult Engine::Init(uint16_t version, const DBIEnv *env)
{
    // The version is checked on every call, nested ones included.
    if (version < DBI_INTERFACE_VERSION)
        Fail(DBIERR_NOTSUPPORTED, "Interface version " + std::to_string(version) +
                                      " is not supported (" +
                                      std::to_string(DBI_INTERFACE_VERSION) + " or later)");
    // A nested Init only counts; the configuration and default session are set up once.
    if (m_initCount > 0) {
        ++m_initCount;
        return DBIERR_NONE;
    }
    LoadInitialConfig(env);
    m_sessions.push_back(std::make_unique<Session>());
    Register(*m_sessions.front(), HandleKind::Session);
    // Without a mark the engine still works, but others cannot see it and it does not change
    // the active file (LiveMark::OthersAlive). Either way the user hears why a runtime
    // directory was not used.
    std::string error, warning;
    // A failed acquire is reported as a warning and does not fail Init.
    if (!m_live.Acquire(&error, &warning))
        warning = error;
    if (!warning.empty())
        std::fprintf(stderr, "MYR engine: %s\n", warning.c_str());
    // Set only after setup, so an exception that escapes leaves the engine uninitialised.
    m_initCount = 1;
    return DBIERR_NONE;
}

DBIResult Engine::Exit()
{
    RequireInit();
    // Reset runs only when the last Exit matches the first Init.
    if (--m_initCount == 0)
        Reset();
    return DBIERR_NONE;
}

void Engine::Reset()
{
    // A new generation makes LiveSession reject session handles taken before the reset.
    // m_lastHandle is not reset, so handle values are not handed out again.
    ++m_generation;
    for (auto &st : m_statements)
        st->Release();
    m_statements.clear();
    // Each connection is moved out before its database entry goes, and its close is deferred while
    // an entry point holds the lock.
    for (auto &db : m_databases)
        if (db->conn)
            CloseAfterUnlock(std::move(db->conn));
    m_databases.clear();
    m_cursors.clear();
    m_cfgFiles.clear();
    m_ldLists.clear();
    m_sessions.clear();
    m_handles.clear();
    m_odbc.Unload();
    m_live.Release();
    m_persistent = CfgTree();
    ResetChunks();
    m_aliasList = AliasListCache();
    m_virtual = CfgTree();
    m_virtualValid = false;
    m_activeFile.clear();
    m_base = {};
    m_dirty = false;
    m_startupErrors.clear();
    // Only the calling thread's current session is cleared.
    t_current = 0;
}

uintptr_t Engine::Register(const void *object, HandleKind kind)
{
    // Handles start at 16 and grow by 16: the first Register gives 16, the next 32.
    m_lastHandle += 16;  // looks like an aligned address to callers that print it
    m_handles[m_lastHandle] = {kind, const_cast<void *>(object)};
    return m_lastHandle;
}

void Engine::LoadInitialConfig(const DBIEnv *env)
{
    m_startupErrors.clear();
    m_persistent = BuiltinDefaults();
    ResetChunks();
    m_activeFile.clear();
    m_base = {};
    m_dirty = false;
    m_virtualValid = false;
    std::string name;
    // The environment's file name wins over the registry's CONFIGFILE01. strnlen keeps the read
    // inside the array when the name fills it without a NUL.
    if (env && env->szIniFile[0])
        name.assign(env->szIniFile, strnlen(env->szIniFile, sizeof env->szIniFile));
    else if (auto key =
                 myr::RegistryKey::Open(myr::Hive::LocalMachine, kEngineKey, myr::RegAccess::Read))
        name = key->ReadString("CONFIGFILE01").value_or("");
    if (name.empty())
        return;
    // A file that cannot be read or parsed leaves the defaults in use with no file named, so that
    // no later save can overwrite it; a missing file is named and created by the first save.
    // Why is kept for DbiInitFn's error stack.
    try {
        FileIdentity id;
        auto bytes = ReadWholeFile(name, &id);
        // A missing file becomes the active file with an empty base (exists false).
        if (!bytes) {
            m_activeFile = name;
            return;
        }
        CfgParseError perr;
        auto tree = ParseCfgBytes(std::move(*bytes), &perr);
        if (!tree)
            Fail(DBIERR_CFGINVALID, "Configuration file " + name + ", line " +
                                        std::to_string(perr.line) + ": " + perr.message +
                                        "; the built-in defaults are in use");
        m_persistent = std::move(*tree);
        m_activeFile = name;
        // m_base must be set before PersistentReplaced, which reads its existence and sums.
        m_base = id;
        PersistentReplaced();
        // Stale temporaries are cleared only once the file has been read and parsed.
        myr::RemoveStaleTemporaries(name);
    } catch (const EngineError &e) {
        // Only engine errors are kept here; any other exception leaves Init.
        m_startupErrors = e.Entries();
    }
}

// ------------------------------------------------------------------------------------------------
// Sessions

Session &Engine::CurrentSession()
{
    RequireInit();
    // Both the handle and its kind are checked: a handle of a closed session, or of another kind,
    // falls back to the default session.
    if (t_current) {
        auto it = m_handles.find(t_current);
        if (it != m_handles.end() && it->second.kind == HandleKind::Session)
            return *static_cast<Session *>(it->second.object);
    }
    return *m_sessions.front();
}

Session &Engine::SessionOf(hDBISes handle)
{
    RequireInit();
    // A null handle means the thread's current session.
    if (!handle)
        return CurrentSession();
    return *Get<Session>(handle, HandleKind::Session, "session");
}

void Engine::SetCurrentSession(Session &s)
{
    t_current = s.handle;
}

Session *Engine::LiveSession(uintptr_t handle, uint64_t generation)
{
    // The generation is compared first, so a handle taken before a Reset gives nullptr.
    if (generation != m_generation)
        return nullptr;
    auto it = m_handles.find(handle);
    if (it == m_handles.end() || it->second.kind != HandleKind::Session)
        return nullptr;
    return static_cast<Session *>(it->second.object);
}

Session &Engine::StartSession()
{
    RequireInit();
    m_sessions.push_back(std::make_unique<Session>());
    Register(*m_sessions.back(), HandleKind::Session);
    ++m_version;  // a new session may sit where a closed one was
    return *m_sessions.back();
}

void Engine::CloseSession(Session &s)
{
    // The default session is always at the front. The while loop relies on CloseDatabase removing
    // each database from s.databases.
    if (&s == m_sessions.front().get())
        Fail(DBIERR_NOTSUPPORTED, "The default session closes only with DbiExit");
    while (!s.databases.empty())
        CloseDatabase(**s.databases.begin());
    Unregister(s.handle);
    if (t_current == s.handle)
        t_current = 0;
    m_sessions.erase(
        std::find_if(m_sessions.begin(), m_sessions.end(), [&](auto &p) { return p.get() == &s; }));
}

// ------------------------------------------------------------------------------------------------
// Modes

const CfgTree *Engine::TreeOf(Session &s, int mode)
{
    // Any mode other than session and persistent reads as virtual, which is rebuilt lazily after
    // it is invalidated.
    switch (mode) {
    case DBICFG_SESSION:
        return &s.tree;
    case DBICFG_PERSISTENT:
        return &m_persistent;
    default:
        if (!m_virtualValid)
            BuildVirtual(s);
        return &m_virtual;
    }
}

CfgTree *Engine::WritableTree(Session &s, int mode)
{
    // Every mode but session writes the persistent tree; AddTarget refuses a set with only the
    // virtual mode before a write gets here.
    return mode == DBICFG_SESSION ? &s.tree : &m_persistent;
}

uint16_t Engine::NameReadSet(const Session &s) const
{
    // Virtual aliases and drivers are read and edited through the persistent mode.
    return HasMode(s.modes, DBICFG_PERSISTENT) ? uint16_t(s.modes | DBICFG_SET(DBICFG_VIRTUAL))
                                               : s.modes;
}

const CfgNode *BuiltinSystemSection(const std::vector<std::string> &parts)
{
    if (parts.empty() || !EqualNoCase(parts[0], "SYSTEM"))
        return nullptr;
    return BuiltinDefaults().Find(parts);
}

std::optional<std::pair<const CfgNode *, int>>
Engine::FindNode(Session &s, const std::vector<std::string> &parts, uint16_t set)
{
    // Session is searched before persistent before virtual, so a session node hides persistent and
    // virtual ones of the same path.
    for (int mode : {DBICFG_SESSION, DBICFG_PERSISTENT, DBICFG_VIRTUAL}) {
        if (!HasMode(set, mode))
            continue;
        if (const CfgNode *node = TreeOf(s, mode)->Find(parts))
            return std::make_pair(node, mode);
    }
    // A System section the file leaves out holds the built-in defaults: it reads as them, and
    // a change copies them into the persistent tree first.
    if (HasMode(set, DBICFG_PERSISTENT))
        if (const CfgNode *node = BuiltinSystemSection(parts))
            return std::make_pair(node, DBICFG_PERSISTENT);
    return std::nullopt;
}

int Engine::AddTarget(const Session &s) const
{
    if (HasMode(s.modes, DBICFG_PERSISTENT))
        return DBICFG_PERSISTENT;
    if (HasMode(s.modes, DBICFG_SESSION))
        return DBICFG_SESSION;
    Fail(
        DBIERR_READONLY,
        "The virtual configuration mode cannot be written (it comes from the ODBC driver manager)");
}

// A node already in a writable tree is edited in place, session first. Otherwise it is found
// through the read set, which adds virtual when persistent is on, and copied whole under its
// parent into AddTarget's tree. For example, an alias found only in the virtual tree is copied to
// DATABASES in the persistent tree. objectPath must name a node below the root, since its parent
// is taken as all but the last part.
CfgNode &Engine::ModifyTarget(Session &s, const std::vector<std::string> &objectPath,
                              const std::string &what, DBIResult notFound, int *modeOut)
{
    for (int mode : {DBICFG_SESSION, DBICFG_PERSISTENT}) {
        if (!HasMode(s.modes, mode))
            continue;
        if (CfgNode *node = WritableTree(s, mode)->Find(objectPath)) {
            *modeOut = mode;
            return *node;
        }
    }
    auto found = FindNode(s, objectPath, NameReadSet(s));
    if (!found)
        Fail(notFound, what + " does not exist");
    const int target = AddTarget(s);
    std::vector<std::string> parent(objectPath.begin(), objectPath.end() - 1);
    CfgNode &copy =
        WritableTree(s, target)->Ensure(parent).PutChild(*found->first);  // from another tree
    // The copy is itself a change, even if the caller then sets nothing.
    Touched(target, objectPath);
    *modeOut = target;
    return copy;
}

void Engine::Touched(int mode, const std::vector<std::string> &parts)
{
    // Every change bumps m_version, in either mode. Only persistent changes mark the tree dirty
    // and are recorded against the save base.
    ++m_version;
    if (mode == DBICFG_PERSISTENT) {
        m_dirty = true;
        MarkChanged(parts);
    }
    if (!parts.empty() && EqualNoCase(parts[0], "SYSTEM"))
        m_virtualValid = false;  // AUTO ODBC may have changed
}

std::vector<NameValue> ParseSettingLines(const char *text)
{
    std::vector<NameValue> items;
    for (const std::string &line : SplitLines(text)) {
        NameValue nv = SplitNameValue(line);
        // Lines without "=" are dropped.
        if (nv.hasEquals)
            items.push_back(std::move(nv));
    }
    return items;
}

// All lines are parsed and checked before anything changes, so one bad setting fails with no edit
// and no copy made. sectionOf maps a setting name to a path relative to the object; nullopt skips
// the setting. With no applicable line, it returns 0 without requiring the object to exist. A
// missing relative section is skipped. Without addMissing, only names already present are
// replaced. The count includes a name given twice.
uint32_t Engine::MergeInto(
    Session &s, const std::vector<std::string> &object, const std::string &what, DBIResult notFound,
    const char *lines,
    const std::function<std::optional<std::vector<std::string>>(const std::string &)> &sectionOf,
    bool addMissing)
{
    std::vector<std::pair<std::vector<std::string>, NameValue>> changes;
    for (NameValue &nv : ParseSettingLines(lines)) {
        auto section = sectionOf(nv.name);
        if (!section)
            continue;
        CheckSetting(nv.name, nv.value);
        changes.emplace_back(std::move(*section), std::move(nv));
    }
    if (changes.empty())
        return 0;
    int mode = 0;
    CfgNode &target = ModifyTarget(s, object, what, notFound, &mode);
    uint32_t replaced = 0;
    for (const auto &[relative, nv] : changes) {
        CfgNode *node = &target;
        for (const std::string &part : relative)
            node = node ? node->Child(part) : nullptr;
        if (node && (addMissing || node->Find(nv.name))) {
            node->Set(nv.name, nv.value);
            ++replaced;
        }
    }
    if (replaced)
        Touched(mode, object);
    return replaced;
}

void Engine::ResetChunks()
{
    // Everything tied to the save base is dropped, and the version moves on.
    m_changes.Clear();
    m_savedText = std::string();
    m_baseSums.reset();
    m_saveBase = SaveBase::None;
    m_baseWritten = false;
    m_lastSplice.reset();
    m_diskText = std::string();
    ++m_version;
}

void Engine::PersistentReplaced()
{
    // The bytes read are the base of the next save as they stand; when they are laid out as
    // the writer lays them out, nothing is rendered while loading and their sums are kept.
    ResetChunks();
    // A missing file leaves SaveBase::None.
    if (!m_base.exists)
        return;
    m_saveBase = SaveBase::Source;
    m_baseWritten = m_persistent.SourceIsWritten();
    // The file's sums are kept only when they cover exactly the bytes the tree was read from.
    if (m_baseWritten && m_base.sums && m_base.sums->Size() == m_persistent.Source().size())
        m_baseSums = m_base.sums;
}

void Engine::MarkChanged(const std::vector<std::string> &object)
{
    // Changes are tracked only against a base laid out as the writer lays it out.
    if (m_baseWritten)
        m_changes.Add(object);
}

void Engine::NotifyAlias(Session &s, uint16_t event, const std::string &name)
{
    // The name's text is valid only for the duration of the call.
    if (s.notify)
        s.notify(HandleOf<hDBISes>(s), event, name.c_str(), nullptr, s.notifyData);
}

// ------------------------------------------------------------------------------------------------
// Virtual mode

bool Engine::AutoOdbc(Session &s)
{
    // Where the file leaves the setting (or its section) out, the built-in default holds, as
    // everywhere else.
    for (const CfgTree *tree : {static_cast<const CfgTree *>(&s.tree),
                                static_cast<const CfgTree *>(&m_persistent), &BuiltinDefaults()})
        if (const auto v = EntryValue(tree->Find({"SYSTEM", "INIT"}), "AUTO ODBC"))
            return EqualNoCase(*v, "TRUE");
    return false;
}

std::vector<CfgEntry> Engine::TemplateDbOpen(Session &s, const std::string &dll32)
{
    const char *name = EqualNoCase(dll32, "VKODBC32.DLL")  ? "ODBC"
                       : EqualNoCase(dll32, "VKOLE32.DLL") ? "OLE"
                                                           : nullptr;
    if (!name)
        return {};
    // The first tree holding the template gives all of its settings; templates are not merged
    // across trees.
    for (const CfgTree *tree : {static_cast<const CfgTree *>(&s.tree),
                                static_cast<const CfgTree *>(&m_persistent), &BuiltinDefaults()})
        if (const CfgNode *node = tree->Find({"DRIVERS", name, "DB OPEN"}))
            return node->Entries();
    return {};
}

bool Engine::VirtualInputs::operator==(const VirtualInputs &other) const
{
    // Entries compare exactly, case included, and the files compare by path and stamp.
    const auto sameEntry = [](const CfgEntry &a, const CfgEntry &b) {
        return a.name == b.name && a.value == b.value;
    };
    return autoOdbc == other.autoOdbc && managerLoaded == other.managerLoaded &&
           files == other.files &&
           std::equal(dbOpen.begin(), dbOpen.end(), other.dbOpen.begin(), other.dbOpen.end(),
                      sameEntry);
}

Engine::VirtualInputs Engine::CurrentVirtualInputs(Session &s)
{
    VirtualInputs inputs;
    inputs.autoOdbc = AutoOdbc(s);
    // With AUTO ODBC off, the other inputs keep their defaults, so any two off states compare
    // equal whatever the files hold.
    if (!inputs.autoOdbc)
        return inputs;
    inputs.dbOpen = TemplateDbOpen(s, "VKODBC32.DLL");
    // Loading the driver manager happens here, as part of taking the inputs.
    inputs.managerLoaded = m_odbc.Load();
    for (const std::string &path : {myr::OdbcUserIniPath(), myr::OdbcSystemIniPath(),
                                    myr::OdbcSystemInstIniPath(), myr::OdbcUserInstIniPath()})
        inputs.files.emplace_back(path, myr::StampFile(path));
    return inputs;
}

void Engine::BuildVirtual(Session &s)
{
    ++m_version;
    m_virtual = CfgTree();
    // Marked valid even when AUTO ODBC is off, which leaves an empty virtual tree.
    m_virtualValid = true;
    // Taken before the files are read: a change made while they are read shows at the next
    // reload.
    m_virtualInputs = CurrentVirtualInputs(s);
    if (!m_virtualInputs.autoOdbc)
        return;
    // The template's settings as setting them one by one leaves them (a name met again takes
    // the later value), and a data source's alias has them with its ODBC DSN: made once and
    // handed to each node whole, rather than looked up setting by setting in every node.
    std::vector<CfgEntry> dbOpen;
    // A name met again keeps its first spelling but takes the later value: "A=1", "a=2" and "B=3"
    // give "A=2" and "B=3".
    for (const CfgEntry &e : m_virtualInputs.dbOpen) {
        const auto same = std::find_if(dbOpen.begin(), dbOpen.end(), [&e](const CfgEntry &d) {
            return EqualNoCase(d.name, e.name);
        });
        if (same == dbOpen.end())
            dbOpen.push_back(e);
        else
            same->value = e.value;
    }
    std::vector<CfgEntry> aliasOpen = dbOpen;
    auto dsnAt = std::find_if(aliasOpen.begin(), aliasOpen.end(),
                              [](const CfgEntry &e) { return EqualNoCase(e.name, "ODBC DSN"); });
    // The position is remembered so each alias rewrites only that value. Without an ODBC DSN in
    // the template, one with an empty value is appended at the old size.
    const size_t dsnEntry =
        dsnAt == aliasOpen.end() ? aliasOpen.size() : size_t(dsnAt - aliasOpen.begin());
    if (dsnAt == aliasOpen.end())
        aliasOpen.push_back({"ODBC DSN", std::string()});
    std::map<std::string, std::string> engineNameOf;  // ODBC driver -> engine driver name
    // Memoised per ODBC name; an empty string records a refused name. Colons, backslashes and
    // control characters become "_", and the name is cut to DBIMAXNAMELEN bytes at a UTF-8
    // boundary. A name that is empty, not valid UTF-8, a template name, or already taken is
    // refused. "SQL:Server" becomes "SQL_Server", so a later "SQL\Server" finds that name taken
    // and gets no driver.
    auto addDriver = [&](const std::string &odbcName) -> const std::string * {
        if (auto it = engineNameOf.find(odbcName); it != engineNameOf.end())
            return it->second.empty() ? nullptr : &it->second;
        std::string name = odbcName;
        for (char &c : name)
            if (c == ':' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
                c = '_';
        name.resize(myr::Utf8FitLength(name, DBIMAXNAMELEN));
        CfgNode &drivers = m_virtual.Ensure({"DRIVERS"});
        if (name.empty() || !IsValidUtf8(name) || IsTemplateName(name) || drivers.Child(name)) {
            engineNameOf[odbcName] = "";
            return nullptr;
        }
        CfgNode &node = drivers.EnsureChild(name);
        CfgNode &init = node.EnsureChild("INIT");
        init.MarkSection();
        init.Set("VERSION", "4.0");
        init.Set("TYPE", "SERVER");
        init.Set("DLL32", "VKODBC32.DLL");
        // The ODBC name is kept when it passes the value check; otherwise the cleaned engine name
        // stands in.
        init.Set("ODBC DRIVER", CheckSettingValue(odbcName).empty() ? odbcName : name);
        init.Set("DRIVER FLAGS", "");
        CfgNode &open = node.EnsureChild("DB OPEN");
        open.MarkSection();
        open.SetSettings(dbOpen);
        return &(engineNameOf[odbcName] = name);
    };
    // Listed drivers take their names first; a data source's driver that is not listed is added
    // when first met.
    for (const std::string &d : m_odbc.Drivers())
        addDriver(d);
    CfgNode &databases = m_virtual.Ensure({"DATABASES"});
    for (const auto &dsn : m_odbc.DataSources()) {
        // A data source with an invalid name, or a name already used, is skipped, so the first of
        // a name wins. One whose driver was refused is skipped too.
        if (!CheckObjectName(dsn.name).empty() || databases.Child(dsn.name))
            continue;
        const std::string *driver = addDriver(dsn.driver);
        if (!driver)
            continue;
        CfgNode &alias = databases.EnsureChild(dsn.name);
        CfgNode &info = alias.EnsureChild("DB INFO");
        info.MarkSection();
        info.Set("TYPE", *driver);
        CfgNode &open = alias.EnsureChild("DB OPEN");
        open.MarkSection();
        // Each alias gets the deduplicated template with its own name as ODBC DSN.
        aliasOpen[dsnEntry].value = dsn.name;
        open.SetSettings(aliasOpen);
    }
}

}  // namespace velko
