/*
 * TSession wraps one engine session. Open starts the engine through the loader, with an optional
 * configuration file, takes the current session handle, registers EngineNotify, sets the config
 * modes and then runs the process-wide init hooks; Close undoes these steps. Handle() opens on
 * demand, so most methods start the engine on first use. Calls that change aliases, drivers or
 * configuration pass their result through Finish, which reads a failure's error stack before
 * DeliverNotifications hands the queued engine notifications to the OnDBNotify handler. TSaveBatch
 * holds SaveConfigFile back until the outermost batch commits, TDriverParamsMemo caches driver
 * parameters while it lives, and TConfigModeScope restores the previous mode.
 */
#include "shell/session.h"

#include "shell/database.h"
#include "shell/dbengineerror.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"
#include "shell/libldr.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace myr;

namespace {

constexpr uint16_t kInterfaceVersion = DBI_INTERFACE_VERSION;

// Ids are handed out from 1 upward and never reused, so RemoveInitHook still finds the right entry
// after others were removed. The list is shared by every session in the process.
struct InitHooks {
    int nextId = 1;
    std::vector<std::pair<int, TSession::InitHook>> hooks;
};

// A function-local static, so a start file can be set before any session opens; each Open reads
// it, and when it is empty Open passes no environment to the engine.
QString &StartFile()
{
    static QString file;
    return file;
}

InitHooks &Hooks()
{
    static InitHooks hooks;
    return hooks;
}

// Joins the NAME=VALUE lines for the engine, or throws EDatabaseError quoting only the first line
// of the offending setting. A setting with an embedded break therefore never reaches the engine as
// several settings.
std::string LinesOrRaise(const QStringList &lines)
{
    std::string text;
    QString badLine;
    if (!LinesToEngine(lines, &text, &badLine))
        throw EDatabaseError(
            QStringLiteral("The setting \"%1\" holds a line break, which no setting may hold.")
                .arg(badLine.section(QLatin1Char('\n'), 0, 0)));
    return text;
}

}  // namespace

TSession::TSession() = default;

TSession::~TSession()
{
    try {
        Close();
    } catch (const std::exception &) {
        // Nothing can be reported from here; the engine keeps its count.
    }
    // The temporary databases are the session's own; the others belong to whoever made them.
    const std::vector<TDatabase *> databases = m_databases;
    // A copy is walked because a deleted database leaves m_databases through RemoveDatabase. Close
    // failures are swallowed above, so temporary databases are still freed.
    for (TDatabase *database : databases) {
        if (database->Temporary())
            delete database;
    }
}

// Every method that needs the engine comes through here, so the first such call starts the engine
// and can throw whatever Open throws.
hDBISes TSession::Handle()
{
    if (!m_handle)
        Open();
    return m_handle;
}

void TSession::Open()
{
    if (m_handle)
        return;
    DBIEnv environment{};
    const bool ownFile = !StartFile().isEmpty();
    if (ownFile) {
        const std::string file = ToEngine(StartFile());
        // szIniFile is a fixed array that must also hold the NUL, so a name exactly its size in
        // bytes is already refused (>=).
        if (file.size() >= sizeof environment.szIniFile)
            throw EDatabaseError(
                QStringLiteral(
                    "The configuration file name %1 is longer than the %2 bytes the engine takes.")
                    .arg(StartFile())
                    .arg(sizeof environment.szIniFile - 1));
        std::memcpy(environment.szIniFile, file.c_str(), file.size() + 1);
    }
    // A counted start: each successful LibLdrInitEngine is matched by one LibLdrExitEngine, either
    // in Close or on the failure path below.
    DbiCheck(LibLdrInitEngine(kInterfaceVersion, ownFile ? &environment : nullptr));

    hDBISes handle = nullptr;
    DBIResult result = dbi::DbiGetCurrSession(&handle);
    if (result == 0)
        result = dbi::DbiRegisterNotify(handle, &TSession::EngineNotify, this);
    if (result == 0)
        result = dbi::DbiSetCfgModes(handle, m_configMode.toInt());
    // The error is read first, while the stack still belongs to the failed call. Then the notify
    // callback is removed and the engine start is taken back, so a failed Open leaves the engine
    // count as it found it.
    if (result != 0) {
        const EDBEngineError error = EDBEngineError::FromEngine(result);
        if (handle)
            dbi::DbiRegisterNotify(handle, nullptr, nullptr);
        LibLdrExitEngine();
        throw error;
    }
    // Set only after every step succeeded, so after a failure the next Handle() tries Open again.
    m_handle = handle;

    // A copy: a hook may add or remove hooks.
    const auto hooks = Hooks().hooks;
    // Hooks run with the handle already set, so their own calls do not reopen. A hook that throws
    // propagates out of Open and leaves the session open.
    for (const auto &[id, hook] : hooks)
        hook(*this);
}

void TSession::Close()
{
    // Driver parameters are forgotten even when the session is not open.
    ForgetDriverParams();
    if (!m_handle)
        return;
    std::exception_ptr firstError;
    const std::vector<TDatabase *> databases = m_databases;
    // Temporary databases are deleted and the others only closed. A failure of one is kept while
    // the rest still close, and the first one is rethrown only after the engine has exited.
    for (TDatabase *database : databases) {
        try {
            if (database->Temporary())
                delete database;
            else
                database->Close();
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    // Unregistered before DbiExit, with the queue dropped, so no notification reaches a session
    // that is about to lose its handle.
    dbi::DbiRegisterNotify(m_handle, nullptr, nullptr);
    m_pending.clear();
    // A failing DbiExit keeps the engine (and this session) as they were.
    const DBIResult result = LibLdrExitEngine();
    // The callback is registered again and m_handle kept, so the session stays usable and a later
    // Close can try again. This engine error is thrown in place of any kept database error.
    if (result != 0) {
        dbi::DbiRegisterNotify(m_handle, &TSession::EngineNotify, this);
        DbiCheck(result);
    }
    m_handle = nullptr;
    if (firstError)
        std::rethrow_exception(firstError);
}

void TSession::SetStartConfigFile(const QString &file)
{
    StartFile() = file;
}

QString TSession::StartConfigFile()
{
    return StartFile();
}

namespace {

// A text property of the engine or of a session, however long.
QString TextProperty(hDBIObj object, uint32_t property)
{
    // Starts at 260 bytes. On DBIERR_BUFFTOOSMALL the buffer grows to the reported length plus one
    // for the NUL, so a 300-character text gets 301 bytes.
    std::string buffer(260, '\0');
    for (;;) {
        uint16_t length = 0;
        const DBIResult result =
            dbi::DbiGetProp(object, property, buffer.data(), uint16_t(buffer.size()), &length);
        // When the engine reports too small but gives a length that already fits, the loop does
        // not spin: DbiCheck throws instead.
        if (result == DBIERR_BUFFTOOSMALL && length + 1u > buffer.size()) {
            buffer.assign(size_t(length) + 1, '\0');
            continue;
        }
        DbiCheck(result);
        return FromEngine(buffer.c_str());
    }
}

}  // namespace

QString TSession::ActiveConfigFile()
{
    // The session handle serves as the property's object.
    return TextProperty(reinterpret_cast<hDBIObj>(Handle()), sesCFGNAME);
}

QString TSession::ActiveConfigLocked()
{
    static_cast<void>(Handle());  // the engine is started
    // Read with no object, unlike the session's configuration file above.
    return TextProperty(nullptr, sysCFGLOCKED);
}

void TSession::CheckConfigFile(const QString &file)
{
    const std::string name = ToEngine(file);
    hDBICfg config = nullptr;
    // Opens and closes the file only to learn whether the engine accepts it; on failure DbiCheck
    // throws before the close.
    DbiCheck(dbi::DbiOpenCfgFile(name.c_str(), 0, &config));
    dbi::DbiCloseCfgFile(&config);
}

void TSession::SetConfigMode(TConfigModes modes)
{
    // Before the session opens, the mode is only recorded, and Open applies it. When the engine
    // refuses the mode, the record stays unchanged.
    if (m_handle)
        DbiCheck(dbi::DbiSetCfgModes(m_handle, modes.toInt()));
    m_configMode = modes;
}

// Runs after every engine call that may notify: the notifications it queued reach the
// handler only now, when the engine is no longer inside the call. A failure is read from
// the engine before any handler can make a call of its own.
namespace {

template<class Session>
void Finish(Session &session, DBIResult result)
{
    if (result != 0) {
        const EDBEngineError error = EDBEngineError::FromEngine(result);
        // Delivered on the failure path too, since queued notifications would otherwise wait for
        // the next call that delivers.
        session.DeliverNotifications();
        throw error;
    }
    session.DeliverNotifications();
}

}  // namespace

template<class Call>
std::string TSession::ReadText(Call call, size_t initial)
{
    // Grows like TextProperty but with 32-bit lengths. The result is cut at its first NUL, so it
    // holds only what the engine wrote.
    std::string buffer(initial, '\0');
    for (;;) {
        uint32_t length = 0;
        const DBIResult result = call(buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
        if (result == DBIERR_BUFFTOOSMALL && length + 1 > buffer.size()) {
            buffer.assign(static_cast<size_t>(length) + 1, '\0');
            continue;
        }
        DbiCheck(result);
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
    }
}

template<class Fn, class... Args>
QStringList TSession::ReadLines(Fn fn, Args... args)
{
    // A section's lines nearly always fit in a small buffer; longer ones take a second call.
    constexpr size_t kSectionBuffer = 1024;
    // fn receives the extra arguments first, then the buffer, size and length, e.g.
    // DbiGetAliasParams(handle, name, buffer, size, length).
    const std::string text =
        ReadText([&](char *buffer, uint32_t size,
                     uint32_t *length) { return fn(args..., buffer, size, length); },
                 kSectionBuffer);
    return LinesFromEngine(text.c_str());
}

namespace {

// Each line of the engine's alias list as its name and driver; stops when visit returns false.
template<class Visit>
void ForEachListedAlias(const QString &all, Visit visit)
{
    qsizetype from = 0;
    // Nothing after the last line break is no alias.
    while (from < all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = all.size();
        QStringView line = QStringView(all).mid(from, end - from);
        from = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A line is NAME<TAB>DRIVER: "DEMO\tSTD\r" gives DEMO and STD. A line without a tab gives
        // a null driver view, and an empty middle line gives an empty name.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (!visit(line.left(tab < 0 ? line.size() : tab),
                   tab < 0 ? QStringView() : line.mid(tab + 1)))
            return;
    }
}

}  // namespace

QString TSession::ReadAliasList()
{
    const QByteArray text = AliasListBytes();
    return FromEngine(text.constData());
}

QByteArray TSession::AliasListBytes()
{
    hDBISes handle = Handle();
    // The first buffer is at least 4096 bytes, otherwise the last list's length plus an eighth:
    // after a 40,000-byte list the next read starts at 45,001 bytes, so a slowly growing list
    // rarely needs a second call.
    const std::string text = ReadText(
        [handle](char *buffer, uint32_t size, uint32_t *length) {
            return dbi::DbiGetAliasList(handle, buffer, size, length);
        },
        std::max<size_t>(4096, size_t(m_aliasListLength) + m_aliasListLength / 8 + 1));
    // Remembered per session as the next read's first guess.
    m_aliasListLength = uint32_t(text.size());
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::vector<std::pair<QString, QString>> TSession::AliasNamesAndDrivers(const QByteArray &list)
{
    // Cut in place (a list of 100,000 aliases would otherwise pass through a list of lines
    // first). The few driver names are shared by every alias that names them.
    const QString all = FromEngine(list.constData());
    std::vector<std::pair<QString, QString>> aliases;
    // One entry per line is reserved, counted on the engine's bytes before decoding.
    aliases.reserve(size_t(list.count('\n')) + 1);
    std::vector<QString> drivers;
    // Up to 32 distinct driver names are kept, and each alias gets a copy of the kept QString,
    // which shares its data. Names beyond those 32 are copied per alias.
    const auto sharedDriver = [&drivers](QStringView name) {
        for (const QString &driver : drivers)
            if (driver == name)
                return driver;
        if (drivers.size() >= 32)
            return name.toString();
        drivers.push_back(name.toString());
        return drivers.back();
    };
    ForEachListedAlias(all, [&](QStringView name, QStringView driver) {
        // A null view from a line without a tab becomes a null QString.
        aliases.emplace_back(name.toString(), driver.isNull() ? QString() : sharedDriver(driver));
        return true;
    });
    return aliases;
}

std::vector<std::pair<QString, QString>> TSession::GetAliasNamesAndDrivers()
{
    return AliasNamesAndDrivers(AliasListBytes());
}

std::optional<std::pair<QString, QString>> TSession::FindAliasNameAndDriver(const QString &name)
{
    // The engine finds the alias in the modes of this session, as its list of them would have
    // it, without writing out the list.
    const std::string engineName = ToEngine(name);
    // A name the engine cannot take (empty after conversion, or longer than DBIMAXNAMELEN bytes)
    // counts as no alias, without an engine call.
    if (engineName.empty() || engineName.size() > DBIMAXNAMELEN)
        return std::nullopt;
    hDBISes handle = Handle();
    hDBISes current = nullptr;
    // The lookup takes no session handle, so this session is made current for it and the previous
    // one is restored. The lookup's own result is checked only after the restore.
    DbiCheck(dbi::DbiGetCurrSession(&current));
    if (current != handle)
        DbiCheck(dbi::DbiSetCurrSession(handle));
    DBDesc desc{};
    const DBIResult result = dbi::DbiGetDatabaseDesc(engineName.c_str(), &desc);
    if (current != handle)
        DbiCheck(dbi::DbiSetCurrSession(current));
    if (result == DBIERR_UNKNOWNDB)
        return std::nullopt;
    DbiCheck(result);
    // The driver is looked up under the name the engine returned, not the one passed in.
    const QString stored = FromEngine(desc.szName);
    return std::make_pair(stored, GetAliasDriverName(stored));
}

QStringList TSession::GetAliasNames()
{
    QStringList names;
    for (const auto &[name, driver] : GetAliasNamesAndDrivers())
        names << name;
    return names;
}

QStringList TSession::GetAliasParams(const QString &alias)
{
    return ReadLines(dbi::DbiGetAliasParams, Handle(), ToEngine(alias).c_str());
}

QString TSession::GetAliasDriverName(const QString &alias)
{
    hDBISes handle = Handle();
    // Zero-filled, so the text handed to FromEngine always ends in a NUL within the array.
    char driver[DBIMAXNAMELEN + 1] = {};
    DbiCheck(dbi::DbiGetAliasDriver(handle, ToEngine(alias).c_str(), driver, sizeof driver));
    return FromEngine(driver);
}

void TSession::AddAlias(const QString &name, const QString &driver, const QStringList &params)
{
    // The settings are checked before Handle(), so a bad line throws without starting the engine.
    const std::string lines = LinesOrRaise(params);
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiAddAlias(handle, ToEngine(name).c_str(), ToEngine(driver).c_str(),
                                   lines.c_str()));
}

void TSession::DeleteAlias(const QString &name)
{
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiDeleteAlias(handle, ToEngine(name).c_str()));
}

void TSession::ModifyAlias(const QString &name, const QStringList &params)
{
    const std::string lines = LinesOrRaise(params);
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiModifyAlias(handle, ToEngine(name).c_str(), lines.c_str()));
}

QStringList TSession::GetDriverNames()
{
    return ReadLines(dbi::DbiGetDriverNames, Handle());
}

QStringList TSession::GetDriverParams(const QString &driver)
{
    // Cached only while a TDriverParamsMemo lives. The key includes the config mode, so ("DRV",
    // mode A) and ("DRV", mode B) are separate entries and a change of mode never returns a stale
    // list.
    if (m_driverParamsMemos == 0)
        return ReadLines(dbi::DbiGetDriverParams, Handle(), ToEngine(driver).c_str());
    // A few drivers at most: a short list searched in order.
    const std::pair<QString, TConfigModes> key{driver, m_configMode};
    for (const auto &[known, params] : m_driverParams) {
        if (known == key)
            return params;
    }
    QStringList params = ReadLines(dbi::DbiGetDriverParams, Handle(), ToEngine(driver).c_str());
    m_driverParams.emplace_back(key, params);
    return params;
}

void TSession::AddDriver(const QString &name, const QStringList &params)
{
    // Forgotten before the settings are checked, so even a rejected change drops the cache.
    ForgetDriverParams();
    const std::string lines = LinesOrRaise(params);
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiAddDriver(handle, ToEngine(name).c_str(), lines.c_str()));
    // Reported by the session itself after Finish delivered the engine's queued notifications, so
    // dbAddDriver comes after them.
    Notify(TDatabaseEvent::dbAddDriver, nullptr, name);
}

void TSession::DeleteDriver(const QString &name)
{
    ForgetDriverParams();
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiDeleteDriver(handle, ToEngine(name).c_str()));
    Notify(TDatabaseEvent::dbDeleteDriver, nullptr, name);
}

void TSession::ModifyDriver(const QString &name, const QStringList &params)
{
    ForgetDriverParams();
    const std::string lines = LinesOrRaise(params);
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiModifyDriver(handle, ToEngine(name).c_str(), lines.c_str()));
}

QStringList TSession::GetConfigParams(const QString &path)
{
    return ReadLines(dbi::DbiGetCfgSection, Handle(), ToEngine(path).c_str());
}

void TSession::ModifyConfigParams(const QString &path, const QStringList &params)
{
    ForgetDriverParams();
    const std::string lines = LinesOrRaise(params);
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiMergeCfgSection(handle, ToEngine(path).c_str(), lines.c_str(), nullptr));
}

void TSession::AddConfigParams(const QString &path, const QStringList &params)
{
    ForgetDriverParams();
    const std::string lines = LinesOrRaise(params);
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiAddCfgSettings(handle, ToEngine(path).c_str(), lines.c_str(), nullptr));
}

void TSession::SaveConfigFile()
{
    // Inside a TSaveBatch the save is only marked due; the outermost Commit performs one save for
    // the whole batch.
    if (m_saveBatches > 0) {
        m_saveDue = true;
        return;
    }
    // A save may take in what another program saved.
    ForgetDriverParams();
    hDBISes handle = Handle();
    Finish(*this, dbi::DbiSaveCfg(handle));
}

void TSession::AfterSaved(std::function<void()> done)
{
    // Outside a batch, done runs at once, whether or not anything was saved. Inside one it waits
    // for Commit, which runs it only if a save actually took place.
    if (m_saveBatches > 0)
        m_afterSaved.push_back(std::move(done));
    else
        done();
}

TDriverParamsMemo::TDriverParamsMemo(TSession &session) : m_session(session)
{
    // Memos nest by count, and the cache lives until the last one ends.
    ++m_session.m_driverParamsMemos;
}

TDriverParamsMemo::~TDriverParamsMemo()
{
    if (--m_session.m_driverParamsMemos == 0)
        m_session.ForgetDriverParams();
}

TSaveBatch::TSaveBatch(TSession &session) : m_session(session)
{
    ++m_session.m_saveBatches;
}

TSaveBatch::~TSaveBatch()
{
    // Only a batch left without Commit gives back its count here. When the outermost such batch
    // ends, the due save and the waiting callbacks are discarded, so an abandoned batch saves
    // nothing.
    if (m_open && --m_session.m_saveBatches == 0) {
        m_session.m_saveDue = false;
        m_session.m_afterSaved.clear();
    }
}

bool TSaveBatch::Commit()
{
    m_open = false;
    // An inner Commit only gives back its count and returns false. With A holding B, B.Commit
    // returns false and A.Commit saves once.
    if (--m_session.m_saveBatches > 0)
        return false;
    // Taken before the save: a failed save drops them.
    const auto afterSaved = std::exchange(m_session.m_afterSaved, {});
    // Cleared before the save, which now runs with the count at 0 and so really saves. If it
    // throws, the due flag and the callbacks are both gone.
    if (!std::exchange(m_session.m_saveDue, false))
        return false;
    m_session.SaveConfigFile();
    for (const auto &done : afterSaved)
        done();
    return true;
}

bool TSession::ReloadConfigFile(bool discard)
{
    ForgetDriverParams();
    hDBISes handle = Handle();
    uint16_t reloaded = 0;
    Finish(*this,
           dbi::DbiReloadCfg(handle, discard ? DBIRELOAD_DISCARD : DBIRELOAD_KEEP, &reloaded));
    // True when the engine reports that it reloaded; discard selects DBIRELOAD_DISCARD instead of
    // DBIRELOAD_KEEP.
    return reloaded != 0;
}

bool TSession::ConfigFileChangedOnDisk()
{
    hDBISes handle = Handle();
    uint16_t changed = 0;
    Finish(*this, dbi::DbiReloadCfg(handle, DBIRELOAD_CHECK, &changed));
    return changed != 0;
}

quint32 TSession::ConfigTakenFromDisk()
{
    hDBISes handle = Handle();
    uint32_t taken = 0;
    // A fixed 4-byte property, so no length pointer is passed.
    Finish(*this, dbi::DbiGetProp(handle, sesCFGTAKEN, &taken, sizeof taken, nullptr));
    return taken;
}

TDatabase *TSession::OpenDatabase(const QString &name, const QStringList &params)
{
    Handle();
    // A listed database of that name is opened again with params. Otherwise a temporary one is
    // made; it belongs to the session, is deleted by CloseDatabase or Close, and the unique_ptr
    // frees it if Open throws.
    TDatabase *database = FindDatabase(name);
    if (database) {
        database->Open(params);
        return database;
    }
    auto temporary = std::make_unique<TDatabase>(*this);
    temporary->SetTemporary(true);
    temporary->SetDatabaseName(name);
    temporary->Open(params);
    return temporary.release();
}

TDatabase *TSession::FindDatabase(const QString &name) const
{
    for (TDatabase *database : m_databases) {
        // Compared case-insensitively, so "Demo" finds "DEMO"; the first match in adding order
        // wins.
        if (database->DatabaseName().compare(name, Qt::CaseInsensitive) == 0)
            return database;
    }
    return nullptr;
}

void TSession::CloseDatabase(TDatabase *database)
{
    // A null database is ignored.
    if (!database)
        return;
    if (database->Temporary())
        delete database;  // closes it, with the close notification
    else
        database->Close();
}

int TSession::AddInitHook(InitHook hook)
{
    InitHooks &hooks = Hooks();
    // The hook runs at every later Open of any session, after its handle is set.
    const int id = hooks.nextId++;
    hooks.hooks.emplace_back(id, std::move(hook));
    return id;
}

void TSession::RemoveInitHook(int id)
{
    auto &hooks = Hooks().hooks;
    // An unknown or already removed id is ignored.
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(),
                               [id](const auto &entry) { return entry.first == id; }),
                hooks.end());
}

void TSession::EngineNotify(hDBISes, uint16_t event, const char *name, hDBIDb database, void *self)
{
    // Only queued: the handler runs once the engine call has returned (DeliverNotifications).
    auto *session = static_cast<TSession *>(self);
    PendingNotification pending{event, FromEngine(name), database};
    // The component of a closed database is looked up now, while its handle still matches; by
    // delivery time the handle may have changed.
    if (event == DBINOTIFY_DBCLOSED && database) {
        auto found = std::find_if(session->m_databases.begin(), session->m_databases.end(),
                                  [&](TDatabase *db) { return db->m_handle == database; });
        if (found != session->m_databases.end())
            pending.closed = *found;
    }
    session->m_pending.push_back(std::move(pending));
}

void TSession::DeliverNotifications()
{
    if (m_delivering)
        return;  // the outer delivery takes what a handler's own calls queued
    // The Reset guard clears the flag even when a handler throws, and notifications not yet
    // delivered stay queued for the next delivery.
    m_delivering = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_delivering};
    while (!m_pending.empty()) {
        // Copied and removed before its handler runs, front first in the engine's order, so a
        // handler that throws or queues more never sees the same entry twice.
        const PendingNotification pending = m_pending.front();
        m_pending.erase(m_pending.begin());
        switch (pending.event) {
        case DBINOTIFY_ALIASADDED:
            Notify(TDatabaseEvent::dbAddAlias, nullptr, pending.name);
            break;
        case DBINOTIFY_ALIASDELETED:
            Notify(TDatabaseEvent::dbDeleteAlias, nullptr, pending.name);
            break;
        case DBINOTIFY_DBOPENED: {
            // Only the session's own databases are reported; one opened by a direct engine
            // call has no component to hand on.
            auto found = std::find_if(m_databases.begin(), m_databases.end(), [&](TDatabase *db) {
                return db->m_handle == pending.database;
            });
            if (found == m_databases.end() || !pending.database)
                break;
            Notify(TDatabaseEvent::dbOpen, *found, (*found)->DatabaseName());
            break;
        }
        case DBINOTIFY_DBCLOSED: {
            // Found when the engine closed it: the database may have cleared its handle since,
            // or opened again under a new one. One freed since was reported as it went.
            TDatabase *database = pending.closed;
            if (!database)
                break;
            if (database->m_handle == pending.database)
                database->m_handle = nullptr;
            Notify(TDatabaseEvent::dbClose, database, database->DatabaseName());
            break;
        }
        default:
            break;
        }
    }
}

void TSession::Notify(TDatabaseEvent event, TDatabase *database, const QString &name)
{
    // A copy: the handler may replace itself.
    const TDatabaseNotifyEvent handler = m_onDBNotify;
    if (handler)
        handler(event, database, name);
}

void TSession::AddDatabase(TDatabase *database)
{
    m_databases.push_back(database);
}

void TSession::RemoveDatabase(TDatabase *database)
{
    // A close still queued for this database is reported now, while the object exists, and removed
    // from the queue so delivery never touches the freed object.
    const auto closes = [database](const PendingNotification &pending) {
        return pending.closed == database;
    };
    const bool closePending = std::any_of(m_pending.begin(), m_pending.end(), closes);
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), closes), m_pending.end());
    if (closePending) {
        try {
            Notify(TDatabaseEvent::dbClose, database, database->DatabaseName());
        } catch (const std::exception &) {
            // Called while the database is destroyed, which cannot report; the handler's own
            // state is what it made of the close.
        }
    }
    m_databases.erase(std::remove(m_databases.begin(), m_databases.end(), database),
                      m_databases.end());
}

TConfigModeScope::TConfigModeScope(TSession &session, TConfigModes modes)
    : m_session(session), m_previous(session.ConfigMode())
{
    // The previous mode is recorded first. If setting the new one throws, the constructor fails
    // and no restore happens.
    session.SetConfigMode(modes);
}

TConfigModeScope::~TConfigModeScope()
{
    try {
        m_session.SetConfigMode(m_previous);
    } catch (const std::exception &) {
        // The engine took this set before; the session's own record goes back regardless and
        // reaches the engine with the next change of mode.
        m_session.m_configMode = m_previous;
    }
}
