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

#include <algorithm>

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

// A name's part of a line key: its bytes with ASCII letters lowered (the engine's names compare
// without regard to case), hashed (FNV-1a).
quint32 NameKey(QByteArrayView name)
{
    quint32 hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ quint8(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c)) * 16777619u;
    return hash;
}

// One line of an alias list ("name", or "name<TAB>driver") as a number: the key of its name
// in the high half, a hash of the whole line in the low half.
quint64 LineKey(QByteArrayView line)
{
    const qsizetype tab = line.indexOf('\t');
    quint32 hash = 2166136261u;
    for (const char c : line)
        hash = (hash ^ quint8(c)) * 16777619u;
    return quint64(NameKey(tab < 0 ? line : line.first(tab))) << 32 | hash;
}

// Calls visit(line) for each line of a list as TSession reads it: what lies between line
// breaks, without a carriage return at its end.
template<typename Visit>
void ForEachLine(const QByteArray &text, Visit visit)
{
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        QByteArrayView line(text.constData() + from, end - from);
        from = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        visit(line);
    }
}

// A hash of a whole list: the first of its keys, so that a list that did not change is told at
// once, without its lines.
quint64 TextKey(const QByteArray &text)
{
    return quint64(qHash(text, 0));
}

// Where two lists of keys (TextKey, then one LineKey a line) differ: the keys between their
// longest common run of line keys at the start and at the end, as [from, beforeEnd) and
// [from, nowEnd); key n + 1 is line n.
struct TDiffering {
    size_t From = 0, BeforeEnd = 0, NowEnd = 0;
};
TDiffering DifferingLines(const std::vector<quint64> &before, const std::vector<quint64> &now)
{
    const size_t shorter = std::min(before.size(), now.size());
    size_t head = std::min<size_t>(1, shorter);
    while (head < shorter && before[head] == now[head])
        ++head;
    size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    return {head, before.size() - tail, now.size() - tail};
}

// The text of lines [from, end) of a list, each ended by a line break.
QByteArray LinesOf(const QByteArray &text, size_t from, size_t end)
{
    QByteArray lines;
    size_t at = 0;
    ForEachLine(text, [&](QByteArrayView line) {
        if (at >= from && at < end)
            lines.append(line).append('\n');
        ++at;
    });
    return lines;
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

TDatabases::TAliasLists TDatabases::ReadAliasLists()
{
    TSession &session = EngineSession(*this);
    PrepareAliasListing(session.Handle());
    TConfigModeScope restore(session, session.ConfigMode());
    TAliasLists lists;
    for (TConfigMode mode : kConfigModesHighestFirst) {
        if (!m_viewMask.testFlag(mode))
            continue;
        session.SetConfigMode(mode);
        lists.emplace_back(mode, session.AliasListBytes());
    }
    return lists;
}

TDatabases::TLineKeys TDatabases::KeysOf(const TAliasLists &lists)
{
    TLineKeys keys;
    keys.reserve(lists.size());
    for (const auto &[mode, text] : lists) {
        std::vector<quint64> lines;
        lines.reserve(size_t(text.count('\n')) + 2);
        lines.push_back(TextKey(text));
        ForEachLine(text, [&lines](QByteArrayView line) { lines.push_back(LineKey(line)); });
        keys.emplace_back(mode, std::move(lines));
    }
    return keys;
}

std::vector<TDatabases::TListedAlias> TDatabases::ListAliases(const TAliasLists &lists)
{
    // An alias listed by a higher mode hides its namesakes below; only names that a lower list
    // may repeat are remembered (the last list, usually the long one, is never looked up).
    size_t last = lists.size();
    while (last > 0 && lists[last - 1].second.isEmpty())
        --last;
    std::vector<TListedAlias> aliases;
    QSet<QString> listed;
    for (size_t i = 0; i < last; ++i) {
        const bool check = !listed.isEmpty();
        const bool remember = i + 1 < last;
        std::vector<std::pair<QString, QString>> list =
            TSession::AliasNamesAndDrivers(lists[i].second);
        if (aliases.empty())
            aliases.reserve(list.size());
        for (auto &[name, driver] : list) {
            if (check || remember) {
                const QString key = name.toCaseFolded();
                if (check && listed.contains(key))
                    continue;
                if (remember)
                    listed.insert(key);
            }
            aliases.push_back({std::move(name), std::move(driver), lists[i].first});
        }
    }
    return aliases;
}

void TDatabases::LoadChildren()
{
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
    TAliasLists lists = ReadAliasLists();
    m_shownLists = KeysOf(lists);
    m_heldBack.clear();
    std::vector<TListedAlias> aliases = ListAliases(lists);
    lists.clear();
    for (TListedAlias &alias : aliases) {
        if (!madeBefore.isEmpty() && madeBefore.contains(alias.Name.toCaseFolded()))
            continue;
        CreateAliasNode(alias.Name, alias.Driver, alias.Mode, classFor(alias.Driver));
        alias = {};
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
    if (Children()->Loaded())
        FollowEngine(true);
    TExploreObject::DoRefresh();
}

void TDatabases::FollowEngine(bool refresh)
{
    TExploreList &list = *Children();
    if (!list.Loaded())
        return;
    const TAliasLists lists = ReadAliasLists();
    // The keys of a list whose text did not change are the ones kept.
    TLineKeys now;
    now.reserve(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        if (i < m_shownLists.size() && m_shownLists[i].first == lists[i].first &&
            !m_shownLists[i].second.empty() &&
            m_shownLists[i].second.front() == TextKey(lists[i].second))
            now.push_back(m_shownLists[i]);
        else
            now.push_back(KeysOf({lists[i]}).front());
    }
    TFollowPlan plan;
    bool planned = false;
    const bool sameModes =
        now.size() == m_shownLists.size() &&
        std::equal(now.begin(), now.end(), m_shownLists.begin(),
                   [](const auto &a, const auto &b) { return a.first == b.first; });
    if (sameModes) {
        // Only the aliases on the lines that differ from the lists the nodes follow, and those
        // held back by their edits before, can have changed.
        QHash<QString, QString> touched;  // case-folded name: the name as the engine spells it
        for (const QString &name : std::as_const(m_heldBack))
            touched.insert(name, QString());
        // The name keys of lines that are no longer as they were: their nodes are found below.
        QSet<quint32> went;
        bool many = false;
        for (size_t i = 0; i < now.size() && !many; ++i) {
            if (now[i].second == m_shownLists[i].second)
                continue;
            const TDiffering lines = DifferingLines(m_shownLists[i].second, now[i].second);
            many = std::max(lines.BeforeEnd, lines.NowEnd) - lines.From > kManyChanges;
            if (many)
                break;
            for (size_t at = lines.From; at < lines.BeforeEnd; ++at)
                went.insert(quint32(m_shownLists[i].second[at] >> 32));
            for (const auto &[name, driver] : TSession::AliasNamesAndDrivers(
                     LinesOf(lists[i].second, lines.From - 1, lines.NowEnd - 1)))
                touched.insert(name.toCaseFolded(), name);
            many = size_t(touched.size() + went.size()) > kManyChanges;
        }
        if (!many) {
            if (!went.isEmpty()) {
                for (TExploreObject *child : list.Items()) {
                    const std::string name = myr::ToEngine(child->Name());
                    if (!went.contains(
                            NameKey(QByteArrayView(name.data(), qsizetype(name.size())))))
                        continue;
                    // A name the lines that came in list keeps the engine's spelling.
                    const QString key = child->Name().toCaseFolded();
                    if (!touched.contains(key))
                        touched.insert(key, QString());
                }
            }
            PlanTouched(touched, plan);
            planned = true;
        }
    }
    if (!planned)
        PlanAll(ListAliases(lists), plan);
    m_shownLists = std::move(now);
    // A list that changed in large part is read again whole when nothing in it must stay (no
    // edits, no open database): placing thousands of nodes one by one costs more.
    if (refresh &&
        plan.gained.size() + size_t(plan.lost.size()) + plan.changed.size() > kManyChanges &&
        list.ChangedCount() == 0 &&
        std::none_of(list.Items().begin(), list.Items().end(),
                     [](TExploreObject *child) { return child->IsOpen(); })) {
        m_shownLists.clear();
        list.Unload();
        return;
    }
    // Nodes that leave are kept in memory until the end, so that no pointer here dangles.
    TExploreObject::TDeferredFree hold;
    for (TExploreObject *child : plan.lost)
        child->Release();
    for (auto [node, mode] : plan.moved)
        if (!node->Disposed())
            node->SetConfigMode(mode);
    for (auto &[node, alias] : plan.changed) {
        if (!node->Disposed())
            node->Release();
        plan.gained.push_back(std::move(alias));
    }
    for (const TListedAlias &alias : plan.gained)
        AddAliasNode(alias.Name, alias.Driver, alias.Mode);
    if (!refresh)
        return;
    // What a kept node shows of its alias: an open database is refreshed; settings that were
    // read are read again when the engine's differ.
    QList<TDb *> shown;
    for (TExploreObject *child : list.Items())
        if (child->EditState() == ZaVEdit::Unchanged &&
            (child->IsOpen() || child->MadeProperties()))
            if (auto *node = dynamic_cast<TDb *>(child))
                shown.append(node);
    for (TDb *node : shown) {
        if (node->Disposed())
            continue;
        if (node->IsOpen() && (node->EnabledOps() & ZaVOp::Refresh))
            node->Refresh();
        else
            node->FollowEngineSettings();
    }
}

void TDatabases::PlanNode(TDb *node, std::optional<TListedAlias> alias, TFollowPlan &plan)
{
    if (node && node->EditState() != ZaVEdit::Unchanged) {
        m_heldBack.insert(node->Name().toCaseFolded());  // its edits stay as they are
        return;
    }
    if (!alias) {
        if (node)
            plan.lost.append(node);
    } else if (!node) {
        plan.gained.push_back(std::move(*alias));
    } else if (node->DriverName() != alias->Driver || node->Name() != alias->Name) {
        plan.changed.emplace_back(node, std::move(*alias));
    } else if (node->ConfigMode() != alias->Mode) {
        plan.moved.emplace_back(node, alias->Mode);
    }
}

void TDatabases::PlanAll(std::vector<TListedAlias> listed, TFollowPlan &plan)
{
    TExploreList &list = *Children();
    m_heldBack.clear();
    QSet<TExploreObject *> kept;
    kept.reserve(list.Items().size());
    for (TListedAlias &alias : listed) {
        auto *node = dynamic_cast<TDb *>(list.FindByName(alias.Name));
        if (node)
            kept.insert(node);
        PlanNode(node, std::move(alias), plan);
    }
    if (kept.size() < list.Items().size()) {
        for (TExploreObject *child : list.Items())
            if (!kept.contains(child))
                PlanNode(dynamic_cast<TDb *>(child), std::nullopt, plan);
    }
}

void TDatabases::PlanTouched(const QHash<QString, QString> &touched, TFollowPlan &plan)
{
    TExploreList &list = *Children();
    m_heldBack.clear();
    TSession &session = EngineSession(*this);
    for (auto at = touched.cbegin(); at != touched.cend(); ++at) {
        auto *node = dynamic_cast<TDb *>(list.FindByName(at.key()));
        const QString name = !at.value().isEmpty() ? at.value() : node ? node->Name() : at.key();
        QString driver;
        const std::optional<TConfigMode> mode = FindAliasMode(session, name, m_viewMask, &driver);
        PlanNode(node,
                 mode ? std::optional<TListedAlias>(TListedAlias{name, driver, *mode})
                      : std::nullopt,
                 plan);
    }
}

void TDatabases::AddAliasNode(const QString &name, const QString &driver, TConfigMode mode)
{
    TDb *node = CreateAliasNode(name, driver, mode);
    if (node->EndBusy(ZaVBusy::Idle) >= 0)
        node->PlaceInParent();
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
    AddAliasNode(name, driver, *mode);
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
