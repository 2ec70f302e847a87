#include "databases/databases.h"

#include "databases/admincontext.h"
#include "databases/aliasclasses.h"
#include "databases/db.h"
#include "databases/nodehelpers.h"

#include "framework/explorelist.h"
#include "framework/zavroot.h"
#include "shell/database.h"
#include "shell/dbengineerror.h"
#include "shell/enginestrings.h"
#include "shell/enginetable.h"

#include <QSet>

#include <utility>
#include <vector>

namespace {

int CompareAliasNames(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

// Session property 0x2000F: set to 1 so that the engine re-reads a configuration file changed
// on disk, then put back as it was.
void PrepareAliasListing(hDBISes session)
{
    const auto read = [session] {
        uint16_t value = 0;
        uint16_t length = 0;
        DbiCheck(myr::dbi::DbiGetProp(session, sesCFGREFRESH, &value, sizeof value, &length));
        return value;
    };
    const uint16_t first = read();
    if (first != 1)
        DbiCheck(myr::dbi::DbiSetProp(session, sesCFGREFRESH, 1));
    if (read() != first)
        DbiCheck(myr::dbi::DbiSetProp(session, sesCFGREFRESH, first));
}

}  // namespace

// ---- helpers

TDatabases *FindDatabasesNode(const TZaVContext &context)
{
    TZaVRoot *root = context.Root();
    if (!root)
        return nullptr;
    return static_cast<TDatabases *>(root->Children()->FindByClass(ClassOf<TDatabases>()));
}

TConfigModes CurrentViewMask(const TZaVContext &context)
{
    TDatabases *databases = FindDatabasesNode(context);
    return databases ? databases->ViewMask() : kAllConfigModes;
}

std::optional<TConfigMode> FindAliasMode(TSession &session, const QString &name,
                                         TConfigModes modeSet, QString *driver)
{
    session.Handle();
    TConfigModeScope restore(session, session.ConfigMode());
    const std::string engineName = myr::ToEngine(name);
    for (TConfigMode mode : kConfigModesHighestFirst) {
        if (!modeSet.testFlag(mode))
            continue;
        session.SetConfigMode(mode);
        DBDesc desc{};
        if (myr::dbi::DbiGetDatabaseDesc(engineName.c_str(), &desc) == DBIERR_NONE) {
            if (driver) {
                desc.szDbType[sizeof desc.szDbType - 1] = '\0';
                *driver = myr::FromEngine(desc.szDbType);
            }
            return mode;
        }
    }
    return std::nullopt;
}

TNotifyOff::TNotifyOff(TSession &session) : m_session(session), m_previous(session.OnDBNotify())
{
    m_session.SetOnDBNotify({});
}

TNotifyOff::~TNotifyOff()
{
    m_session.SetOnDBNotify(std::move(m_previous));
}

// ---- TDatabases

TDatabases::TDatabases(TExploreObject *parent) : TExploreObject(parent)
{
    SetCapabilities(ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::New | ZaVOp::Refresh);
    SetName(QStringLiteral("Databases"));
    Children()->SetCompare(CompareAliasNames, &TExploreList::FoldedKey);

    TSession &session = EngineSession(*this);
    hDBISes handle = session.Handle();
    DbiCheck(myr::dbi::DbiSetCurrSession(handle));

    m_previousNotify = session.OnDBNotify();
    session.SetOnDBNotify([this, previous = m_previousNotify](
                              TDatabaseEvent event, TDatabase *database, const QString &name) {
        if (previous)
            previous(event, database, name);
        DBNotify(event, database, name);
    });
    m_viewMask = kAllConfigModes;
}

void TDatabases::BeforeDestruction()
{
    EngineSession(*this).SetOnDBNotify(std::move(m_previousNotify));
    TExploreObject::BeforeDestruction();
}

QString TDatabases::GetStatusText()
{
    return QStringLiteral("All Database Aliases");
}

void TDatabases::LoadChildren()
{
    TSession &session = EngineSession(*this);
    PrepareAliasListing(session.Handle());
    TConfigModeScope restore(session, session.ConfigMode());
    std::vector<std::pair<TConfigMode, std::vector<std::pair<QString, QString>>>> lists;
    for (TConfigMode mode : kConfigModesHighestFirst) {
        if (!m_viewMask.testFlag(mode))
            continue;
        session.SetConfigMode(mode);
        lists.emplace_back(mode, session.GetAliasNamesAndDrivers());
    }
    // An alias listed by a higher mode hides its namesakes below; only names that a lower list
    // may repeat are remembered (the last list, usually the long one, is never looked up).
    size_t last = lists.size();
    while (last > 0 && lists[last - 1].second.empty())
        --last;
    QSet<QString> listed;
    // The class of each driver, looked up once: lists name only a few drivers.
    std::vector<std::pair<QString, TExploreClass>> classes;
    const auto classFor = [&classes](const QString &driver) {
        for (const auto &[known, cls] : classes)
            if (known == driver)
                return cls;
        if (classes.size() >= 32)
            return AliasClassFor(driver);
        classes.emplace_back(driver, AliasClassFor(driver));
        return classes.back().second;
    };
    // Nodes a path lookup made before (LoadChildNamed) stay: their aliases are not made again.
    QSet<QString> madeBefore;
    for (TExploreObject *child : Children()->Items())
        if (child->EditState() != ZaVEdit::New)
            madeBefore.insert(child->Name().toCaseFolded());
    for (size_t i = 0; i < last; ++i) {
        const bool check = !listed.isEmpty();
        const bool remember = i + 1 < last;
        for (const auto &[name, driver] : lists[i].second) {
            if (check || remember) {
                const QString key = name.toCaseFolded();
                if (check && listed.contains(key))
                    continue;
                if (remember)
                    listed.insert(key);
            }
            if (!madeBefore.isEmpty() && madeBefore.contains(name.toCaseFolded()))
                continue;
            CreateAliasNode(name, driver, lists[i].first, classFor(driver));
        }
        lists[i].second = {};
    }
    Children()->Sort();
}

bool TDatabases::LoadChildNamed(const QString &name, TExploreObject **child)
{
    // As LoadChildren would make it: the highest mode that lists the name, spelled as listed.
    *child = nullptr;
    if (!m_lookupsMakeOne)
        return false;
    TSession &session = EngineSession(*this);
    PrepareAliasListing(session.Handle());
    TConfigModeScope restore(session, session.ConfigMode());
    for (TConfigMode mode : kConfigModesHighestFirst) {
        if (!m_viewMask.testFlag(mode))
            continue;
        session.SetConfigMode(mode);
        if (const auto found = session.FindAliasNameAndDriver(name)) {
            *child = CreateAliasNode(found->first, found->second, mode);
            return true;
        }
    }
    return true;
}

TDb *TDatabases::CreateAliasNode(const QString &name, const QString &driver, TConfigMode mode,
                                 TExploreClass cls)
{
    TExploreObject *object = (cls ? cls : AliasClassFor(driver))->Create(this);
    auto *node = dynamic_cast<TDb *>(object);
    if (!node)
        RaiseInternalError(QStringLiteral("Alias class is no TDb"));
    node->SetDriverName(driver);
    node->SetConfigMode(mode);
    node->SetName(name);
    if (!name.isEmpty()) {
        TDatabase *database = EngineSession(*this).FindDatabase(name);
        if (database && database->Connected())
            node->AttachDatabase(database);
    }
    return node;
}

TDb *TDatabases::FindAlias(const QString &name) const
{
    for (TExploreObject *child : Children()->Items()) {
        if (child->Name().compare(name, Qt::CaseInsensitive) == 0)
            return dynamic_cast<TDb *>(child);
    }
    return nullptr;
}

void TDatabases::DoRefresh()
{
    EngineSession(*this).ReloadConfigFile();  // another program may have saved the file
    RefreshOpenChildrenOrUnload(this);
    TExploreObject::DoRefresh();
}

void TDatabases::FollowEngine()
{
    if (!Children()->Loaded())
        return;
    QSet<QString> shown;
    for (TExploreObject *child : Children()->Items())
        shown.insert(child->Name().toCaseFolded());
    QSet<QString> listed;
    QStringList gained;
    {
        TSession &session = EngineSession(*this);
        TConfigModeScope restore(session, session.ConfigMode());
        for (TConfigMode mode : kConfigModesHighestFirst) {
            if (!m_viewMask.testFlag(mode))
                continue;
            session.SetConfigMode(mode);
            for (const auto &[name, driver] : session.GetAliasNamesAndDrivers()) {
                const QString key = name.toCaseFolded();
                if (!shown.contains(key) && !listed.contains(key))
                    gained << name;
                listed.insert(key);
            }
        }
    }
    const QList<TExploreObject *> children = Children()->Items();
    for (TExploreObject *child : children) {
        if (child->EditState() == ZaVEdit::Unchanged &&
            !listed.contains(child->Name().toCaseFolded()))
            child->Release();
    }
    for (const QString &name : gained)
        AliasAdded(name);
}

void TDatabases::DoCreateChild(TExploreObject *&child, const QVariant &argument)
{
    child = CreateAliasNode(QString(), argument.toString(), TConfigMode::Persistent);
    TExploreObject::DoCreateChild(child, argument);
}

quint32 TDatabases::GetLinkKinds(TExploreObject *other) const
{
    auto *source = dynamic_cast<TDb *>(other);
    if (!source || source->EditState() == ZaVEdit::Deleted || !(EnabledOps() & ZaVOp::New))
        return 0;
    return LinkKindBit(TLinkKind::Copy);
}

void TDatabases::DoLink(TExploreObject *&object, TLinkKind kind)
{
    Q_UNUSED(kind);
    auto *source = dynamic_cast<TDb *>(object);
    object = nullptr;
    if (!source)
        return;
    // Made as New makes a child, so that the copy's creation step is an edit that EndEdit
    // ends, as for any new node the window adopts.
    object = CreateChild(source->DriverName());
    static_cast<TDb *>(object)->CopyPropertyValues(source);
}

void TDatabases::DBNotify(TDatabaseEvent event, TDatabase *database, const QString &name)
{
    // Before the first listing there are no nodes to keep up to date: the listing reads the
    // engine's state as it is then.
    if (!Children()->Loaded())
        return;
    switch (event) {
    case TDatabaseEvent::dbOpen:
    case TDatabaseEvent::dbClose:
        if (database) {
            TDb *node = FindAlias(database->DatabaseName());
            // A late close of a database the node has already let go of changes nothing.
            if (node && (event == TDatabaseEvent::dbOpen || node->Database() == database))
                node->AttachDatabase(event == TDatabaseEvent::dbOpen ? database : nullptr);
        }
        break;
    case TDatabaseEvent::dbAddAlias:
        AliasAdded(name);
        break;
    case TDatabaseEvent::dbDeleteAlias:
        AliasDeleted(name);
        break;
    default:
        break;
    }
}

void TDatabases::AliasAdded(const QString &name)
{
    QString driver;
    const std::optional<TConfigMode> mode =
        FindAliasMode(EngineSession(*this), name, kAllConfigModes, &driver);
    if (!mode)
        return;
    TDb *node = FindAlias(name);
    if (node && node->DriverName() != driver) {
        node->Release();
        node = nullptr;
    }
    if (node) {
        node->SetConfigMode(*mode);
        return;
    }
    node = CreateAliasNode(name, driver, *mode);
    if (node->EndBusy(ZaVBusy::Idle) >= 0)
        node->PlaceInParent();
}

void TDatabases::AliasDeleted(const QString &name)
{
    // An alias the view does not show (a session alias under a persistent-only view) has no
    // node; its deletion has happened all the same and is no error of the caller's.
    TDb *node = FindAlias(name);
    if (!node)
        return;
    QString driver;
    const std::optional<TConfigMode> mode =
        FindAliasMode(EngineSession(*this), name, ConfigModesBelow(node->ConfigMode()), &driver);
    if (mode && driver == node->DriverName())
        node->SetConfigMode(*mode);
    else
        node->Release();
}
