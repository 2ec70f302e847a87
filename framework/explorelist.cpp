#include "framework/explorelist.h"

#include <QSet>

#include <algorithm>

TExploreList::TExploreList(TExploreObject *owner) : m_owner(owner), m_compare(&CompareOrdinal)
{
}

TExploreList::~TExploreList() = default;

int TExploreList::CompareOrdinal(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

void TExploreList::SetCompare(TCompare compare)
{
    m_compare = compare ? std::move(compare) : TCompare(&CompareOrdinal);
}

void TExploreList::SetNameOrder()
{
    m_orderCompare = [this](TExploreObject *a, TExploreObject *b) { return CompareNames(a, b); };
}

int TExploreList::IndexOf(const TExploreObject *member) const
{
    return int(m_items.indexOf(const_cast<TExploreObject *>(member)));
}

int TExploreList::CompareNames(const TExploreObject *a, const TExploreObject *b) const
{
    return m_compare(a->Name(), b->Name());
}

int TExploreList::Count()
{
    if (!m_loaded)
        Load();
    return int(m_items.size());
}

TExploreObject *TExploreList::Item(int index)
{
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return m_items.at(index);
}

TExploreObject *TExploreList::FindByName(const QString &name)
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (m_compare(m_items.at(i)->Name(), name) == 0)
            return m_items.at(i);
    }
    return nullptr;
}

TExploreObject *TExploreList::GetByName(const QString &name)
{
    if (TExploreObject *member = FindByName(name))
        return member;
    throw EZaVError::Fmt(QString::fromLatin1(ZaVText::ObjectDoesNotExist), {name});
}

TExploreObject *TExploreList::FindByClass(TExploreClass cls, const QString &typeName)
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        TExploreObject *member = m_items.at(i);
        if ((!cls || member->InheritsFrom(cls)) &&
            (typeName.isEmpty() || member->GetTypeName() == typeName))
            return member;
    }
    return nullptr;
}

void TExploreList::Sort()
{
    Count();
    if (!m_orderCompare)
        return;
    const auto before = [this](TExploreObject *a, TExploreObject *b) {
        return m_orderCompare(a, b) < 0;
    };
    // A list loaded in order (as the engine lists aliases) is left as it is.
    if (std::is_sorted(m_items.cbegin(), m_items.cend(), before))
        return;
    // Sorted on a copy: a comparison that raises leaves the members as they were.
    QList<TExploreObject *> sorted = m_items;
    std::stable_sort(sorted.begin(), sorted.end(), before);
    m_items = sorted;
}

int TExploreList::CountInStates(quint8 states)
{
    Count();
    int count = 0;
    for (TExploreObject *member : std::as_const(m_items))
        if (states & EditStateBit(member->EditState()))
            ++count;
    return count;
}

TCheckLevel TExploreList::MaxCheckLevel()
{
    // Nothing changed means nothing to look at: the list is not loaded for it.
    if (m_changedCount == 0)
        return ZaVCheck::None;
    Count();
    TCheckLevel level = ZaVCheck::None;
    for (TExploreObject *member : std::as_const(m_items)) {
        level = std::max(level, member->CheckLevel());
        if (level >= ZaVCheck::Failed)
            break;
    }
    return level;
}

// Whether members taken from a copy of the list are still in it. While the list has not
// changed since the copy, every one is; after a change the members are gathered once per
// change rather than searched once per member, so that a walk stays linear.
class TExploreList::TStillListed {
public:
    explicit TStillListed(const TExploreList &list) : m_list(list), m_generation(list.m_generation)
    {
    }

    bool Contains(TExploreObject *member)
    {
        if (m_list.m_generation != m_generation) {
            m_current = QSet<TExploreObject *>(m_list.m_items.cbegin(), m_list.m_items.cend());
            m_generation = m_list.m_generation;
            m_changed = true;
        }
        return !m_changed || m_current.contains(member);
    }

private:
    const TExploreList &m_list;
    quint64 m_generation;
    bool m_changed = false;
    QSet<TExploreObject *> m_current;
};

void TExploreList::CheckPending(TCheckCollector *collector)
{
    Count();
    const QList<TExploreObject *> members = m_items;
    TStillListed listed(*this);
    for (TExploreObject *member : members) {
        TExploreObject::TLifeGuard guard(member);
        if (guard.Alive() && listed.Contains(member))
            member->CheckIfPending(collector);
    }
}

void TExploreList::SetChildrenState(TEditState state)
{
    const QList<TExploreObject *> members = m_items;
    TStillListed listed(*this);
    for (TExploreObject *member : members) {
        if (listed.Contains(member))
            member->RaiseEditState(state);
    }
}

void TExploreList::SetLoaded(bool flag)
{
    if (flag == m_loaded)
        return;
    TExploreObject *owner = m_owner;
    TBusyScope busy(owner, ZaVBusy::Loading, TBusyScope::TEnd::Checked);
    owner->ObjectChanged(this, flag ? ZaVNotify::ChildAdded : ZaVNotify::ChildRemoved, nullptr);
    busy.End();
}

void TExploreList::Append(TExploreObject *member)
{
    m_items.append(member);
    ++m_generation;
}

void TExploreList::Unlink(TExploreObject *member)
{
    const qsizetype index = m_items.lastIndexOf(member);
    if (index >= 0) {
        m_items.removeAt(index);
        ++m_generation;
    }
}

void TExploreList::RemoveLast()
{
    m_items.removeLast();
    ++m_generation;
}

void TExploreList::MoveToSortedPlace(TExploreObject *member, bool announce)
{
    Unlink(member);
    qsizetype index = m_orderCompare ? 0 : m_items.size();
    try {
        if (m_orderCompare) {
            for (qsizetype j = m_items.size() - 1; j >= 0; --j) {
                if (m_orderCompare(member, m_items.at(j)) >= 0) {
                    index = j + 1;
                    break;
                }
            }
        }
    } catch (...) {
        m_items.insert(0, member);
        ++m_generation;
        throw;
    }
    m_items.insert(index, member);
    ++m_generation;
    if (announce && m_owner->BusyMode() != ZaVBusy::Loading)
        m_owner->ObjectChanged(this, ZaVNotify::ChildMoved, member);
}

void TExploreList::ChildNotify(TExploreObject *member, TNotifyKind kind, const TChangeArg &arg)
{
    switch (kind) {
    case ZaVNotify::EditStateChanged: {
        // Counted on the change between unchanged and changed only; the member calls this
        // before it stores its new state.
        const bool wasChanged = member->EditState() != ZaVEdit::Unchanged;
        const bool willChange = arg.Value != 0;
        if (wasChanged != willChange)
            m_changedCount += willChange ? 1 : -1;
        break;
    }
    case ZaVNotify::NameChanged:
        if (m_orderCompare && member->BusyMode() != ZaVBusy::Creating)
            MoveToSortedPlace(member, true);
        break;
    case ZaVNotify::ChildAdded:
        if (m_orderCompare && member->BusyMode() != ZaVBusy::Creating)
            MoveToSortedPlace(member, false);
        if (member->EditState() != ZaVEdit::Unchanged)
            ++m_changedCount;
        break;
    case ZaVNotify::ChildRemoved:
        if (member->EditState() != ZaVEdit::Unchanged)
            --m_changedCount;
        break;
    default:
        break;
    }
    const TBusyMode mode = m_owner->BusyMode();
    if (mode != ZaVBusy::Loading && mode != ZaVBusy::Creating && mode != ZaVBusy::Released)
        m_owner->ObjectChanged(member, kind, arg);
}
