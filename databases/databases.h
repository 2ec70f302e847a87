#pragma once

// TDatabases: the "Databases" branch root, one node per engine alias. It lists the aliases by
// configuration mode (each alias once, in the highest mode it exists in), follows the
// session's notifications (aliases added and deleted, databases opened and closed), creates
// new alias nodes and takes copies of dragged aliases.

#include "framework/exploreobject.h"
#include "shell/session.h"

#include <QString>

#include <optional>

class TDatabase;
class TZaVContext;
class TDb;

class TDatabases : public TExploreObject {
    MYR_EXPLORE_CLASS(TDatabases, TExploreObject)
public:
    explicit TDatabases(TExploreObject *parent);

    // The configuration modes the trees show.
    TConfigModes ViewMask() const { return m_viewMask; }
    // Stores the mask; the caller refreshes the trees that show it.
    void SetViewMask(TConfigModes mask) { m_viewMask = mask & kAllConfigModes; }
    // Whether a lookup by name in the list not loaded makes the one alias it names
    // (LoadChildNamed) rather than every alias; for a program that runs one command and
    // follows no session notifications about the others, such as myrcfg.
    void SetLookupsMakeOneAlias(bool one) { m_lookupsMakeOne = one; }

    void LoadChildren() override;
    bool LoadChildNamed(const QString &name, TExploreObject **child) override;
    void DoRefresh() override;
    // argument: the driver name of the new alias.
    void DoCreateChild(TExploreObject *&child, const QVariant &argument) override;
    void DoLink(TExploreObject *&object, TLinkKind kind) override;
    quint32 GetLinkKinds(TExploreObject *other) const override;
    // "All Database Aliases".
    QString GetStatusText() override;

    // A node for the alias, of the class the registry gives its driver; it keeps its
    // creation hold (the caller or the loading step ends it).
    // cls, when given, is that class (looked up once per driver by a caller making many).
    TDb *CreateAliasNode(const QString &name, const QString &driver, TConfigMode mode,
                         TExploreClass cls = nullptr);
    // The alias node of that name, without loading the list; null when none.
    TDb *FindAlias(const QString &name) const;

    // Brings a loaded list in line with the engine while some aliases have pending edits:
    // aliases the engine gained get nodes, unchanged nodes of aliases it lost leave; nodes with
    // edits stay as they are.
    void FollowEngine();

    // The session's notifications as this node handles them (after the previous handler).
    void DBNotify(TDatabaseEvent event, TDatabase *database, const QString &name);

protected:
    void BeforeDestruction() override;

private:
    void AliasAdded(const QString &name);
    void AliasDeleted(const QString &name);

    TConfigModes m_viewMask = kAllConfigModes;
    bool m_lookupsMakeOne = false;
    TDatabaseNotifyEvent m_previousNotify;
};

// The Databases node of the context's root, or null.
TDatabases *FindDatabasesNode(const TZaVContext &context);
// The view mask of the context's Databases node; all modes when there is none.
TConfigModes CurrentViewMask(const TZaVContext &context);

// The engine's description of the alias as the modes of modeSet find it in the session, tried
// from the highest mode down. Returns the mode and sets *driver, or nullopt when no mode has it.
std::optional<TConfigMode> FindAliasMode(TSession &session, const QString &name,
                                         TConfigModes modeSet, QString *driver = nullptr);

// Switches the session's notifications off for a scope and puts the handler back after.
class TNotifyOff {
public:
    explicit TNotifyOff(TSession &session);
    ~TNotifyOff();
    TNotifyOff(const TNotifyOff &) = delete;
    TNotifyOff &operator=(const TNotifyOff &) = delete;

private:
    TSession &m_session;
    TDatabaseNotifyEvent m_previous;
};
