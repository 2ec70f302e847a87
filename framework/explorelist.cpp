/*
 * Holds an explore object's children as owned pointers in a vector and serves lookups, ordering
 * and the bookkeeping of pending edits over them. Loading is lazy: Count, Sort and the lookups
 * that need every member call SetLoaded, which hands the work to the owner, while
 * FindWithoutLoading asks the owner for one named child instead. Name lookups go through a
 * multi-hash keyed by m_nameKey. It is built on the first search and kept in step by Append,
 * Forget and Renamed, and m_compare decides among entries that share a key. Members report
 * edit-state, rename and link changes here first. The list updates m_changed, m_changedCount and
 * its order, then forwards the change to the owner when the owner hears members.
 */
#include "framework/explorelist.h"

#include <algorithm>

// Starts with the ordinal comparison and its matching key, so the name index can be used from the
// first search; no order is set until SetNameOrder or SetOrderCompare.
TExploreList::TExploreList(TExploreObject *owner)
    : m_owner(owner), m_compare(&CompareOrdinal), m_nameKey(&OrdinalKey)
{
}

TExploreList::~TExploreList() = default;

int TExploreList::CompareOrdinal(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

int TExploreList::CompareNoCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

size_t TExploreList::OrdinalKey(const QString &name)
{
    // With an explicit zero seed; under the case-sensitive comparison equal names are equal
    // strings, so a plain string hash keeps the rule that equal names share a key.
    return qHash(name, size_t(0));
}

size_t TExploreList::FoldedKey(const QString &name)
{
    // What the comparison compares, one code unit at a time: the unit case-folded, or for the
    // second half of a surrogate pair the whole character case-folded; hashed as FNV-1a.
    quint64 hash = 14695981039346656037ull;
    // Holds the previous code unit, so that a low surrogate can be joined with the high one before
    // it.
    char16_t last = 0;
    for (const QChar unit : name) {
        char32_t character = unit.unicode();
        // ASCII units are folded by hand, and only A to Z change: 'Q' becomes 'q', while '7' or
        // '_' is hashed as it stands.
        if (character < 0x80) {
            if (character >= u'A' && character <= u'Z')
                character += u'a' - u'A';
        } else {
            // The high surrogate was already hashed alone on its own step; its low partner then
            // contributes the folded full character rather than a lone unit.
            if (QChar::isLowSurrogate(character) && QChar::isHighSurrogate(last))
                character = QChar::surrogateToUcs4(last, char16_t(character));
            character = QChar::toCaseFolded(character);
        }
        last = unit.unicode();
        hash = (hash ^ character) * 1099511628211ull;
    }
    return size_t(hash);
}

// Passing no comparison restores both ordinal defaults and ignores key. A comparison given without
// a key leaves m_nameKey empty, which makes FindByName and HasOtherNamed scan member by member.
// The index is dropped in either case because its keys came from the old key function, and
// NamedLike rebuilds it on the next search.
void TExploreList::SetCompare(TCompare compare, TNameKey key)
{
    if (compare) {
        m_compare = std::move(compare);
        m_nameKey = std::move(key);
    } else {
        m_compare = &CompareOrdinal;
        m_nameKey = &OrdinalKey;
    }
    m_byName.clear();
    m_indexed = false;
}

void TExploreList::SetNameOrder()
{
    // The lambda calls CompareNames at each use, so a later SetCompare changes the order as well;
    // it captures this.
    m_orderCompare = [this](TExploreObject *a, TExploreObject *b) { return CompareNames(a, b); };
}

int TExploreList::IndexOf(const TExploreObject *member) const
{
    // Searched from the front, unlike LastIndexOf; gives -1 for a non-member and never loads the
    // list.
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

// Loads the list on first use, so every index-based access that goes through Count sees all
// members.
int TExploreList::Count()
{
    if (!m_loaded)
        Load();
    return int(m_items.size());
}

TExploreObject *TExploreList::Item(int index)
{
    // Count runs inside the test, so the index is checked against the loaded size; a bad index
    // raises before m_items is touched.
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return m_items[size_t(index)].get();
}

QList<TExploreObject *> TExploreList::NamedLike(const QString &name) const
{
    // Built lazily from whatever members exist now, loaded or not; a const method may fill it
    // because m_byName and m_indexed are mutable.
    if (!m_indexed) {
        m_byName.clear();
        m_byName.reserve(qsizetype(m_items.size()));
        for (const TExploreObject::TOwned &member : m_items)
            m_byName.insert(m_nameKey(member->Name()), member.get());
        m_indexed = true;
    }
    QList<TExploreObject *> found;
    const size_t key = m_nameKey(name);
    // constFind gives the entries of one key in turn, and the walk stops at the first entry of
    // another key. Different names may share a key, so each candidate is confirmed with m_compare.
    // For example, under FoldedKey a search for "name" reaches both "Name" and "NAME", and both
    // pass CompareNoCase.
    for (auto at = m_byName.constFind(key); at != m_byName.cend() && at.key() == key; ++at) {
        if (m_compare(at.value()->Name(), name) == 0)
            found.append(at.value());
    }
    return found;
}

TExploreObject *TExploreList::FindWithoutLoading(const QString &name, bool *answered)
{
    *answered = false;
    // A loaded list is searched by FindByName itself, and a list without an owner has nobody to
    // make a child; both leave *answered false.
    if (m_loaded || !m_owner)
        return nullptr;
    // Members already made by earlier single lookups are found first, so one name is never made
    // twice.
    for (const TExploreObject::TOwned &member : m_items) {
        if (m_compare(member->Name(), name) == 0) {
            *answered = true;
            return member.get();
        }
    }
    TExploreObject *child = nullptr;
    // False means the owner cannot make children one at a time; true with a null child means the
    // owner answered that no such member exists.
    if (!m_owner->LoadChildNamed(name, &child))
        return nullptr;
    *answered = true;
    // Ends the creation hold the child began with, as LoadOrClearChildren does for children made
    // by a full load.
    if (child) {
        child->UpdateOperations();
        child->EndBusy(ZaVBusy::Idle);
    }
    return child;
}

TExploreObject *TExploreList::FindByName(const QString &name)
{
    // A path looked up in a long list that is not loaded makes only the member it names, where
    // the owner can.
    bool answered = false;
    if (TExploreObject *member = FindWithoutLoading(name, &answered); answered)
        return member;
    // Count loads the list here, so the index that NamedLike builds next covers every member.
    const int count = Count();
    if (m_nameKey) {
        const QList<TExploreObject *> found = NamedLike(name);
        // With no match value(0) gives null; with one it gives that member.
        if (found.size() <= 1)
            return found.value(0);
        // Equal names (a comparison changed after they came): the first in the list.
        for (const TExploreObject::TOwned &member : m_items)
            if (found.contains(member.get()))
                return member.get();
    }
    // Reached only when m_nameKey is empty: the members are compared in list order and the first
    // match wins.
    for (int i = 0; i < count; ++i) {
        if (m_compare(m_items[size_t(i)]->Name(), name) == 0)
            return m_items[size_t(i)].get();
    }
    return nullptr;
}

bool TExploreList::HasOtherNamed(const QString &name, const TExploreObject *except) const
{
    if (m_nameKey) {
        const QList<TExploreObject *> found = NamedLike(name);
        return std::any_of(found.cbegin(), found.cend(),
                           [except](const TExploreObject *member) { return member != except; });
    }
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const TExploreObject::TOwned &member) {
        return member.get() != except && m_compare(member->Name(), name) == 0;
    });
}

TExploreObject *TExploreList::GetByName(const QString &name)
{
    if (TExploreObject *member = FindByName(name))
        return member;
    throw EZaVError::Fmt(QString::fromLatin1(ZaVText::ObjectDoesNotExist), {name});
}

// A null class matches any class, and an empty type name matches any type name; when both are
// given, the member must meet both. Count loads the list first.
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
    // Loads the list so the sort covers every member.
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
    // Only indices are permuted, so a comparison that raises leaves m_items untouched. stable_sort
    // keeps members that compare equal in their present relative order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return before(m_items[a].get(), m_items[b].get());
    });
    std::vector<TExploreObject::TOwned> sorted;
    sorted.reserve(m_items.size());
    // Each owned pointer is moved once into its new place; the emptied old vector is then
    // replaced.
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
    // Only a changed member has a check level other than none.
    TCheckLevel level = ZaVCheck::None;
    // Walks only the changed set, never the whole list, and stops as soon as the level reaches
    // Failed.
    for (TExploreObject *member : std::as_const(m_changed)) {
        level = std::max(level, member->CheckLevel());
        if (level >= ZaVCheck::Failed)
            break;
    }
    return level;
}

QList<TExploreObject *> TExploreList::ChangedMembers() const
{
    // Zero or one changed member needs no ordering and is returned without walking the list. With
    // more, every list member is visited to put them in list order.
    if (m_changed.size() <= 1)
        return m_changed.values();
    QList<TExploreObject *> changed;
    changed.reserve(m_changed.size());
    for (const TExploreObject::TOwned &member : m_items)
        if (m_changed.contains(member.get()))
            changed.append(member.get());
    return changed;
}

void TExploreList::CheckPending(TCheckCollector *collector)
{
    // Checks may take members out of the list; none is freed before the loop ends.
    TExploreObject::TDeferredFree later;
    // A copy, so checks that alter m_changed or the list do not disturb the loop.
    const QList<TExploreObject *> members = ChangedMembers();
    // A new or renamed member's name is checked against every other: the list is loaded for
    // it. Other edits are checked without making the members a lookup did not make.
    if (!m_loaded && std::any_of(members.cbegin(), members.cend(), [](TExploreObject *member) {
            return member->EditState() == ZaVEdit::New || !member->OldName().isEmpty();
        }))
        Count();
    for (TExploreObject *member : members) {
        // A member that an earlier check moved out of this list is skipped.
        if (member->Parent() == m_owner)
            member->CheckIfPending(collector);
    }
}

void TExploreList::SetChildrenState(TEditState state)
{
    TExploreObject::TDeferredFree later;
    // Unchanged concerns the changed members only; New and Deleted reach every member.
    const QList<TExploreObject *> members =
        state == ZaVEdit::Unchanged ? ChangedMembers() : QList<TExploreObject *>(Items());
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
    // The owner is held busy in Loading mode while ChildrenLoadedOrCleared does the work; that
    // call sets m_loaded through LoadOrClearChildren. If it raises, the scope's destructor ends
    // the hold as failed.
    TBusyScope busy(owner, ZaVBusy::Loading, TBusyScope::TEnd::Checked);
    owner->ChildrenLoadedOrCleared(flag);
    busy.End();
}

void TExploreList::Append(TExploreObject::TOwned member)
{
    // The raw pointer is taken before the move, which empties member.
    TExploreObject *joining = member.get();
    m_items.push_back(std::move(member));
    // m_listed lets ChildEditStateChanged and ChildLinked put the member into m_changed.
    joining->m_listed = true;
    // An index not yet built will be made complete by NamedLike later, so only a built one is
    // updated.
    if (m_indexed)
        m_byName.insert(m_nameKey(joining->Name()), joining);
}

TExploreObject::TOwned TExploreList::Remove(TExploreObject *member)
{
    TExploreObject::TOwned owned = Unlink(member);
    // Forget runs only for an actual member, so removing a non-member changes nothing.
    if (owned)
        Forget(member);
    return owned;
}

void TExploreList::Forget(TExploreObject *member)
{
    member->m_listed = false;
    // m_changedCount is not touched here; ChildLinked with added false adjusts it when the
    // departure is announced.
    m_changed.remove(member);
    if (m_indexed)
        m_byName.remove(m_nameKey(member->Name()), member);
}

void TExploreList::Renamed(TExploreObject *member, const QString &old)
{
    // The member is put back under its new key only when its old entry was found.
    if (m_indexed && m_byName.remove(m_nameKey(old), member) > 0)
        m_byName.insert(m_nameKey(member->Name()), member);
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
    // Without an order the member goes back to the end.
    qsizetype index = m_orderCompare ? 0 : qsizetype(m_items.size());
    try {
        if (m_orderCompare) {
            // Scans from the end for the last member that member does not sort before, and places
            // it just after that one; if there is none, index stays 0. Example: a, c, c, e with
            // member d. e compares greater, but the second c does not, so index becomes 3 and d
            // lands between c and e. A member equal to c would also land after both c's.
            for (qsizetype j = qsizetype(m_items.size()) - 1; j >= 0; --j) {
                if (m_orderCompare(member, m_items[size_t(j)].get()) >= 0) {
                    index = j + 1;
                    break;
                }
            }
        }
    } catch (...) {
        // A raising comparison still returns the member to the list, at the front, so that it is
        // not freed with owned.
        m_items.insert(m_items.begin(), std::move(owned));
        throw;
    }
    m_items.insert(m_items.begin() + index, std::move(owned));
    // Moves made while the owner is loading are not announced.
    if (announce && m_owner->BusyMode() != ZaVBusy::Loading)
        m_owner->ChildMoved(member);
}

void TExploreList::ChildEditStateChanged(TExploreObject *member, TEditState state)
{
    // Counted on the change between unchanged and changed only; the member calls this before it
    // stores its new state.
    const bool wasChanged = member->EditState() != ZaVEdit::Unchanged;
    const bool willChange = state != ZaVEdit::Unchanged;
    if (wasChanged != willChange)
        m_changedCount += willChange ? 1 : -1;
    if (!willChange)
        m_changed.remove(member);
    else if (member->m_listed)
        m_changed.insert(member);
    if (m_owner->HearsMembers())
        m_owner->ChildEditStateChanged(member, state);
}

void TExploreList::ChildCheckLevelChanged(TCheckLevel level)
{
    if (m_owner->HearsMembers())
        m_owner->ChildCheckLevelChanged(level);
}

void TExploreList::ChildRenamed(TExploreObject *member)
{
    // A member still being created stays where it was appended.
    if (m_orderCompare && member->BusyMode() != ZaVBusy::Creating)
        MoveToSortedPlace(member, true);
    if (m_owner->HearsMembers())
        m_owner->ChildRenamed(member);
}

void TExploreList::ChildLinked(TExploreObject *member, bool added)
{
    if (added) {
        // Not announced as a move: the owner hears of the member through ChildLinked.
        if (m_orderCompare && member->BusyMode() != ZaVBusy::Creating)
            MoveToSortedPlace(member, false);
        if (member->EditState() != ZaVEdit::Unchanged) {
            // A member that joins with a pending edit counts at once; one that leaves with a
            // pending edit is taken off the count below.
            ++m_changedCount;
            if (member->m_listed)
                m_changed.insert(member);
        }
    } else {
        if (member->EditState() != ZaVEdit::Unchanged)
            --m_changedCount;
        m_changed.remove(member);
    }
    if (m_owner->HearsMembers())
        m_owner->ChildLinked(member, added);
}
