// Explore objects: class identity, construction and lifetime through the busy count,
// operation sets, open and close, naming and paths.

#include "fixture.h"

#include "framework/scanner.h"

#include <gtest/gtest.h>

namespace {

// A class on its own branch under TExploreObject, apart from TTestNode, so that InheritsFrom can
// be checked to answer false between unrelated classes.
class TOtherNode : public TExploreObject {
    MYR_EXPLORE_CLASS(TOtherNode, TExploreObject)

public:
    explicit TOtherNode(TExploreObject *parent) : TExploreObject(parent) {}
};

// The pure virtual member makes this class abstract, so its class reference must report that it
// cannot create an instance.
class TAbstractNode : public TExploreObject {
    MYR_EXPLORE_CLASS(TAbstractNode, TExploreObject)

public:
    explicit TAbstractNode(TExploreObject *parent) : TExploreObject(parent) {}
    virtual void Pure() = 0;
};

// ---------------------------------------------------------------- class identity

TEST(CoreClassIdentity, ClassReferencesAnswerInheritanceNameAndTypeName)
{
    // InheritsFrom is transitive (TOpenNode to TTestNode to TExploreObject) and reflexive
    // (TTestNode to itself). It is false downward (TTestNode to TOpenNode), false across branches,
    // and false for a null class.
    EXPECT_TRUE(ClassOf<TOpenNode>()->InheritsFrom(ClassOf<TTestNode>()));
    EXPECT_TRUE(ClassOf<TOpenNode>()->InheritsFrom(ClassOf<TExploreObject>()));
    EXPECT_TRUE(ClassOf<TTestNode>()->InheritsFrom(ClassOf<TTestNode>()));
    EXPECT_FALSE(ClassOf<TTestNode>()->InheritsFrom(ClassOf<TOpenNode>()));
    EXPECT_FALSE(ClassOf<TOtherNode>()->InheritsFrom(ClassOf<TTestNode>()));
    EXPECT_FALSE(ClassOf<TTestNode>()->InheritsFrom(nullptr));

    TTreeHolder tree;
    // A parentless object made through New. It sits in no list, so the Release further down is
    // what frees it.
    auto *open = TExploreObject::New<TOpenNode>(nullptr);
    // ClassName is the C++ class name, while GetTypeName gives it without the leading T: TOpenNode
    // gives OpenNode, and TExploreObject gives ExploreObject.
    EXPECT_EQ(open->ClassName(), QStringLiteral("TOpenNode"));
    EXPECT_EQ(open->GetTypeName(), QStringLiteral("OpenNode"));
    EXPECT_EQ(&open->ClassType(), ClassOf<TOpenNode>());
    EXPECT_TRUE(open->InheritsFrom(ClassOf<TTestNode>()));
    open->Release();

    auto *base = TExploreObject::New<TExploreObject>(nullptr);
    EXPECT_EQ(base->GetTypeName(), QStringLiteral("ExploreObject"));
    base->Release();
}

TEST(CoreClassIdentity, FactoryCreatesLinkedChildAndRefusesAbstractClass)
{
    TTreeHolder tree;
    // The root has no child names, so loading gives an empty list and the created child becomes
    // its only member, at index 0.
    tree.Root->Children()->Load();
    TExploreObject *made = ClassOf<TOpenNode>()->Create(tree.Root);
    ASSERT_NE(dynamic_cast<TOpenNode *>(made), nullptr);
    EXPECT_EQ(made->Parent(), tree.Root);
    EXPECT_EQ(tree.Root->Children()->IndexOf(made), 0);
    EXPECT_EQ(made->BusyCount(), 1);  // the creation hold, as for any new child
    EXPECT_EQ(made->BusyMode(), ZaVBusy::Creating);
    // Ends the creation hold so that the child is idle and the holder's release can free it with
    // the rest of the tree.
    made->EndBusy(ZaVBusy::Idle);

    // The abstract class is refused twice: CanCreate reports false and Create throws, so callers
    // can check first instead of catching.
    EXPECT_FALSE(ClassOf<TAbstractNode>()->CanCreate());
    EXPECT_THROW(ClassOf<TAbstractNode>()->Create(tree.Root), EZaVError);
}

TEST(CoreClassIdentity, ConstructionOutsideNewIsRefused)
{
    // Taken before the attempt so that, after the throw, an unchanged count shows that no
    // half-built TTestNode remains counted.
    const int live = TTestNode::Live;
    try {
        // The result is not kept because the constructor is expected to throw when it is not
        // reached through New.
        new TTestNode(nullptr);
        FAIL() << "constructed outside New";
    } catch (const EZaVError &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Internal error: ")));
    }
    EXPECT_EQ(TTestNode::Live, live);
}

// ---------------------------------------------------------------- construction and lifetime

TEST(CoreLifetime, NewChildHoldsCreationModeUntilItsParentFinishesLoading)
{
    TTreeHolder tree({QStringLiteral("a")});
    TNoteRecorder rootNotes;
    rootNotes.Listen(tree.Root);
    // Sentinel values, so that a callback that never ran fails the checks instead of passing by
    // chance.
    int countDuringLoad = -99;
    TBusyMode modeDuringLoad = ZaVBusy::Idle;
    // LoadChildren calls OnChildMade right after naming each child, so these values are read while
    // the child is still inside the loading.
    tree.Root->OnChildMade = [&](TTestNode *child) {
        countDuringLoad = child->BusyCount();
        modeDuringLoad = child->BusyMode();
    };
    tree.Root->Children()->Load();
    EXPECT_EQ(countDuringLoad, 1);
    EXPECT_EQ(modeDuringLoad, ZaVBusy::Creating);
    TTestNode *a = tree.Child(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    // Once the parent finishes loading, the creation hold is gone: the count is 0 and the mode is
    // Idle.
    EXPECT_EQ(a->BusyCount(), 0);
    EXPECT_EQ(a->BusyMode(), ZaVBusy::Idle);
    // The whole list arrived as one "child added" without a child.
    QList<TExploreObject *> added;
    // ChildrenLoaded is recorded as ChildAdded with a null Object. Exactly one null entry shows
    // that the load sent no per-child ChildAdded.
    for (const TNote &note : rootNotes.Notes)
        if (note.Kind == ZaVNotify::ChildAdded)
            added.append(note.Object);
    EXPECT_EQ(added, QList<TExploreObject *>{nullptr});

    // A child made directly is in creation mode; a rename now does not broadcast.
    auto *fresh = TExploreObject::New<TTestNode>(tree.Root);
    // The root list is already loaded here, and New adds the child with a hold of 1 in Creating
    // mode.
    EXPECT_EQ(fresh->BusyCount(), 1);
    EXPECT_EQ(fresh->BusyMode(), ZaVBusy::Creating);
    rootNotes.Clear();
    // "0first" would sort before "a", yet it stays at the end, showing that a child in creation
    // mode is neither reordered nor announced as moved.
    fresh->SetName(QStringLiteral("0first"));
    EXPECT_FALSE(rootNotes.Has(ZaVNotify::ChildMoved));
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("a"), QStringLiteral("0first")}));
    fresh->EndBusy(ZaVBusy::Idle);
    EXPECT_EQ(fresh->BusyCount(), 0);
}

TEST(CoreLifetime, ReleaseOfIdleChildFreesItAndLeavesTheList)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    const int live = TTestNode::Live;
    // Count loads the list, making the two children, so Live rises by 2.
    ASSERT_EQ(tree.Root->Children()->Count(), 2);
    EXPECT_EQ(TTestNode::Live, live + 2);
    TNoteRecorder childNotes;
    TTestNode *a = tree.Child(QStringLiteral("a"));
    childNotes.Listen(a);
    // An idle child's count goes from 0 below zero, so it is freed at once. It leaves the parent's
    // list and its own observer hears exactly one Destroyed.
    a->Release();
    EXPECT_EQ(TTestNode::Live, live + 1);
    EXPECT_EQ(MemberNames(tree.Root), QStringList{QStringLiteral("b")});
    ASSERT_EQ(childNotes.Kinds(), QList<TNotifyKind>{ZaVNotify::Destroyed});
}

TEST(CoreLifetime, ReleaseDuringRefreshFreesAfterRefreshAndSkipsUpdateOperations)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // Checked first, because Refresh without its operation bit would throw instead of running
    // DoRefresh.
    ASSERT_TRUE(a->EnabledOps() & ZaVOp::Refresh);
    const int live = TTestNode::Live;
    bool aliveAfterRelease = false;
    // Refresh holds the object busy while DoRefresh runs: 0 -> 1. This Release drops it to 0, so
    // the object stays allocated and Live is unchanged inside. The outer end of Refresh then takes
    // it to -1 and frees it.
    a->OnRefresh = [&](TTestNode *self) {
        // Detaching first means the root's list no longer holds the child, so after the refresh
        // the list is empty.
        self->SetParent(nullptr);
        self->Release();
        aliveAfterRelease = TTestNode::Live == live;
        EXPECT_EQ(self->BusyCount(), 0);
    };
    a->Refresh();  // must not touch the freed object afterwards (ASan watches)
    EXPECT_TRUE(aliveAfterRelease);
    EXPECT_EQ(TTestNode::Live, live - 1);
    EXPECT_EQ(tree.Root->Children()->Count(), 0);
}

TEST(CoreLifetime, ObjectReleasedTwiceOverNestedOperationsIsFreedOnce)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    const int live = TTestNode::Live;
    // Trace of the count: Refresh begins 0 -> 1, then BeginBusy 1 -> 2, Release 2 -> 1, and the
    // inner EndBusy 1 -> 0. Only the outer EndBusy reaches -1, so the object is freed exactly
    // once.
    a->OnRefresh = [](TTestNode *self) {
        self->BeginBusy(ZaVBusy::Editing);
        self->SetParent(nullptr);
        self->Release();                     // 2 -> 1
        self->EndBusy(ZaVBusy::Refreshing);  // 1 -> 0, nested operation ends
    };
    a->Refresh();  // outer EndBusy: 0 -> -1, freed here
    EXPECT_EQ(TTestNode::Live, live - 1);
}

TEST(CoreLifetime, DestroyingATreeFreesEveryObjectAndAnnouncesDestroyed)
{
    const int live = TTestNode::Live;
    auto *root = TExploreObject::New<TTestNode>(nullptr);
    root->ChildNames = {QStringLiteral("a"), QStringLiteral("b")};
    root->GrandchildNames = {QStringLiteral("x"), QStringLiteral("y")};
    // Count loads the two children, and each child's Load makes its two grandchildren. That is 1
    // root + 2 + 4 = 7 live nodes.
    for (int i = 0; i < root->Children()->Count(); ++i)
        root->Children()->Item(i)->Children()->Load();
    EXPECT_EQ(TTestNode::Live, live + 7);
    TNoteRecorder notes;
    // Each object has one observer, so only the root and the first child report to this recorder.
    // That is why exactly 2 Destroyed notes are expected.
    notes.Listen(root);
    notes.Listen(root->Children()->Item(0));
    root->Release();
    EXPECT_EQ(TTestNode::Live, live);
    EXPECT_EQ(notes.Kinds().count(ZaVNotify::Destroyed), 2);
}

TEST(CoreLifetime, ChildBusyWhileItsParentDiesOutlivesItDetached)
{
    const int live = TTestNode::Live;
    auto *root = TExploreObject::New<TTestNode>(nullptr);
    root->ChildNames = {QStringLiteral("a")};
    TTestNode *a = static_cast<TTestNode *>(root->Children()->Item(0));
    // The list holds a at 0 and this takes it to 1. When the root dies, a survives with count 0
    // and no parent, and its own EndBusy takes it to -1.
    a->BeginBusy(ZaVBusy::Editing);
    root->Release();
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(TTestNode::Live, live + 1);
    EXPECT_EQ(a->BusyCount(), 0);              // the parent's release gave up the list's hold
    EXPECT_EQ(a->EndBusy(ZaVBusy::Idle), -1);  // its own operation ends: freed now
    EXPECT_EQ(TTestNode::Live, live);
}

TEST(CoreLifetime, ChildWhoseRefreshUnloadsItsParentsListDiesWhenRefreshEnds)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    const int live = TTestNode::Live;
    int siblingsGone = -1;
    a->OnRefresh = [&](TTestNode *self) {
        // Unloading frees the idle sibling b, but a is inside its refresh and busy, so it is only
        // detached. It is freed when the refresh's busy hold ends, which makes 2 fewer live nodes
        // in all.
        self->Parent()->Children()->Unload();
        siblingsGone = live - TTestNode::Live;  // b is gone, a lives on detached
        EXPECT_EQ(self->Parent(), nullptr);
    };
    a->Refresh();
    EXPECT_EQ(siblingsGone, 1);
    EXPECT_EQ(TTestNode::Live, live - 2);
    EXPECT_FALSE(tree.Root->Children()->Loaded());
    EXPECT_EQ(tree.Root->Children()->Count(), 2);  // read again on the next access
}

// A receiver that releases an object while the framework hands it a notification: the object
// is torn down at once (announced, out of its list) but stays whole until the handling ends,
// and is freed then.
TEST(CoreLifetime, ObjectReleasedWhileANotificationIsHandledIsFreedWhenTheHandlingEnds)
{
    // Renaming a to "c" moves it behind b, so the root's observer is called with ChildMoved while
    // a rename is in progress.
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    TTestNode *b = tree.Child(QStringLiteral("b"));
    const int live = TTestNode::Live;
    TNoteRecorder bNotes;
    bNotes.Listen(b);
    bool disposedInside = false;
    int liveInside = -1;
    QStringList membersInside;
    // A local observer that reacts only to ChildMoved. It overrides nothing else, so every other
    // notification is ignored.
    struct TReleaseOnMove : TExploreObserver {
        std::function<void()> Moved;
        void ChildMoved(TExploreObject *, TExploreObject *) override { Moved(); }
    } rootObserver;
    rootObserver.Moved = [&] {
        // Guard so that the release runs only on the first ChildMoved. A second call would release
        // b again.
        if (liveInside != -1)
            return;
        b->Release();
        disposedInside = b->Disposed();  // read after the release (ASan watches)
        liveInside = TTestNode::Live;
        membersInside = MemberNames(tree.Root);
    };
    tree.Root->SetObserver(&rootObserver);
    a->Rename(QStringLiteral("c"));  // a moves behind b: the root hears "child moved"
    EXPECT_TRUE(disposedInside);
    // Inside the handling, b is already disposed and out of the list, yet Live is unchanged
    // because its memory is kept until the handling ends.
    EXPECT_EQ(liveInside, live);
    EXPECT_EQ(membersInside, QStringList{QStringLiteral("c")});
    EXPECT_EQ(bNotes.Kinds(), QList<TNotifyKind>{ZaVNotify::Destroyed});
    EXPECT_EQ(TTestNode::Live, live - 1);
    EXPECT_EQ(MemberNames(tree.Root), QStringList{QStringLiteral("c")});
}

TEST(CoreLifetime, FailedLoadingLeavesListUnloadedWithoutHalfMadeChildren)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    const int live = TTestNode::Live;
    // LoadChildren throws right after making the first child, so the failure happens with one
    // child half-added.
    tree.Root->FailLoadAfterFirstChild = true;
    // Count starts the load, and the thrown error leaves the list unloaded and empty. The first
    // child is freed, so Live is unchanged, and the root's busy hold is released back to 0.
    EXPECT_THROW(tree.Root->Children()->Count(), EZaVError);
    EXPECT_FALSE(tree.Root->Children()->Loaded());
    EXPECT_TRUE(tree.Root->Children()->Items().isEmpty());
    EXPECT_EQ(TTestNode::Live, live);
    EXPECT_EQ(tree.Root->BusyCount(), 0);
    tree.Root->FailLoadAfterFirstChild = false;
    // With the flag cleared, the next access loads normally.
    EXPECT_EQ(tree.Root->Children()->Count(), 2);
}

// ---------------------------------------------------------------- operation sets

struct TOpsCase {
    const char *Label;
    // A plain int cast to TEditState. By the labels, 0 unchanged, 1 children changed, 2 modified,
    // 3 new and 4 deleted. CheckLevel 0, 1 and 2 read as clean, pending and failed.
    int EditState;
    int CheckLevel;
    bool ChildrenLoaded;
    bool Open;
    TOperationSet Expected;
};

// Lets GoogleTest print the label when a parameter is shown, instead of the raw bytes of the
// struct.
void PrintTo(const TOpsCase &c, std::ostream *os)
{
    *os << c.Label;
}

class CoreOperationSets : public ::testing::TestWithParam<TOpsCase> {};

TEST_P(CoreOperationSets, UpdateOperationsFollowsEditStateCheckLevelAndOpenState)
{
    const TOpsCase c = GetParam();
    auto *node = TExploreObject::New<TOpenNode>(nullptr);
    // This replaces the capability set that TOpenNode's constructor built, so the expected results
    // depend only on this mask.
    node->SetCapabilities(TOperationSet::fromInt(0x0FFE));
    if (c.ChildrenLoaded)
        node->Children()->Load();
    if (c.Open)
        node->DoSetOpen(true);
    // Move the fields without side effects on the tree: a parentless node.
    if (c.EditState != 0)
        node->SetEditState(TEditState(c.EditState));
    node->SetCheckLevel(TCheckLevel(c.CheckLevel));
    node->UpdateOperations();
    EXPECT_EQ(node->EnabledOps(), c.Expected) << c.Label;
    node->Release();
}

// Unchanged and closed: Base0 plus the editing operations and both text bits. Opening removes the
// editing operations and TextEditable. Any edit state drops Base0 and adds Cancel, and Apply only
// when the check level is 0. Deleted keeps Apply even with a failed check, but keeps only New of
// the editing operations and loses TextEditable.
constexpr TOperationSet Base0 = ZaVOp::Data | ZaVOp::OpenClose | ZaVOp::Refresh;
constexpr TOperationSet EditingOps = ZaVOp::New | ZaVOp::Delete | ZaVOp::Edit | ZaVOp::Rename;
INSTANTIATE_TEST_SUITE_P(
    Table, CoreOperationSets,
    ::testing::Values(
        TOpsCase{"unchanged, closed, not loaded", 0, 0, false, false,
                 Base0 | EditingOps | ZaVOp::Text | ZaVOp::TextEditable},
        TOpsCase{"unchanged, loaded: New left as it was (enabled)", 0, 0, true, false,
                 Base0 | EditingOps | ZaVOp::Text | ZaVOp::TextEditable},
        TOpsCase{"unchanged, open", 0, 0, false, true, Base0 | ZaVOp::Text},
        TOpsCase{"modified, clean", 2, 0, false, false,
                 EditingOps | ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Text | ZaVOp::TextEditable},
        TOpsCase{"modified, check pending", 2, 1, false, false,
                 EditingOps | ZaVOp::Cancel | ZaVOp::Text | ZaVOp::TextEditable},
        TOpsCase{"children changed, failed", 1, 2, false, false,
                 EditingOps | ZaVOp::Cancel | ZaVOp::Text | ZaVOp::TextEditable},
        TOpsCase{"new, clean", 3, 0, false, false,
                 EditingOps | ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Text | ZaVOp::TextEditable},
        TOpsCase{"deleted, even with a failed check", 4, 2, false, false,
                 ZaVOp::New | ZaVOp::Apply | ZaVOp::Cancel | ZaVOp::Text}));

TEST(CoreOperations, NewObjectStartsWithRefreshApplyCancelDisabled)
{
    auto *node = TExploreObject::New<TExploreObject>(nullptr);
    // A new object has no capabilities, so nothing is enabled even though its disabled set is not
    // empty.
    EXPECT_EQ(node->DisabledOps(), 0x0C10);
    EXPECT_EQ(node->Capabilities(), 0);
    EXPECT_EQ(node->EnabledOps(), 0);
    node->Release();
}

TEST(CoreOperations, OpeningDisablesEditingAndClosingEnablesIt)
{
    auto *node = TExploreObject::New<TOpenNode>(nullptr);
    TNoteRecorder notes;
    notes.Listen(node);
    node->Open();
    EXPECT_EQ(node->EnabledOps() & EditingOps, TOperationSet());
    ASSERT_GE(notes.Notes.size(), 3);
    // The first note is the request (open = 1) and the last is the state change. At least three
    // notes means OperationsChanged comes in between.
    EXPECT_EQ(notes.Notes.first().Kind, ZaVNotify::OpeningOrClosing);
    EXPECT_EQ(notes.Notes.first().Value, 1);
    EXPECT_EQ(notes.Notes.last().Kind, ZaVNotify::OpenStateChanged);
    EXPECT_TRUE(notes.Has(ZaVNotify::OperationsChanged));

    node->Children()->Load();  // UpdateOperations now leaves New as it is
    node->Close();
    // Closing brings back the whole editing set.
    EXPECT_EQ(node->EnabledOps() & EditingOps, EditingOps);
    node->UpdateOperations();
    EXPECT_TRUE(node->EnabledOps() & ZaVOp::New);
    notes.Clear();
    node->Close();  // already closed: nothing
    EXPECT_TRUE(notes.Notes.isEmpty());
    node->Release();
}

TEST(CoreOperations, OperationWithoutItsBitRaisesAndChangesNothing)
{
    // A bare TExploreObject has no capabilities, so every operation below must throw before it
    // changes anything.
    auto *node = TExploreObject::New<TExploreObject>(nullptr);
    // SetName is not guarded by an operation bit, unlike Rename, so it gives the node a name to
    // check afterwards.
    node->SetName(QStringLiteral("n"));
    for (auto operation : std::initializer_list<std::function<void()>>{
             [&] { node->Refresh(); }, [&] { node->Open(); },
             [&] { node->Rename(QStringLiteral("x")); }, [&] { node->Delete(); },
             [&] { node->BeginEdit(); }, [&] { node->SetText(QStringLiteral("t")); },
             [&] { node->CreateChild(); }}) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const EZaVError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Operation not supported"));
        }
    }
    EXPECT_EQ(node->Name(), QStringLiteral("n"));
    EXPECT_EQ(node->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(node->BusyCount(), 0);
    node->Release();
}

// ---------------------------------------------------------------- naming

struct TNameCase {
    const char *Base;
    // When false, the base is returned as it is even if it is taken, as the first case shows.
    bool Unique;
    QStringList Taken;
    const char *Expected;
};

void PrintTo(const TNameCase &c, std::ostream *os)
{
    *os << c.Base << " -> " << c.Expected;
}

class CoreMakeName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(CoreMakeName, FirstFreeCandidate)
{
    const TNameCase c = GetParam();
    // The taken names become siblings. The fresh node is named "fresh" so that its own name never
    // collides with a candidate.
    TTreeHolder tree(c.Taken);
    tree.Root->Children()->Load();
    auto *fresh = TExploreObject::New<TTestNode>(tree.Root);
    // Ends the creation hold so the node is an ordinary idle member when MakeName runs.
    fresh->EndBusy(ZaVBusy::Idle);
    fresh->SetName(QStringLiteral("fresh"));
    EXPECT_EQ(fresh->MakeName(QString::fromUtf8(c.Base), c.Unique), QString::fromUtf8(c.Expected));
}

// An empty base uses the type name and counts from 1. Trailing digits lose their leading zeros
// ("alias007" becomes "alias7") and go up by one while taken ("alias8"). Comparison is
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreMakeName,
    ::testing::Values(
        TNameCase{"anything", false, {QStringLiteral("anything")}, "anything"},
        TNameCase{"", true, {}, "TestNode1"},
        TNameCase{
            "", true, {QStringLiteral("TestNode1"), QStringLiteral("TestNode2")}, "TestNode3"},
        TNameCase{"alias", true, {}, "alias"},
        TNameCase{"alias", true, {QStringLiteral("alias")}, "alias1"},
        TNameCase{"alias007", true, {}, "alias7"},
        TNameCase{"alias007", true, {QStringLiteral("alias7")}, "alias8"},
        TNameCase{"Alias", true, {QStringLiteral("alias")}, "Alias"},
        TNameCase{"x1234567890", true, {QStringLiteral("x1234567890")}, "x1234567891"}));

TEST(CoreNaming, CheckNameReportsEmptyAndDuplicateNames)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // CheckName returns an error pointer, and null means the name is acceptable.
    TZaVErrorPtr empty = a->CheckName(QString());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Message(), QStringLiteral("\"\" is not a valid name"));
    TZaVErrorPtr duplicate = a->CheckName(QStringLiteral("b"));
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->Message(), QStringLiteral("\"b\" is not a unique name"));
    EXPECT_FALSE(a->CheckName(QStringLiteral("a")));  // its own name
    EXPECT_FALSE(a->CheckName(QStringLiteral("B")));  // case-sensitive by default
    QString name = QStringLiteral("b");
    // ValidateName throws the same kind of failure that CheckName only returns.
    EXPECT_THROW(a->ValidateName(name), EZaVError);
}

// A node that refuses every name.
class TPickyNode : public TTestNode {
    MYR_EXPLORE_CLASS(TPickyNode, TTestNode)
public:
    explicit TPickyNode(TExploreObject *parent) : TTestNode(parent) {}
    // Counts how often MakeName asks, so the test can prove how many candidates it tries.
    int Calls = 0;
    // This override refuses every name, with an error that quotes it, so MakeName never finds a
    // free candidate.
    TZaVErrorPtr CheckName(const QString &name) override
    {
        ++Calls;
        return MakeZaVError(QStringLiteral("taken: ") + name);
    }
};

TEST(CoreNaming, MakeNameRaisesWhenNoCandidateIsFree)
{
    auto *node = TExploreObject::New<TPickyNode>(nullptr);
    try {
        node->MakeName(QStringLiteral("n"), true);
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        // MakeName tries "n", then n1 through n4097: 1 + 4097 = 4098 checks. It then raises the
        // error of the last candidate.
        EXPECT_EQ(error.Message(), QStringLiteral("taken: n4097"));
    }
    EXPECT_EQ(node->Calls, 4098);
    node->Release();
}

// ---------------------------------------------------------------- paths

struct TPathCase {
    const char *Name;
    const char *Path;
};

void PrintTo(const TPathCase &c, std::ostream *os)
{
    *os << c.Name;
}

class CoreGetPath : public ::testing::TestWithParam<TPathCase> {};

// GetPath starts at the parentless root. mid(5) strips the five characters of "root/", so
// FindByPath from the root must resolve the quoted form back to the same child.
TEST_P(CoreGetPath, QuotesNamesWithCharactersOfTheQuotingSet)
{
    TTreeHolder tree({QString::fromUtf8(GetParam().Name)});
    TTestNode *child = tree.Child(QString::fromUtf8(GetParam().Name));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetPath(), QStringLiteral("root/") + QString::fromUtf8(GetParam().Path));
    EXPECT_EQ(tree.Root->FindByPath(child->GetPath().mid(5)), child) << GetParam().Path;
}

// Names holding a quote-set character, or starting with a space, are wrapped in double quotes, and
// an inner quote is doubled. A space inside, a dot, a dollar sign and a non-ASCII letter leave the
// name bare.
INSTANTIATE_TEST_SUITE_P(Table, CoreGetPath,
                         ::testing::Values(TPathCase{"Plain09", "Plain09"},
                                           TPathCase{"with space", "with space"},
                                           TPathCase{"dollar$", "dollar$"}, TPathCase{"a.b", "a.b"},
                                           TPathCase{"a/b", "\"a/b\""}, TPathCase{"a:b", "\"a:b\""},
                                           TPathCase{"a#b", "\"a#b\""}, TPathCase{"a-b", "\"a-b\""},
                                           TPathCase{"50%", "\"50%\""}, TPathCase{"at@", "\"at@\""},
                                           TPathCase{"!bang", "\"!bang\""},
                                           TPathCase{"Ωmega", "Ωmega"}, TPathCase{"[X]", "\"[X]\""},
                                           TPathCase{" lead", "\" lead\""}, TPathCase{" ", "\" \""},
                                           TPathCase{"A\"B", "\"A\"\"B\""}));

TEST(CorePaths, QuotingSetIsExactlyTheListedCodes)
{
    const QString quoted = QStringLiteral("!\"#%&'()*+,-/:;<=>?@");
    // Codes 1 to 0x17F cover ASCII and Latin-1 plus Latin Extended-A. Each must be a quote
    // character exactly when it is in the listed string. Code 0 is checked separately because it
    // also counts.
    for (char16_t code = 1; code < 0x180; ++code) {
        const QChar c(code);
        EXPECT_EQ(IsPathQuoteChar(c), quoted.contains(c)) << "code " << int(code);
    }
    EXPECT_TRUE(IsPathQuoteChar(QChar(0)));
}

TEST(CorePaths, NameWithDoubleQuoteIsWrittenDoubled)
{
    // Each inner quote is written twice, and the whole name is wrapped in quotes: say "hi" becomes
    // "say ""hi""".
    TTreeHolder tree({QStringLiteral("say \"hi\"")});
    EXPECT_EQ(tree.Child(QStringLiteral("say \"hi\""))->GetPath(),
              QStringLiteral("root/\"say \"\"hi\"\"\""));
}

TEST(CorePaths, FindByPathWalksDotsSlashesNamesAndTypeNames)
{
    // tree.Child loads the root list, and FindByName loads a's list, so each child holds one
    // grandchild "x".
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b c")}, {QStringLiteral("x")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    TExploreObject *x = a->Children()->FindByName(QStringLiteral("x"));
    ASSERT_NE(x, nullptr);
    // An OpenNode added beside x, so that type-name segments have two kinds to choose from.
    auto *open = TExploreObject::New<TOpenNode>(a);
    open->SetName(QStringLiteral("o"));
    open->EndBusy(ZaVBusy::Idle);

    // One dot is the object itself, and each extra dot climbs one more level. Four dots from x
    // would pass the root, which gives null.
    EXPECT_EQ(a->FindByPath(QStringLiteral(".")), a);
    EXPECT_EQ(a->FindByPath(QStringLiteral("..")), tree.Root);
    EXPECT_EQ(x->FindByPath(QStringLiteral("...")), tree.Root);
    EXPECT_EQ(x->FindByPath(QStringLiteral("....")), nullptr);
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("a/x")), x);
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("\"a\"/\"x\"")), x);
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("b c")), tree.Child(QStringLiteral("b c")));
    EXPECT_EQ(x->FindByPath(QStringLiteral("../../a")), a);
    // A segment of ':' plus a type name picks a child by type. Here :OpenNode gives open and
    // :TestNode gives x. An unknown type or an unknown name gives null rather than an error.
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("a/:OpenNode")), open);
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("a/:TestNode")), x);
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("a/:Missing")), nullptr);
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("nothere/x")), nullptr);
    EXPECT_EQ(tree.Root->FindByPath(QStringLiteral("A")), nullptr);  // case-sensitive
}

TEST(CorePaths, MalformedPathsRaise)
{
    TTreeHolder tree({QStringLiteral("a")});
    try {
        // A "*" segment is rejected as an internal error that quotes the whole path. A quote that
        // is never closed raises a separate error naming a character position.
        tree.Root->FindByPath(QStringLiteral("a/*"));
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Internal error: Bad find path: a/*"));
    }
    try {
        tree.Root->FindByPath(QStringLiteral("\"a"));
        ADD_FAILURE() << "no error";
    } catch (const EZaVError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("A closing \" is missing after character 1"));
    }
}

}  // namespace
