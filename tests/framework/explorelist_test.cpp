// Children lists: loading on demand, name lookup, sorted places, changed counts.

#include "fixture.h"

#include <gtest/gtest.h>

namespace {

// Keeps only the recorded notes of one kind; the tests use just the size of the result.
QList<TNotifyKind> KindsOf(const TNoteRecorder &notes, TNotifyKind kind)
{
    QList<TNotifyKind> found;
    for (const TNote &note : notes.Notes)
        if (note.Kind == kind)
            found.append(note.Kind);
    return found;
}

TEST(CoreExploreList, CountingLoadsAndIndexOfDoesNot)
{
    TTreeHolder tree({QStringLiteral("b"), QStringLiteral("a")});
    TExploreList *list = tree.Root->Children();
    // IndexOf works on an unloaded list without loading it and gives -1 when the object is not a
    // member.
    EXPECT_EQ(list->IndexOf(tree.Root), -1);
    EXPECT_FALSE(list->Loaded());
    EXPECT_EQ(tree.Root->LoadChildrenCalls, 0);
    // Count loads the list on first use; the second Count leaves LoadChildrenCalls at one, so the
    // load is not repeated.
    EXPECT_EQ(list->Count(), 2);
    EXPECT_TRUE(list->Loaded());
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(tree.Root->LoadChildrenCalls, 1);
    // Members made while loading keep their creation order (no sort was asked for).
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // Sort puts the members in name order.
    list->Sort();
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    try {
        // Item with index 2 on a list of two raises, and the message carries the index.
        list->Item(2);
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("List index out of bounds (2)"));
    }
}

TEST(CoreExploreList, UnloadReleasesMembersAndReloadMakesThemAgain)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    const int live = TTestNode::Live;
    tree.Root->Children()->Load();
    EXPECT_EQ(TTestNode::Live, live + 2);
    TNoteRecorder notes;
    notes.Listen(tree.Root);
    // Unload releases the members, so Live returns to its value before the load, and the first
    // note is ChildRemoved with a null object, sent before the members go.
    tree.Root->Children()->Unload();
    EXPECT_EQ(TTestNode::Live, live);
    EXPECT_FALSE(tree.Root->Children()->Loaded());
    ASSERT_FALSE(notes.Notes.isEmpty());
    EXPECT_EQ(notes.Notes.first().Kind, ZaVNotify::ChildRemoved);  // before the members go
    EXPECT_EQ(notes.Notes.first().Object, nullptr);
    // Counting again loads the members anew.
    EXPECT_EQ(tree.Root->Children()->Count(), 2);
}

TEST(CoreExploreList, NameLookupIsCaseSensitiveUnlessTheOwnerSaysOtherwise)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("A")});
    TExploreList *list = tree.Root->Children();
    ASSERT_EQ(list->Count(), 2);
    // The default comparison is case sensitive, so "A" and "a" are found separately and "b" is not
    // found at all.
    EXPECT_EQ(list->FindByName(QStringLiteral("A"))->Name(), QStringLiteral("A"));
    EXPECT_EQ(list->FindByName(QStringLiteral("a"))->Name(), QStringLiteral("a"));
    EXPECT_EQ(list->FindByName(QStringLiteral("b")), nullptr);
    try {
        // GetByName raises where FindByName returns null.
        list->GetByName(QStringLiteral("b"));
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Object b does not exist"));
    }
    // A case-insensitive comparison makes "A" match the first member, "a".
    list->SetCompare([](const QString &x, const QString &y) {
        return QString::compare(x, y, Qt::CaseInsensitive);
    });
    EXPECT_EQ(list->FindByName(QStringLiteral("A"))->Name(), QStringLiteral("a"));
    // CheckName is true when another member already has the name, so under the new comparison "A"
    // clashes with "a".
    EXPECT_TRUE(list->Item(1)->CheckName(QStringLiteral("a")));  // now a duplicate
}

// Names the case-insensitive comparison makes equal must have one key, or the index would miss
// a duplicate; these unequal ones have different keys.
TEST(CoreExploreList, FoldedKeysAreEqualExactlyWhenTheNamesCompareEqual)
{
    const struct {
        QString A, B;
    } cases[] = {
        {QStringLiteral("ALIAS01"), QStringLiteral("alias01")},
        {QStringLiteral("ALIAS01"), QStringLiteral("ALIAS1")},
        {QStringLiteral("Stra\u00DFe"), QStringLiteral("STRASSE")},  // no one-to-many folding
        {QStringLiteral("\u03A3\u0391\u03A3"), QStringLiteral("\u03C3\u03B1\u03C2")},
        {QStringLiteral("\u212A"), QStringLiteral("k")},  // Kelvin sign
        {QStringLiteral("\u0130"), QStringLiteral("i")},
        {QString::fromUcs4(U"\U00010400x"), QString::fromUcs4(U"\U00010428X")},
        {QString::fromUcs4(U"\U00010400"), QString::fromUcs4(U"\U00010401")},
        {QString(), QStringLiteral("")},
    };
    for (const auto &c : cases) {
        // CompareNoCase decides equality, and FoldedKey must agree with it in both directions:
        // equal names give one key, unequal names different keys.
        const bool equal = TExploreList::CompareNoCase(c.A, c.B) == 0;
        EXPECT_EQ(TExploreList::FoldedKey(c.A) == TExploreList::FoldedKey(c.B), equal)
            << qPrintable(c.A) << " / " << qPrintable(c.B);
    }
}

// With a name key the list finds members through its index: the index follows members that
// are renamed, leave, come back, and a comparison that changes.
TEST(CoreExploreList, IndexedLookupFollowsRenamesAndMembersLeaving)
{
    TTreeHolder tree({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")});
    TExploreList *list = tree.Root->Children();
    // Given a key function as well, the list keeps a name index built from the folded keys.
    list->SetCompare(&TExploreList::CompareNoCase, &TExploreList::FoldedKey);
    TTestNode *beta = tree.Child(QStringLiteral("beta"));
    TTestNode *gamma = tree.Child(QStringLiteral("Gamma"));
    // The lookup goes through the index, so "BETA" finds "beta".
    EXPECT_EQ(list->FindByName(QStringLiteral("BETA")), beta);
    EXPECT_TRUE(gamma->CheckName(QStringLiteral("ALPHA")));   // taken
    EXPECT_FALSE(gamma->CheckName(QStringLiteral("gamma")));  // its own name

    // The rename takes the old key out of the index and adds the new one.
    beta->Rename(QStringLiteral("Delta"));
    EXPECT_EQ(list->FindByName(QStringLiteral("beta")), nullptr);
    EXPECT_EQ(list->FindByName(QStringLiteral("delta")), beta);
    EXPECT_FALSE(gamma->CheckName(QStringLiteral("Beta")));
    EXPECT_TRUE(gamma->CheckName(QStringLiteral("DELTA")));

    // Taking the member out of its parent also removes its key from the index.
    beta->SetParent(nullptr);
    EXPECT_EQ(list->FindByName(QStringLiteral("delta")), nullptr);
    EXPECT_FALSE(gamma->CheckName(QStringLiteral("delta")));
    beta->Rename(QStringLiteral("Epsilon"));  // renamed while out of the list
    // Joining the list again indexes the name the member has now, not the name it had when it
    // left.
    beta->SetParent(tree.Root);
    EXPECT_EQ(list->FindByName(QStringLiteral("EPSILON")), beta);
    EXPECT_EQ(list->FindByName(QStringLiteral("delta")), nullptr);

    // Made and dropped again: the index holds what the list holds.
    tree.Root->CreateChild(QStringLiteral("zeta"))->EndEdit();
    EXPECT_NE(list->FindByName(QStringLiteral("ZETA")), nullptr);
    // Cancel releases the New "zeta", and its key goes with it.
    tree.Root->Cancel();
    EXPECT_EQ(list->FindByName(QStringLiteral("ZETA")), nullptr);
    EXPECT_EQ(list->FindByName(QStringLiteral("alpha")), tree.Child(QStringLiteral("Alpha")));

    // Back to the ordinal comparison: the index is made again under it.
    list->SetCompare({});
    // Without a comparison, lookups go back to the case-sensitive default and the index is rebuilt
    // under it.
    EXPECT_EQ(list->FindByName(QStringLiteral("alpha")), nullptr);
    EXPECT_EQ(list->FindByName(QStringLiteral("Alpha")), tree.Child(QStringLiteral("Alpha")));
    // Unload empties the list; FindByName then loads it again before searching.
    list->Unload();
    EXPECT_EQ(list->FindByName(QStringLiteral("Gamma"))->Name(), QStringLiteral("Gamma"));
}

TEST(CoreExploreList, RenamedMemberMovesToItsSortedPlaceAndIsAnnounced)
{
    TTreeHolder tree({QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("f")});
    tree.Root->Children()->Load();
    TNoteRecorder notes;
    notes.Listen(tree.Root);
    TTestNode *f = tree.Child(QStringLiteral("f"));
    // A rename moves the member to its sorted place and sends one ChildMoved note.
    f->Rename(QStringLiteral("a"));
    EXPECT_EQ(MemberNames(tree.Root),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(KindsOf(notes, ZaVNotify::ChildMoved).size(), 1);
    f->Rename(QStringLiteral("c"));
    EXPECT_EQ(MemberNames(tree.Root),
              (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

TEST(CoreExploreList, EqualNamesKeepTheirOrderOfArrival)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("c")});
    tree.Root->Children()->Load();
    // This comparison looks at the first letter only, so "a" and "a2" compare equal.
    tree.Root->Children()->SetCompare(
        [](const QString &x, const QString &y) { return QString::compare(x.left(1), y.left(1)); });
    // A node made directly under the root is appended at the end and is not sorted into place.
    auto *late = TExploreObject::New<TTestNode>(tree.Root);
    late->SetName(QStringLiteral("a2"));
    late->EndBusy(ZaVBusy::Idle);
    EXPECT_EQ(MemberNames(tree.Root),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("a2")}));
    // PlaceInParent sorts it in after the equal "a" that was there first, so members with equal
    // names keep their order of arrival.
    late->PlaceInParent();
    EXPECT_EQ(MemberNames(tree.Root),
              (QStringList{QStringLiteral("a"), QStringLiteral("a2"), QStringLiteral("c")}));
}

TEST(CoreExploreList, ListWithoutOrderKeepsMembersWhereTheyAre)
{
    TTreeHolder tree({QStringLiteral("b"), QStringLiteral("a")});
    // Without an order comparison, neither renames nor Sort move any member.
    tree.Root->Children()->SetOrderCompare(nullptr);
    tree.Root->Children()->Load();
    tree.Child(QStringLiteral("a"))->Rename(QStringLiteral("0"));
    tree.Root->Children()->Sort();
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("b"), QStringLiteral("0")}));
}

TEST(CoreExploreList, FindByClassAndCountInStates)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    tree.Root->Children()->Load();
    auto *open = TExploreObject::New<TOpenNode>(tree.Root);
    open->SetName(QStringLiteral("o"));
    open->EndBusy(ZaVBusy::Idle);
    TExploreList *list = tree.Root->Children();
    // FindByClass returns the first member of the given class; for TTestNode that is "a".
    EXPECT_EQ(list->FindByClass(ClassOf<TOpenNode>()), open);
    EXPECT_EQ(list->FindByClass(ClassOf<TTestNode>())->Name(), QStringLiteral("a"));
    // A class can also be found by the name string alone, and a class together with a name string
    // of another class finds nothing.
    EXPECT_EQ(list->FindByClass(nullptr, QStringLiteral("OpenNode")), open);
    EXPECT_EQ(list->FindByClass(ClassOf<TOpenNode>(), QStringLiteral("TestNode")), nullptr);

    tree.Child(QStringLiteral("a"))->Delete();
    tree.Child(QStringLiteral("b"))->Rename(QStringLiteral("c"));
    // CountInStates takes a mask of EditStateBit values: one member is Unchanged, while the
    // Deleted "a" and the Modified "c" make two, the same as ChangedCount.
    EXPECT_EQ(list->CountInStates(EditStateBit(ZaVEdit::Unchanged)), 1);
    EXPECT_EQ(list->CountInStates(EditStateBit(ZaVEdit::Deleted) | EditStateBit(ZaVEdit::Modified)),
              2);
    EXPECT_EQ(list->ChangedCount(), 2);
}

TEST(CoreExploreList, ChangedCountFollowsMembersComingAndGoing)
{
    TTreeHolder tree({QStringLiteral("a")});
    tree.Root->Children()->Load();
    TExploreObject *fresh = tree.Root->CreateChild(QStringLiteral("n"));
    fresh->EndEdit();
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 1);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::ChildrenChanged);
    // Setting an unchanged member unchanged again counts nothing.
    tree.Child(QStringLiteral("a"))->SetEditState(ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 1);
    // Deleting the New member releases it, so the count drops to zero and the root goes back to
    // Unchanged.
    fresh->Delete();
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 0);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
}

// Checking the pending members of a list: a member that leaves the list while an earlier one is
// checked is passed over, members after it are still checked, each once; setting the members'
// state reaches every member once.
TEST(CoreExploreList, PendingChecksPassOverMembersThatLeftMeanwhile)
{
    TTreeHolder tree(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    TExploreList *list = tree.Root->Children();
    ASSERT_EQ(list->Count(), 4);
    TTestNode *leaving = tree.Child(QStringLiteral("b"));
    QStringList checked;
    // A copy of the items, so hooks can be attached even if the list changes later.
    const QList<TExploreObject *> members = list->Items();
    for (TExploreObject *member : members) {
        auto *node = static_cast<TTestNode *>(member);
        node->RaiseEditState(ZaVEdit::Modified);
        node->SetCheckLevel(ZaVCheck::Pending);
        // Checking "a" takes "b" out of the list, in the middle of the walk.
        node->OnCheck = [&checked, leaving](TTestNode *self) {
            checked.append(self->Name());
            if (self->Name() == QStringLiteral("a"))
                leaving->SetParent(nullptr);
        };
    }
    TCheckCollector collector;
    // CheckPending passes over "b", which has already left, and still checks "c" and "d".
    list->CheckPending(&collector);
    EXPECT_EQ(checked,
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(MemberNames(tree.Root),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    // "b" was never checked, so it keeps its Pending level.
    EXPECT_EQ(leaving->CheckLevel(), ZaVCheck::Pending);

    // Back in the list (in its sorted place), it is checked with the others, once.
    leaving->SetParent(tree.Root);
    const QList<TExploreObject *> again = list->Items();
    for (TExploreObject *member : again) {
        static_cast<TTestNode *>(member)->OnCheck = [&checked](TTestNode *self) {
            checked.append(self->Name());
        };
        // Each member is marked pending again for the second walk.
        member->SetCheckLevel(ZaVCheck::Pending);
    }
    checked.clear();
    // The returned member is checked once, in its sorted place, along with the others.
    list->CheckPending(&collector);
    EXPECT_EQ(checked, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                    QStringLiteral("d")}));
    // None of the hooks reports a problem, so the collector stays empty.
    EXPECT_EQ(collector.Count(), 0);
    // SetChildrenState sets every member, so all four count as Unchanged.
    list->SetChildrenState(ZaVEdit::Unchanged);
    EXPECT_EQ(list->CountInStates(EditStateBit(ZaVEdit::Unchanged)), 4);
}

}  // namespace
