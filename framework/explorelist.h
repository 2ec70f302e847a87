#pragma once

// TExploreList: the children of an explore object. It is filled on demand by the owner's
// LoadChildren, kept in the order of OrderCompare, counts the members with pending edits, and
// is the entry through which a member's notifications reach the owner (ChildNotify).
// The list does not own its members: each member frees itself through its busy count.

#include "framework/classinfo.h"
#include "framework/exploreobject.h"

#include <QList>
#include <QString>

#include <functional>

class TExploreList : public TZaVObject {
public:
    using TCompare = std::function<int(const QString &, const QString &)>;
    using TOrderCompare = std::function<int(TExploreObject *, TExploreObject *)>;

    explicit TExploreList(TExploreObject *owner);
    ~TExploreList() override;
    TExploreList(const TExploreList &) = delete;
    TExploreList &operator=(const TExploreList &) = delete;

    // The default name comparison: case-sensitive, ordinal.
    static int CompareOrdinal(const QString &a, const QString &b);

    TExploreObject *Owner() const { return m_owner; }
    bool Loaded() const { return m_loaded; }
    qint32 ChangedCount() const { return m_changedCount; }
    // The members as they stand, without loading.
    const QList<TExploreObject *> &Items() const { return m_items; }

    const TCompare &Compare() const { return m_compare; }
    void SetCompare(TCompare compare);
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
    TExploreObject *GetByName(const QString &name);
    TExploreObject *FindByClass(TExploreClass cls, const QString &typeName = {});
    void Sort();
    // The members whose edit state is in states (EditStateBit of each).
    int CountInStates(quint8 states);
    TCheckLevel MaxCheckLevel();
    void CheckPending(TCheckCollector *collector);
    void SetChildrenState(TEditState state);
    void SetLoaded(bool flag);
    void Load() { SetLoaded(true); }
    void Unload() { SetLoaded(false); }
    void MoveToSortedPlace(TExploreObject *member, bool announce);
    void ChildNotify(TExploreObject *member, TNotifyKind kind, const TChangeArg &arg);

private:
    friend class TExploreObject;
    class TStillListed;

    // Adds member at the end; RemoveLast takes the last one out.
    void Append(TExploreObject *member);
    void RemoveLast();
    // Takes member out of the list. The search runs from the end, where the member that
    // leaves usually is (a list cleared from the back, a member just appended), so that
    // emptying or filling a long list stays linear.
    void Unlink(TExploreObject *member);

    TExploreObject *m_owner;
    bool m_loaded = false;
    qint32 m_changedCount = 0;
    // Counts the changes of membership (TStillListed).
    quint64 m_generation = 0;
    QList<TExploreObject *> m_items;
    TCompare m_compare;
    TOrderCompare m_orderCompare;
};
