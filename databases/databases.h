#pragma once

// TDatabases: the "Databases" branch root, one node per engine alias. It lists the aliases by
// configuration mode (each alias once, in the highest mode it exists in), follows the
// session's notifications (aliases added and deleted, databases opened and closed), creates
// new alias nodes and takes copies of dragged aliases.

#include "framework/exploreobject.h"
#include "shell/session.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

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

    // Brings a loaded list in line with the engine in place: aliases the engine gained get
    // nodes, nodes of aliases it lost leave, a node whose driver or spelling changed is made
    // anew and one found in another mode takes it; nodes with edits stay as they are, and every
    // other node stays whole. With refresh, an open alias is refreshed and one whose settings
    // were read reads them again when the engine's differ; a list that changed in large part
    // and holds nothing that must stay is emptied instead, to be read again on next use.
    void FollowEngine(bool refresh = false);

    // The session's notifications as this node handles them (after the previous handler).
    void DBNotify(TDatabaseEvent event, TDatabase *database, const QString &name);

protected:
    void BeforeDestruction() override;

private:
    struct TListedAlias {
        QString Name;
        QString Driver;
        TConfigMode Mode;
    };
    // The engine's alias list of each mode of the view, highest first, as the engine writes it.
    using TAliasLists = std::vector<std::pair<TConfigMode, QByteArray>>;
    TAliasLists ReadAliasLists();
    // The aliases of the lists, each once, in the highest mode that lists it.
    static std::vector<TListedAlias> ListAliases(const TAliasLists &lists);
    // What FollowEngine changes: nodes that leave, nodes made anew (driver or spelling), nodes
    // that take another mode, aliases that get nodes.
    struct TFollowPlan {
        QList<TExploreObject *> lost;
        std::vector<std::pair<TDb *, TListedAlias>> changed;
        std::vector<std::pair<TDb *, TConfigMode>> moved;
        std::vector<TListedAlias> gained;
    };
    // Plans the node of an alias (null: none) against the alias as the engine lists it
    // (nullopt: not at all); a node with edits is held back.
    void PlanNode(TDb *node, std::optional<TListedAlias> alias, TFollowPlan &plan);
    // Plans every node against every listed alias.
    void PlanAll(std::vector<TListedAlias> listed, TFollowPlan &plan);
    // Plans the aliases of these case-folded names (with the engine's spelling when known).
    void PlanTouched(const QHash<QString, QString> &touched, TFollowPlan &plan);
    // A node for an alias the list did not have, placed in its sorted place.
    void AddAliasNode(const QString &name, const QString &driver, TConfigMode mode);
    void AliasAdded(const QString &name);
    void AliasDeleted(const QString &name);

    // More changes than this are planned against the whole list, and read again whole when
    // nothing in it must stay.
    static constexpr size_t kManyChanges = 256;

    // The lines of an engine's alias list as numbers (LineKey in databases.cpp): enough to
    // tell which lines changed, and the names of the lines that went, without the text.
    using TLineKeys = std::vector<std::pair<TConfigMode, std::vector<quint64>>>;
    static TLineKeys KeysOf(const TAliasLists &lists);

    TConfigModes m_viewMask = kAllConfigModes;
    // The engine's lists the nodes were last brought in line with.
    TLineKeys m_shownLists;
    // The case-folded names of nodes left as they were for their edits.
    QSet<QString> m_heldBack;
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
