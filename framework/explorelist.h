#pragma once

// TExploreList: the children of an explore object. It is filled on demand by the owner's
// LoadChildren, kept in the order of OrderCompare, counts the members with pending edits and
// keeps them apart (so that checking, applying or cancelling a few edits in a long list does
// not visit every member), finds members by name through a hashed index when its comparison
// has a name key, and is the entry through which what a member tells of itself reaches the
// owner (ChildEditStateChanged, ChildRenamed and the others).
// The list owns its members. A member leaves it by SetParent (to another list, or parked
// while it has no parent) or, when its busy count falls below zero, by being disposed of
// (exploreobject.h, "Lifetime").

#include "framework/classinfo.h"
#include "framework/exploreobject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <iterator>
#include <vector>

// The members of a list in order, as raw pointers: a view of the list, valid while the list is
// not changed. Copy it into a QList to keep the members across changes.
class TExploreMembers {
public:
    using TOwned = TExploreObject::TOwned;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TExploreObject *;
        using difference_type = std::ptrdiff_t;
        using pointer = TExploreObject *const *;
        using reference = TExploreObject *;

        const_iterator() = default;
        explicit const_iterator(std::vector<TOwned>::const_iterator at) : m_at(at) {}
        TExploreObject *operator*() const { return m_at->get(); }
        TExploreObject *operator[](difference_type n) const { return m_at[n].get(); }
        const_iterator &operator++() { return ++m_at, *this; }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator &operator--() { return --m_at, *this; }
        const_iterator operator--(int) { return const_iterator(m_at--); }
        const_iterator &operator+=(difference_type n) { return m_at += n, *this; }
        const_iterator &operator-=(difference_type n) { return m_at -= n, *this; }
        const_iterator operator+(difference_type n) const { return const_iterator(m_at + n); }
        const_iterator operator-(difference_type n) const { return const_iterator(m_at - n); }
        difference_type operator-(const const_iterator &other) const { return m_at - other.m_at; }
        auto operator<=>(const const_iterator &) const = default;

    private:
        std::vector<TOwned>::const_iterator m_at;
    };

    explicit TExploreMembers(const std::vector<TOwned> &items) : m_items(&items) {}

    const_iterator begin() const { return const_iterator(m_items->cbegin()); }
    const_iterator end() const { return const_iterator(m_items->cend()); }
    qsizetype size() const { return qsizetype(m_items->size()); }
    bool isEmpty() const { return m_items->empty(); }
    TExploreObject *at(qsizetype index) const { return (*m_items)[size_t(index)].get(); }
    TExploreObject *last() const { return m_items->back().get(); }
    operator QList<TExploreObject *>() const { return QList<TExploreObject *>(begin(), end()); }

private:
    const std::vector<TOwned> *m_items;
};

class TExploreList : public TZaVObject {
public:
    using TCompare = std::function<int(const QString &, const QString &)>;
    using TOrderCompare = std::function<int(TExploreObject *, TExploreObject *)>;
    // The hash of a name under a comparison: names that compare equal have the same key (names
    // that do not may share one too; the comparison decides).
    using TNameKey = std::function<size_t(const QString &)>;

    explicit TExploreList(TExploreObject *owner);
    ~TExploreList() override;
    TExploreList(const TExploreList &) = delete;
    TExploreList &operator=(const TExploreList &) = delete;

    // The default name comparison: case-sensitive, ordinal, and its key.
    static int CompareOrdinal(const QString &a, const QString &b);
    static size_t OrdinalKey(const QString &name);
    // Names that ignore letter case, as QString::compare with Qt::CaseInsensitive does, and
    // their key: a hash of the name's characters case-folded as that comparison folds them.
    static int CompareNoCase(const QString &a, const QString &b);
    static size_t FoldedKey(const QString &name);

    TExploreObject *Owner() const { return m_owner; }
    bool Loaded() const { return m_loaded; }
    qint32 ChangedCount() const { return m_changedCount; }
    // The members as they stand, without loading.
    TExploreMembers Items() const { return TExploreMembers(m_items); }

    const TCompare &Compare() const { return m_compare; }
    // A comparison without a key is searched member by member; with one, through the index.
    void SetCompare(TCompare compare, TNameKey key = {});
    const TOrderCompare &OrderCompare() const { return m_orderCompare; }
    // Null means no order: members stay in the order they were added.
    void SetOrderCompare(TOrderCompare compare) { m_orderCompare = std::move(compare); }
    // Orders by CompareNames of this list (what the owner's constructor installs).
    void SetNameOrder();

    int IndexOf(const TExploreObject *member) const;
    int CompareNames(const TExploreObject *a, const TExploreObject *b) const;
    int Count();
    TExploreObject *Item(int index);
    TExploreObject *FindByName(const QString &name);
    // In a list not loaded whose owner makes its children one at a time (LoadChildNamed): the
    // member of that name, made if need be, with *answered true; otherwise *answered false and
    // nothing is loaded or made.
    TExploreObject *FindWithoutLoading(const QString &name, bool *answered);
    // Whether a member other than except has a name equal to name (the list is not loaded).
    bool HasOtherNamed(const QString &name, const TExploreObject *except) const;
    TExploreObject *GetByName(const QString &name);
    TExploreObject *FindByClass(TExploreClass cls, const QString &typeName = {});
    void Sort();
    // The members whose edit state is in states (EditStateBit of each).
    int CountInStates(quint8 states);
    TCheckLevel MaxCheckLevel();
    // The members with pending edits, in list order (what the edit cycle visits).
    QList<TExploreObject *> ChangedMembers() const;
    void CheckPending(TCheckCollector *collector);
    void SetChildrenState(TEditState state);
    void SetLoaded(bool flag);
    void Load() { SetLoaded(true); }
    void Unload() { SetLoaded(false); }
    void MoveToSortedPlace(TExploreObject *member, bool announce);
    // What a member tells the list of itself: the list keeps its order and its changed members,
    // then passes it on to the owner (unless the owner is loading, being made or released).
    void ChildEditStateChanged(TExploreObject *member, TEditState state);
    void ChildCheckLevelChanged(TCheckLevel level);
    void ChildRenamed(TExploreObject *member);
    // member joined (added) or left the list.
    void ChildLinked(TExploreObject *member, bool added);

private:
    friend class TExploreObject;

    // Takes member out of the list and hands it over (null when it is not a member). The
    // search runs from the end, where the member that leaves usually is (a list cleared from
    // the back, a member just appended), so that emptying or filling a long list stays linear.
    TExploreObject::TOwned Unlink(TExploreObject *member);
    // A member joins or leaves the list for good (not a move inside it): the name index and
    // the changed members follow.
    void Append(TExploreObject::TOwned member);
    TExploreObject::TOwned Remove(TExploreObject *member);
    void Forget(TExploreObject *member);
    // A member's name changed from old.
    void Renamed(TExploreObject *member, const QString &old);
    // The members whose names compare equal to name, from the index (made on first use);
    // only when m_nameKey is set.
    QList<TExploreObject *> NamedLike(const QString &name) const;
    // Where member stands, searched from the end; -1 when it is not a member.
    qsizetype LastIndexOf(const TExploreObject *member) const;

    TExploreObject *m_owner;
    bool m_loaded = false;
    qint32 m_changedCount = 0;
    std::vector<TExploreObject::TOwned> m_items;
    // The members whose last edit state told was a changed one.
    QSet<TExploreObject *> m_changed;
    TCompare m_compare;
    TNameKey m_nameKey;
    TOrderCompare m_orderCompare;
    // The members by the key of their names, once a search has asked for it.
    mutable QMultiHash<size_t, TExploreObject *> m_byName;
    mutable bool m_indexed = false;
};
