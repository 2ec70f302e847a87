#pragma once

// TSession: the program's session with the engine. It starts the engine through the loader,
// holds the configuration mode set, reads and writes aliases, drivers and configuration
// sections as NAME=VALUE lines, opens databases and passes the engine's notifications on.

#include "shell/configmodes.h"
#include "velko.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TDatabase;

enum class TDatabaseEvent {
    dbOpen,
    dbClose,
    dbAdd,
    dbRemove,
    dbAddAlias,
    dbDeleteAlias,
    dbAddDriver,
    dbDeleteDriver
};

// A session notification: the event, the database for dbOpen and dbClose (else null) and
// the name of the alias, database or driver.
using TDatabaseNotifyEvent =
    std::function<void(TDatabaseEvent event, TDatabase *database, const QString &name)>;

class TSession {
public:
    TSession();
    ~TSession();  // closes the session when it is still active
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    // The engine session; the first access starts the engine (LibLdrInitEngine, interface
    // version 400), runs the initialisation hooks and installs the notifications.
    hDBISes Handle();
    bool Active() const { return m_handle != nullptr; }
    void Open();
    // The configuration file the engine starts on instead of the registered default
    // (CONFIGFILE01); empty for the default. Used when this session next starts the engine.
    static void SetStartConfigFile(const QString &file);
    static QString StartConfigFile();
    // The engine's active configuration file at its full length; empty while the built-in
    // defaults are in use.
    QString ActiveConfigFile();
    // Why the engine would now refuse another active configuration file (other MYR engine
    // applications run, or it cannot tell); empty when it would take one.
    QString ActiveConfigLocked();
    // Raises the engine's error (it names the file and, for a malformed file, the line) when
    // the engine cannot read `file` as a configuration file; nothing otherwise.
    static void CheckConfigFile(const QString &file);
    // Closes every database of the session and ends this session's use of the engine
    // (LibLdrExitEngine).
    void Close();

    TConfigModes ConfigMode() const { return m_configMode; }
    void SetConfigMode(TConfigModes modes);

    QStringList GetAliasNames();
    // Every alias with its driver, in one engine call.
    std::vector<std::pair<QString, QString>> GetAliasNamesAndDrivers();
    // The engine's alias list of the current modes as the engine writes it: a line for each
    // alias, name TAB driver. Two lists hold the same aliases and drivers when their bytes are
    // equal, and a run of whole lines of one is part of a list too.
    QByteArray AliasListBytes();
    // The aliases and drivers of such a list or part of one.
    static std::vector<std::pair<QString, QString>> AliasNamesAndDrivers(const QByteArray &list);
    // The alias whose name equals name ignoring letter case, as the list spells it, and its
    // driver; nullopt when there is none. One engine call; nothing is made for the others.
    std::optional<std::pair<QString, QString>> FindAliasNameAndDriver(const QString &name);
    QStringList GetAliasParams(const QString &alias);
    QString GetAliasDriverName(const QString &alias);
    void AddAlias(const QString &name, const QString &driver, const QStringList &params);
    void DeleteAlias(const QString &name);
    void ModifyAlias(const QString &name, const QStringList &params);

    // "STANDARD" first, then the engine's driver types.
    QStringList GetDriverNames();
    // While a TDriverParamsMemo is open, each driver's parameters are read from the engine once
    // per configuration mode, until a change of drivers or sections, a reload or a save.
    QStringList GetDriverParams(const QString &driver);
    void AddDriver(const QString &name, const QStringList &params);
    void DeleteDriver(const QString &name);
    void ModifyDriver(const QString &name, const QStringList &params);

    // The settings of the configuration section at `path` ("\DRIVERS\ORACLE\INIT").
    QStringList GetConfigParams(const QString &path);
    // Merge-writes the lines into the section: only settings the section has are changed.
    void ModifyConfigParams(const QString &path, const QStringList &params);
    // The same, and a setting the section lacks is added (a setting beyond the engine's list).
    void AddConfigParams(const QString &path, const QStringList &params);
    // Saves the configuration file; while a TSaveBatch is open only notes that a save is due.
    void SaveConfigFile();
    // Runs done once the changes made so far are on disk: at once outside a save batch, else
    // after the batch's save succeeded; never when that save fails or the batch is dropped.
    void AfterSaved(std::function<void()> done);
    // Re-reads the active configuration file when another program changed it; unsaved engine
    // changes stay on top of it or, with discard, are dropped. True when the configuration
    // changed.
    bool ReloadConfigFile(bool discard = false);
    // Whether another program changed the active configuration file since the engine read or
    // wrote it (nothing is read into memory).
    bool ConfigFileChangedOnDisk();
    // Counts the times the engine's configuration took in what another program saved (a
    // reload of a changed file, a save merged with another program's save or refused over
    // one): when it moved, what is shown of the configuration must be read again.
    quint32 ConfigTakenFromDisk();

    // The session's database of that name, opened; a temporary one when there is none. params:
    // NAME=VALUE lines over the alias's parameters for this open only (PASSWORD).
    TDatabase *OpenDatabase(const QString &name, const QStringList &params = {});
    // The session's database of that name (without regard to case), or null.
    TDatabase *FindDatabase(const QString &name) const;
    // Closes the database; a temporary one (the session's own, made by OpenDatabase) is freed
    // too. Temporary databases are freed here or when the session ends, nowhere else.
    void CloseDatabase(TDatabase *database);
    const std::vector<TDatabase *> &Databases() const { return m_databases; }

    const TDatabaseNotifyEvent &OnDBNotify() const { return m_onDBNotify; }
    void SetOnDBNotify(TDatabaseNotifyEvent handler) { m_onDBNotify = std::move(handler); }

    // Steps run every time a session starts the engine (after it is up, before Handle
    // returns). Returns an id for RemoveInitHook.
    using InitHook = std::function<void(TSession &)>;
    static int AddInitHook(InitHook hook);
    static void RemoveInitHook(int id);

    // Engine notifications that arrived during the last engine call, passed to OnDBNotify.
    void DeliverNotifications();

private:
    friend class TDatabase;
    friend class TConfigModeScope;

    // The engine's alias list of the current modes: a line for each alias, name TAB driver.
    QString ReadAliasList();
    // The length of the last alias list, so that the next is read in one engine call.
    uint32_t m_aliasListLength = 0;

    struct PendingNotification {
        uint16_t event;
        QString name;
        hDBIDb database;
        // For a close: the session's database of that handle when the engine closed it (the
        // handle is cleared before the notification is delivered).
        TDatabase *closed = nullptr;
    };
    static void EngineNotify(hDBISes session, uint16_t event, const char *name, hDBIDb database,
                             void *self);

    void Notify(TDatabaseEvent event, TDatabase *database, const QString &name);
    void AddDatabase(TDatabase *database);
    // A close notification of the database still held back is delivered first: whoever keeps
    // the database hears of its close before it is gone.
    void RemoveDatabase(TDatabase *database);
    // Runs an engine call that writes text into a buffer, growing the buffer as needed.
    // initial: the buffer's first size.
    template<class Call>
    std::string ReadText(Call call, size_t initial = 4096);
    // The lines of an engine call fn(args..., buffer, size, &length).
    template<class Fn, class... Args>
    QStringList ReadLines(Fn fn, Args... args);

    hDBISes m_handle = nullptr;
    TConfigModes m_configMode = kAllConfigModes;
    TDatabaseNotifyEvent m_onDBNotify;
    std::vector<TDatabase *> m_databases;
    std::vector<PendingNotification> m_pending;
    bool m_delivering = false;
    friend class TSaveBatch;
    friend class TDriverParamsMemo;
    // Drops what the memo holds: the drivers' parameters may have changed.
    void ForgetDriverParams() { m_driverParams.clear(); }
    int m_driverParamsMemos = 0;
    std::vector<std::pair<std::pair<QString, TConfigModes>, QStringList>> m_driverParams;
    int m_saveBatches = 0;
    bool m_saveDue = false;
    std::vector<std::function<void()>> m_afterSaved;
};

// Switches a session's configuration mode for a scope and puts the previous one back,
// also when the scope is left by an exception.
// Many changes, one save: while it is open the session's saves are held back; Commit saves
// once when any was asked for. Closed without Commit (a change failed), nothing is saved.
class TSaveBatch {
public:
    explicit TSaveBatch(TSession &session);
    ~TSaveBatch();
    TSaveBatch(const TSaveBatch &) = delete;
    TSaveBatch &operator=(const TSaveBatch &) = delete;
    // Saves when a save was asked for since the batch opened; returns whether it saved.
    bool Commit();

private:
    TSession &m_session;
    bool m_open = true;
};

// Many aliases made one after another (an import) read their driver's parameters once: while
// it is open, the session keeps what GetDriverParams read.
class TDriverParamsMemo {
public:
    explicit TDriverParamsMemo(TSession &session);
    ~TDriverParamsMemo();
    TDriverParamsMemo(const TDriverParamsMemo &) = delete;
    TDriverParamsMemo &operator=(const TDriverParamsMemo &) = delete;

private:
    TSession &m_session;
};

class TConfigModeScope {
public:
    TConfigModeScope(TSession &session, TConfigModes modes);
    ~TConfigModeScope();
    TConfigModeScope(const TConfigModeScope &) = delete;
    TConfigModeScope &operator=(const TConfigModeScope &) = delete;

private:
    TSession &m_session;
    TConfigModes m_previous;
};
