#pragma once

// TDb: one engine alias in the Databases tree, with its driver shown as "Type" and its
// parameters as editable rows. Create, rename, delete and apply reach the engine in the
// alias's configuration mode and save the configuration file (not for session aliases).
// TDbODBC and TDbOLEDB differ only in their type name.
// Open, the node holds what its database holds: the object sets of dbobjects.h, filled from
// the database's catalog; closing the alias removes them.

#include "eobjects/eroot.h"
#include "shell/connectiontest.h"
#include "shell/datacursor.h"
#include "shell/session.h"

#include "framework/property.h"
#include "framework/userinterface.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDatabase;
class TUserInterface;

// Before an open transaction of database is left behind (its alias closes, the window goes):
// asks ui whether to keep its changes. Yes commits, No rolls back; false when the user
// cancels, and the transaction stays open. True at once when no transaction is open.
bool ConfirmEndTransaction(TUserInterface &ui, TDatabase &database);

// The text a property shows to people (the inspector, myrcfg show): a login secret that a
// configuration file holds (a PASSWORD, which the engine itself never stores) as "********",
// every other value as GetText(1) gives it.
bool IsSecretSetting(const QString &name);
QString ShownText(TEProperty &property);

// The read-only "Type" row: the alias's driver.
class TDbAliasIdentity : public TEProperty {
public:
    explicit TDbAliasIdentity(TEPropertyDefs *owner);
    QString GetDescription() override;
};

// One alias parameter (NAME=VALUE).
class TDbAliasProperty : public TEProperty {
public:
    TDbAliasProperty(TEPropertyDefs *owner, const QString &line);
    // The engine's description under \DRIVERS\<driver or ODBC>\DB OPEN.
    QString GetDescription() override;
    // Compared with the value a new alias of the driver gets.
    bool DiffersFromDefault() override;
};

class TDb : public TERoot {
    MYR_EXPLORE_CLASS(TDb, TERoot)
public:
    explicit TDb(TExploreObject *parent);

    // The attached open database, or null.
    TDatabase *Database() const { return m_shown ? m_shown->Database : nullptr; }
    // The driver; looked up (and kept) on first use when it was not given.
    QString DriverName();
    void SetDriverName(const QString &driver) { m_driverName = driver; }
    // The mode the alias was found or created in (persistent before it is set).
    TConfigMode ConfigMode() const { return m_configMode.value_or(TConfigMode::Persistent); }
    // Closes the node, stores the mode, discards the loaded properties; rename and delete
    // are offered in the persistent and session modes only.
    void SetConfigMode(TConfigMode mode);
    // Attaches the session's database (or none) and follows its open state.
    void AttachDatabase(TDatabase *database);
    // The parameters as NAME=VALUE lines; emptied values give NAME= when keepEmpty is set,
    // else no line.
    QStringList ParameterLines(bool keepEmpty);
    // The value a new alias of the driver gives the parameter; nullopt when it has none.
    std::optional<QString> DriverDefault(const QString &name);
    // A row for a setting the alias does not hold (one its driver does not list), empty until
    // set; Apply stores it with the alias's other settings (an alias the engine holds already is
    // written anew with all of them, as a rename writes it: the engine's merge-write changes
    // only the settings an alias holds).
    TEProperty *AddSetting(const QString &name);
    // A new alias keeps the values emptied on it (NAME=) instead of taking the driver's defaults
    // for them, as an alias read back from a document must.
    void KeepEmptiedValues() { Shown().KeepEmptied = true; }
    // Login values for the next open only (PASSWORD=...), over the alias's parameters: never
    // stored, and dropped once that open ran.
    void SetOpenParams(QStringList params) { Shown().OpenParams = std::move(params); }
    // The login the window asks for before the alias opens: an ODBC-bridge alias with a USER
    // NAME whose data source carries no password and has users (not an SQLite file); nullopt
    // when the alias opens without one.
    std::optional<TLoginRequest> LoginToAsk();
    // A test of the alias as the engine holds it (the applied parameters, not pending edits);
    // raises the engine's error for an alias the engine does not have (a new one).
    TConnectionTest ConnectionTest();
    // Asks for the login of a test by the rules of an open (also while the alias is open) and
    // gives the test the user name and password typed; false when the user cancels.
    bool AskTestLogin(TConnectionTest &test);

    void SetName(const QString &name) override;
    TObjectKind GetKind() const override;
    QString GetTypeName() const override;
    bool IsOpen() const override;
    void DoSetOpen(bool open) override;
    void LoadProperties() override;
    // Lets the rows go, to be read again on next use, when the engine's settings of the alias
    // differ from the ones they were read from; rows with edits stay.
    void FollowEngineSettings();
    // The definition list "<type name>:Objects" (this program's text has none), then, while
    // the alias is open, one reference per object set its catalog fills: "Tables" and "Views"
    // always, "Procedures" where the database lists any.
    void FillObjectRefs(TEObjectRefs &refs) override;
    // Opens the alias and makes its object sets (TDbObjectSet).
    void LoadChildren() override;
    // Drops the catalog too: the next load reads it again.
    void DoRefresh() override;
    // The tables, views and procedures of the open database, read on first use and kept until
    // the alias closes or is refreshed; reread reads them again. EDBEngineError with the
    // driver's errors (or, for a STANDARD alias, why its folder cannot be read).
    const QList<TCatalogEntry> &Catalog(bool reread = false);

    TZaVErrorPtr CheckName(const QString &name) override;
    void AttachEditor(TEProperty *property) override;
    void DoCreateChild(TExploreObject *&child, const QVariant &argument) override;
    void DoRename(const QString &name) override;
    void DoDelete() override;
    void DoApply() override;
    void DoCancel() override;

private:
    // The mode the node's engine steps run in: its own, persistent for a virtual alias.
    TConfigModes StepModes() const;
    void SaveConfig();
    void RenameInEngine(const QString &oldName, const QString &newName);
    void DiscardProperties();

    // Asks for the login LoginToAsk gives and returns it as the lines for this open only (none
    // when no login is asked); EAbortOp when the user cancels.
    QStringList AskLogin();
    // The login an open of the alias asks for, whether or not the program holds it open.
    std::optional<TLoginRequest> LoginOfAlias();
    // The user's answer to request (EZaVError for a line break), nullopt on Cancel.
    static std::optional<TLoginAnswer> AskFor(const TLoginRequest &request);

    // Lets go of what the open database held: the catalog and the object sets.
    void DropCatalog();

    // What an alias holds once it is shown, edited or opened; most aliases of a long list
    // never are, so it is made on first use.
    struct TShownState {
        TDatabase *Database = nullptr;  // the attached open database
        std::optional<QList<TCatalogEntry>> Catalog;
        QStringList OpenParams;
        // The driver's parameters for a new alias, read on first use with the properties.
        std::optional<QStringList> DriverDefaults;
        // The engine's lines the rows were read from (none for a new alias).
        QStringList ReadLines;
        bool SettingsAdded = false;  // AddSetting gave a row the engine's alias does not hold
        bool KeepEmptied = false;
    };
    TShownState &Shown();

    QString m_driverName;
    std::optional<TConfigMode> m_configMode;
    std::unique_ptr<TShownState> m_shown;
};

class TDbODBC : public TDb {
    MYR_EXPLORE_CLASS(TDbODBC, TDb)
public:
    explicit TDbODBC(TExploreObject *parent);
    QString GetTypeName() const override;
};

class TDbOLEDB : public TDb {
    MYR_EXPLORE_CLASS(TDbOLEDB, TDb)
public:
    explicit TDbOLEDB(TExploreObject *parent);
    QString GetTypeName() const override;
};

// The help context of an alias node of that driver, from the definition text.
THelpContext AliasHelpContext(const QString &driver);
