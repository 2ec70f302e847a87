#include "framework/explorelist.h"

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
    const auto at = std::find_if(m_items.cbegin(), m_items.cend(),
                                 [member](const auto &owned) { return owned.get() == member; });
    return at == m_items.cend() ? -1 : int(at - m_items.cbegin());
}

qsizetype TExploreList::LastIndexOf(const TExploreObject *member) const
{
    for (qsizetype i = qsizetype(m_items.size()) - 1; i >= 0; --i)
        if (m_items[size_t(i)].get() == member)
            return i;
    return -1;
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
    return m_items[size_t(index)].get();
}

TExploreObject *TExploreList::FindByName(const QString &name)
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (m_compare(m_items[size_t(i)]->Name(), name) == 0)
            return m_items[size_t(i)].get();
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
        TExploreObject *member = m_items[size_t(i)].get();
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
    const TExploreMembers members = Items();
    if (std::is_sorted(members.begin(), members.end(), before))
        return;
    // Sorted as an order of places: a comparison that raises leaves the members as they were.
    std::vector<size_t> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return before(m_items[a].get(), m_items[b].get());
    });
    std::vector<TExploreObject::TOwned> sorted;
    sorted.reserve(m_items.size());
    for (size_t i : order)
        sorted.push_back(std::move(m_items[i]));
    m_items = std::move(sorted);
}

int TExploreList::CountInStates(quint8 states)
{
    Count();
    int count = 0;
    for (TExploreObject *member : Items())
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
    for (TExploreObject *member : Items()) {
        level = std::max(level, member->CheckLevel());
        if (level >= ZaVCheck::Failed)
            break;
    }
    return level;
}

void TExploreList::CheckPending(TCheckCollector *collector)
{
    Count();
    // Checks may take members out of the list; none is freed before the loop ends.
    TExploreObject::TDeferredFree later;
    const QList<TExploreObject *> members = Items();
    for (TExploreObject *member : members) {
        if (member->Parent() == m_owner)
            member->CheckIfPending(collector);
    }
}

void TExploreList::SetChildrenState(TEditState state)
{
    TExploreObject::TDeferredFree later;
    const QList<TExploreObject *> members = Items();
    for (TExploreObject *member : members) {
        if (member->Parent() == m_owner)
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

TExploreObject::TOwned TExploreList::Unlink(TExploreObject *member)
{
    const qsizetype index = LastIndexOf(member);
    if (index < 0)
        return nullptr;
    TExploreObject::TOwned owned = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    return owned;
}

void TExploreList::MoveToSortedPlace(TExploreObject *member, bool announce)
{
    TExploreObject::TOwned owned = Unlink(member);
    if (!owned)
        return;
    qsizetype index = m_orderCompare ? 0 : qsizetype(m_items.size());
    try {
        if (m_orderCompare) {
            for (qsizetype j = qsizetype(m_items.size()) - 1; j >= 0; --j) {
                if (m_orderCompare(member, m_items[size_t(j)].get()) >= 0) {
                    index = j + 1;
                    break;
                }
            }
        }
    } catch (...) {
        m_items.insert(m_items.begin(), std::move(owned));
        throw;
    }
    m_items.insert(m_items.begin() + index, std::move(owned));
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
