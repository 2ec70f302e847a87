// The edit cycle: how edits, renames, deletions and new objects move edit states and check
// levels up the tree, and how Apply and Cancel settle them.

#include "fixture.h"

#include <gtest/gtest.h>

namespace {

// Runs the operation and returns the message of the EZaVError it throws, or "<no error>" when it
// returns normally; exceptions of other types are not caught and pass on to the test.
QString Message(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const EZaVError &error) {
        return error.Message();
    }
    return QStringLiteral("<no error>");
}

// Builds a string property spec that is both Editable and Required with the given starting value,
// so that emptying it makes the object's check fail.
TPropSpec Required(const QString &name, const QString &value)
{
    return {name, TEPropertyAttributes(ZaVAttr::Editable | ZaVAttr::Required), ZaVType::String,
            value};
}

// ---------------------------------------------------------------- states travel up

TEST(CoreEditCycle, PropertyEditMarksObjectModifiedAndAncestorsChildrenChanged)
{
    TTreeHolder tree({QStringLiteral("a")}, {QStringLiteral("x")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // FindByName on a's children loads them first; the fixture makes every node a TTestNode, which
    // is why the cast holds.
    auto *x = static_cast<TTestNode *>(a->Children()->FindByName(QStringLiteral("x")));
    x->PropSpecs = {{QStringLiteral("P"), ZaVAttr::Editable, ZaVType::String, QStringLiteral("v")}};

    // The edit and its check run as one step, so by the next line the object is Modified and its
    // check has already run.
    x->SetPropertyChecked(QStringLiteral("P"), QStringLiteral("w"));
    EXPECT_EQ(x->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(a->EditState(), ZaVEdit::ChildrenChanged);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::ChildrenChanged);
    // ChangedCount counts the members of a list that are not Unchanged: only x among a's children,
    // and only P among x's properties.
    EXPECT_EQ(a->Children()->ChangedCount(), 1);
    EXPECT_EQ(x->Properties()->ChangedCount(), 1);
    // Checks ran when the edit ended: nothing is pending, Apply is offered all the way up.
    for (TExploreObject *object :
         {static_cast<TExploreObject *>(x), static_cast<TExploreObject *>(a),
          static_cast<TExploreObject *>(tree.Root)}) {
        // A finished check leaves None on the edited object and on every ancestor, and none of
        // them blocks Apply.
        EXPECT_EQ(object->CheckLevel(), ZaVCheck::None) << object->Name().toStdString();
        EXPECT_TRUE(object->EnabledOps() & ZaVOp::Apply) << object->Name().toStdString();
        // Refresh is not offered while changes are pending anywhere below, since it would throw
        // them away.
        EXPECT_FALSE(object->EnabledOps() & ZaVOp::Refresh);
    }

    // Apply on the root settles the whole subtree: x's own apply hook runs once, and every state
    // on the path returns to Unchanged.
    tree.Root->Apply();
    EXPECT_EQ(x->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(a->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(x->Properties()->ChangedCount(), 0);
    EXPECT_EQ(x->GetPropertyText(QStringLiteral("P")), QStringLiteral("w"));
    EXPECT_EQ(x->ApplyCalls, 1);
}

TEST(CoreEditCycle, SettingTheSameValueChangesNothing)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // An empty QVariant gives P a Null starting value.
    a->PropSpecs = {{QStringLiteral("P"), ZaVAttr::Editable, ZaVType::String, {}}};
    a->EnsureLoaded();
    TNoteRecorder notes;
    // Records every notification the object sends, so the test can prove that nothing was
    // announced.
    notes.Listen(a);
    // An empty string written over a Null value counts as the same value, so the state, the
    // property's pending state and the notifications all stay as they were.
    a->GetProperty(QStringLiteral("P"))->SetValueChecked(QStringLiteral(""));  // empty over Null
    EXPECT_EQ(a->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(a->GetProperty(QStringLiteral("P"))->PendingState(), ZaVEdit::Unchanged);
    EXPECT_TRUE(notes.Notes.isEmpty());
}

// ---------------------------------------------------------------- rename

TEST(CoreEditCycle, RenameTwiceKeepsFirstOldNameAndCancelRestoresIt)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("m")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // Two renames in a row: the first stores "a" as the old name, and the second leaves it in
    // place.
    a->Rename(QStringLiteral("b"));
    a->Rename(QStringLiteral("z"));
    EXPECT_EQ(a->OldName(), QStringLiteral("a"));
    EXPECT_EQ(a->GetOldName(), QStringLiteral("a"));
    // A rename also moves the member to its sorted place, so "z" now comes after "m".
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("m"), QStringLiteral("z")}));
    // Cancel brings back the first name, clears OldName and moves the member back, and the root
    // loses ChildrenChanged because no other child is changed.
    a->Cancel();
    EXPECT_EQ(a->Name(), QStringLiteral("a"));
    EXPECT_TRUE(a->OldName().isEmpty());
    EXPECT_EQ(a->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("a"), QStringLiteral("m")}));
}

TEST(CoreEditCycle, DuplicateNameRaisesAfterTheRenameAndBlocksApply)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // The rename is stored before the uniqueness check runs, so the error comes after the new name
    // is already in place.
    EXPECT_EQ(Message([&] { a->Rename(QStringLiteral("b")); }),
              QStringLiteral("\"b\" is not a unique name"));
    EXPECT_EQ(a->Name(), QStringLiteral("b"));  // the change stays pending
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::Failed);
    EXPECT_FALSE(a->EnabledOps() & ZaVOp::Apply);
    // A failed check on a child counts as failed at every ancestor, so Apply on the root is
    // blocked as well.
    EXPECT_EQ(tree.Root->CheckLevel(), ZaVCheck::Failed);
    EXPECT_FALSE(tree.Root->EnabledOps() & ZaVOp::Apply);
    EXPECT_EQ(a->GetStatusText(), QStringLiteral("\"b\" is not a unique name"));
    // Apply on an object whose check failed is refused with this generic message instead of the
    // check's message.
    EXPECT_EQ(Message([&] { a->Apply(); }), QStringLiteral("Operation not supported"));

    // Renaming again runs the check again; a free name clears Failed on the object and on the
    // root.
    a->Rename(QStringLiteral("c"));  // corrected
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::None);
    EXPECT_EQ(tree.Root->CheckLevel(), ZaVCheck::None);
    EXPECT_TRUE(tree.Root->EnabledOps() & ZaVOp::Apply);
    tree.Root->Apply();
    // After Apply the original "b" and the renamed "c" both stay, in sorted order.
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(CoreEditCycle, RenamingANewObjectSetsNoOldName)
{
    TTreeHolder tree;
    // CreateChild returns the new object still held for editing; EndEdit releases the hold and
    // runs its check.
    TExploreObject *fresh = tree.Root->CreateChild(QStringLiteral("n"));
    fresh->EndEdit();
    // A New object has no stored name to go back to, so the rename sets no old name and the state
    // stays New.
    fresh->Rename(QStringLiteral("n2"));
    EXPECT_TRUE(fresh->OldName().isEmpty());
    EXPECT_EQ(fresh->EditState(), ZaVEdit::New);
}

// ---------------------------------------------------------------- new objects

TEST(CoreEditCycle, CreateChildGivesAnEditHoldAndAUniqueName)
{
    TTreeHolder tree({QStringLiteral("TestNode1")});
    // With no name given, one is made from the class name with a number: "TestNode1" is taken, so
    // the new object gets "TestNode2".
    TExploreObject *fresh = tree.Root->CreateChild();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Name(), QStringLiteral("TestNode2"));
    EXPECT_EQ(fresh->EditState(), ZaVEdit::New);
    // The new object stays held, with a busy count of one in Editing mode, until the caller ends
    // the edit.
    EXPECT_EQ(fresh->BusyCount(), 1);
    EXPECT_EQ(fresh->BusyMode(), ZaVBusy::Editing);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::ChildrenChanged);
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 1);
    fresh->EndEdit();
    EXPECT_EQ(fresh->BusyCount(), 0);
    // The check runs as the hold is released, and with nothing wrong it ends at None.
    EXPECT_EQ(fresh->CheckLevel(), ZaVCheck::None);
    tree.Root->Apply();
    EXPECT_EQ(fresh->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
}

TEST(CoreEditCycle, CancelRemovesANewObjectAndDeleteRemovesItAtOnce)
{
    TTreeHolder tree({QStringLiteral("a")});
    const int live = TTestNode::Live + 1;  // after loading: root's child
    TExploreObject *first = tree.Root->CreateChild(QStringLiteral("n"));
    first->EndEdit();
    TExploreObject *second = tree.Root->CreateChild(QStringLiteral("n"));
    second->EndEdit();
    // The second request for "n" collides with the first and is given "n1".
    EXPECT_EQ(second->Name(), QStringLiteral("n1"));
    EXPECT_EQ(TTestNode::Live, live + 2);

    // A New object that is deleted has nothing to undo, so it is released at once and Live drops
    // by one, while the first new object still counts as changed.
    second->Delete();  // new: gone immediately
    EXPECT_EQ(TTestNode::Live, live + 1);
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 1);

    // Cancel on the root releases the remaining New child as well, leaving only the loaded "a".
    tree.Root->Cancel();
    EXPECT_EQ(TTestNode::Live, live);
    EXPECT_EQ(MemberNames(tree.Root), QStringList{QStringLiteral("a")});
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 0);
}

TEST(CoreEditCycle, PropertiesOfANewObjectArePendingNewAndPaEditNewMakesThemEditable)
{
    TTreeHolder tree;
    // Clearing the names the fixture would load leaves the root with no children from loading,
    // only the one made here.
    tree.Root->ChildNames.clear();
    auto *fresh = static_cast<TTestNode *>(tree.Root->CreateChild(QStringLiteral("n")));
    // EditNew makes P editable only while its object is New.
    fresh->PropSpecs = {
        {QStringLiteral("P"), ZaVAttr::EditNew, ZaVType::String, QStringLiteral("v")}};
    TEProperty *p = fresh->GetProperty(QStringLiteral("P"));
    // Every property of a New object starts as pending New.
    EXPECT_EQ(p->PendingState(), ZaVEdit::New);
    // Storing a value does not turn a New property into Modified.
    p->StoreValue(QStringLiteral("w"));
    EXPECT_EQ(p->PendingState(), ZaVEdit::New);
    EXPECT_TRUE(p->GetEffectiveAttributes().testFlag(ZaVAttr::Editable));
    // Accepted because P is editable as long as its object is New.
    p->SetValue(QStringLiteral("u"));
    fresh->EndEdit();
    tree.Root->Apply();
    EXPECT_EQ(p->PendingState(), ZaVEdit::Unchanged);
    EXPECT_FALSE(p->GetEffectiveAttributes().testFlag(ZaVAttr::Editable));  // no longer new
    // Once applied, the object is no longer New and P loses Editable, so SetValue raises.
    EXPECT_EQ(Message([&] { p->SetValue(QStringLiteral("t")); }), QStringLiteral("Cannot edit P"));
}

// ---------------------------------------------------------------- delete

TEST(CoreEditCycle, DeleteRestoresOldNameAndApplyRemovesTheObject)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    const int live = TTestNode::Live;
    a->Rename(QStringLiteral("c"));
    // Deleting a renamed object undoes the rename first, so it goes back to "a" instead of staying
    // "c".
    a->Delete();
    EXPECT_EQ(a->Name(), QStringLiteral("a"));
    EXPECT_EQ(a->EditState(), ZaVEdit::Deleted);
    // A deleted object offers none of Delete, Edit or Rename, and its text in column 0 is empty.
    EXPECT_FALSE(a->EnabledOps() & (ZaVOp::Delete | ZaVOp::Edit | ZaVOp::Rename));
    EXPECT_TRUE(a->GetText(0).isEmpty());
    // Apply on the root releases the deleted child, so Live drops by one and only "b" is left.
    tree.Root->Apply();
    EXPECT_EQ(TTestNode::Live, live - 1);
    EXPECT_EQ(MemberNames(tree.Root), QStringList{QStringLiteral("b")});
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
}

TEST(CoreEditCycle, CancelOfADeletionKeepsTheObject)
{
    TTreeHolder tree({QStringLiteral("a")}, {QStringLiteral("x")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // Loads a's children so that x exists before the deletion.
    a->EnsureLoaded();
    TExploreObject *x = a->Children()->Item(0);
    a->Delete();
    EXPECT_EQ(x->EditState(), ZaVEdit::Deleted);  // the subtree is marked with it
    // Cancelling the deletion brings a, its whole subtree and the root back to Unchanged.
    a->Cancel();
    EXPECT_EQ(a->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(x->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
}

// ---------------------------------------------------------------- edit and check

TEST(CoreEditCycle, EndEditRaisesForAnEmptyRequiredValueAndLeavesCheckFailed)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    a->PropSpecs = {Required(QStringLiteral("P"), QStringLiteral("x"))};
    // The open edit holds the object, so checks requested while it lasts are only recorded.
    a->BeginEdit();
    // Empties the required P while the edit is open.
    a->GetProperty(QStringLiteral("P"))->SetText(1, QString());
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::Pending);  // recorded while the edit is open
    // Ending the last edit runs the recorded check, which raises the Required error for P.
    EXPECT_EQ(Message([&] { a->EndEdit(); }), QStringLiteral("A value must be specified for P"));
    // The hold is released even though EndEdit raised.
    EXPECT_EQ(a->BusyCount(), 0);
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::Failed);
    EXPECT_FALSE(a->EnabledOps() & ZaVOp::Apply);
    // Cancel is still offered, so the failed change can be thrown away.
    EXPECT_TRUE(a->EnabledOps() & ZaVOp::Cancel);

    TCheckCollector collector;
    // RunCheck reports each problem to the collector; the single entry names the property P as its
    // subject, not the object a.
    a->RunCheck(&collector);
    ASSERT_EQ(collector.Count(), 1);
    EXPECT_EQ(collector.Entries.first().Subject, a->GetProperty(QStringLiteral("P")));

    a->Cancel();
    EXPECT_EQ(a->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::None);
}

TEST(CoreEditCycle, NestedBeginEditChecksOnlyAfterTheLastEndEdit)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    a->PropSpecs = {Required(QStringLiteral("P"), QStringLiteral("x"))};
    // Edits nest: each BeginEdit adds one to the busy count, and only the matching last EndEdit
    // runs the checks.
    a->BeginEdit();
    a->BeginEdit();
    a->GetProperty(QStringLiteral("P"))->SetText(1, QString());
    a->EndEdit();  // one edit still open: no check, still editing
    EXPECT_EQ(a->BusyMode(), ZaVBusy::Editing);
    EXPECT_EQ(a->BusyCount(), 1);
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::Pending);
    // The outermost EndEdit runs the deferred check and raises, yet the object still ends Idle.
    EXPECT_THROW(a->EndEdit(), EZaVError);
    EXPECT_EQ(a->BusyMode(), ZaVBusy::Idle);
    // One EndEdit more than there were BeginEdit calls is refused.
    EXPECT_EQ(Message([&] { a->EndEdit(); }), QStringLiteral("Operation not supported"));
}

TEST(CoreEditCycle, SetTextWithInvalidTextRaisesAfterStoringIt)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // The test node rejects this text, but the text is stored before the error is raised, so it is
    // kept, the object is Modified and its check is Failed.
    EXPECT_EQ(Message([&] { a->SetText(QStringLiteral("oops!")); }), QStringLiteral("bad text"));
    EXPECT_EQ(a->Text, QStringLiteral("oops!"));
    EXPECT_EQ(a->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::Failed);
    // Valid text runs the check again and clears the failure.
    a->SetText(QStringLiteral("fine"));
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::None);
}

TEST(CoreEditCycle, ApplyOnUnchangedIdleObjectDoesNothingAndOnBusyObjectRaises)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    // With nothing changed and no hold, Apply and Cancel return at once without calling either
    // hook.
    a->Apply();
    a->Cancel();
    EXPECT_EQ(a->ApplyCalls, 0);
    EXPECT_EQ(a->CancelCalls, 0);
    // While the object is held busy, Apply is refused; EndBusy then releases the hold again.
    a->BeginBusy(ZaVBusy::Editing);
    EXPECT_EQ(Message([&] { a->Apply(); }), QStringLiteral("Operation not supported"));
    a->EndBusy(ZaVBusy::Idle);
}

TEST(CoreEditCycle, SilentAbortOfOneChildSkipsItAndKeepsTheParentChanged)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    TTestNode *b = tree.Child(QStringLiteral("b"));
    a->Rename(QStringLiteral("a2"));
    b->Rename(QStringLiteral("b2"));
    // The hook makes a's apply stop without an error; Apply on the root goes on to b, and a stays
    // Modified, so the root keeps ChildrenChanged with one changed child.
    a->AbortApply = true;
    tree.Root->Apply();  // the abort does not escape
    EXPECT_EQ(a->EditState(), ZaVEdit::Modified);
    EXPECT_EQ(b->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::ChildrenChanged);
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 1);
    a->AbortApply = false;
    tree.Root->Apply();
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
}

TEST(CoreEditCycle, CancelSettlesEveryChildEvenWhenRenamesMoveThem)
{
    TTreeHolder tree({QStringLiteral("b"), QStringLiteral("d")});
    // Renaming d to "a" moves it first, renaming b to "c" moves it second, and the new "z" comes
    // last, so list positions no longer match the loaded order.
    tree.Child(QStringLiteral("d"))->Rename(QStringLiteral("a"));
    tree.Child(QStringLiteral("b"))->Rename(QStringLiteral("c"));
    tree.Root->CreateChild(QStringLiteral("z"))->EndEdit();
    ASSERT_EQ(MemberNames(tree.Root),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("z")}));
    // Cancelling "a" takes it back to "d", after "c": a walk by index would skip "c".
    tree.Root->Cancel();
    EXPECT_EQ(MemberNames(tree.Root), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 0);
}

// Members changed in any order are checked and settled in list order, each once, and only
// they are visited.
TEST(CoreEditCycle, ChangedMembersAreCheckedAndSettledInListOrderOnce)
{
    TTreeHolder tree({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                      QStringLiteral("d"), QStringLiteral("e")});
    ASSERT_EQ(tree.Root->Children()->Count(), 5);
    QStringList checked;
    // Each member records its name whenever its check runs; a copy of the item list is walked.
    for (TExploreObject *member : QList<TExploreObject *>(tree.Root->Children()->Items()))
        static_cast<TTestNode *>(member)->OnCheck = [&checked](TTestNode *self) {
            checked.append(self->Name());
        };
    // The root held, its own checks wait: the members stay pending.
    tree.Root->BeginBusy(ZaVBusy::Editing);
    const QStringList edited{QStringLiteral("e"), QStringLiteral("b"), QStringLiteral("d")};
    for (const QString &name : edited) {
        TTestNode *member = tree.Child(name);
        // Members are marked in the order e, b, d, while the held root keeps their checks waiting.
        member->RaiseEditState(ZaVEdit::Modified);
        member->SetCheckLevel(ZaVCheck::Pending);
    }
    tree.Root->EndBusy(ZaVBusy::Idle);
    // Throws away whatever ran as the root was released, so only the visits made by CheckPending
    // are counted.
    checked.clear();
    TCheckCollector collector;
    // CheckPending visits only the pending members, in list order and not in marking order.
    tree.Root->Children()->CheckPending(&collector);
    EXPECT_EQ(checked,
              (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));

    tree.Root->Apply();
    // Apply calls the hook once on each edited member and never on the untouched ones.
    for (const char *name : {"a", "b", "c", "d", "e"})
        EXPECT_EQ(tree.Child(QString::fromLatin1(name))->ApplyCalls,
                  edited.contains(QString::fromLatin1(name)) ? 1 : 0)
            << name;
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->Children()->ChangedCount(), 0);
    EXPECT_TRUE(tree.Root->Children()->ChangedMembers().isEmpty());
}

// A node whose hooks make an object and then fail, and that accepts links of kind 1 (copy).
class TFailingMaker : public TTestNode {
    MYR_EXPLORE_CLASS(TFailingMaker, TTestNode)

public:
    explicit TFailingMaker(TExploreObject *parent) : TTestNode(parent) {}
    // While true, both hooks throw after they have made their object, so a failure always leaves a
    // new child behind.
    bool Fail = true;

    // The base hook makes the child and hands it back through the reference before the throw, so
    // the caller already holds the object when the error escapes.
    void DoCreateChild(TExploreObject *&child, const QVariant &argument) override
    {
        TTestNode::DoCreateChild(child, argument);
        if (Fail)
            throw EZaVError(QStringLiteral("engine refused"));
    }
    // Only the Reference kind is accepted; LinkObject refuses every other kind before calling
    // DoLink.
    quint32 GetLinkKinds(TExploreObject *) const override
    {
        return LinkKindBit(TLinkKind::Reference);
    }
    // Makes a new test node under this object, named after the linked object but unique among its
    // siblings, marks it New and hands it back before it may throw; only on success does the hook
    // release the hold itself.
    void DoLink(TExploreObject *&object, TLinkKind) override
    {
        auto *copy = New<TTestNode>(this);
        copy->SetName(copy->MakeName(object->Name(), true));
        copy->RaiseEditState(ZaVEdit::New);
        object = copy;
        if (Fail)
            throw EZaVError(QStringLiteral("copy failed"));
        copy->EndBusy(ZaVBusy::Idle);
    }
};

TEST(CoreEditCycle, FailedCreateOrLinkLeavesAFailedNewObjectAtRest)
{
    TTreeHolder tree({QStringLiteral("a")});
    // Loads the root's children so that the fixture's "a" exists to be linked.
    tree.Root->Children()->Load();
    auto *maker = TExploreObject::New<TFailingMaker>(tree.Root);
    maker->SetName(QStringLiteral("m"));
    // Releases the hold that the new maker starts with, so that later operations on it are
    // allowed.
    maker->EndBusy(ZaVBusy::Idle);

    EXPECT_EQ(Message([&] { maker->CreateChild(QStringLiteral("n")); }),
              QStringLiteral("engine refused"));
    // The failed create still leaves the child in the list: New, with its check Failed, and no
    // longer held.
    TExploreObject *made = maker->Children()->FindByName(QStringLiteral("n"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->EditState(), ZaVEdit::New);
    EXPECT_EQ(made->CheckLevel(), ZaVCheck::Failed);
    EXPECT_EQ(made->BusyCount(), 0);

    TTestNode *a = tree.Child(QStringLiteral("a"));
    // Copy is not among the kinds GetLinkKinds returns, so the link is refused with the generic
    // message, and so is the unlisted kind on the next call.
    EXPECT_EQ(Message([&] { maker->LinkObject(a, TLinkKind::Copy); }),
              QStringLiteral("Operation not supported"));
    EXPECT_EQ(Message([&] { maker->LinkObject(a, TLinkKind(8)); }),
              QStringLiteral("Operation not supported"));
    // Reference reaches DoLink, whose error passes to the caller unchanged.
    EXPECT_EQ(Message([&] { maker->LinkObject(a, TLinkKind::Reference); }),
              QStringLiteral("copy failed"));
    TExploreObject *copy = maker->Children()->FindByName(QStringLiteral("a"));
    ASSERT_NE(copy, nullptr);
    // The copy that DoLink left held is released by the framework and marked Failed.
    EXPECT_EQ(copy->CheckLevel(), ZaVCheck::Failed);
    EXPECT_EQ(copy->BusyCount(), 0);

    maker->Fail = false;
    // The failed copy still holds "a", so the second copy is named "a1".
    TExploreObject *second = maker->LinkObject(a, TLinkKind::Reference);
    EXPECT_EQ(second->Name(), QStringLiteral("a1"));
    EXPECT_EQ(second->BusyCount(), 0);
    // Cancel releases all three New children ("n", "a" and "a1"), leaving the maker with none and
    // the root Unchanged.
    maker->Cancel();  // the new objects go
    EXPECT_EQ(maker->Children()->Count(), 0);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
}

TEST(CoreEditCycle, MarkAppliedKeepsChangedChildrenPending)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    tree.Root->PropSpecs = {
        {QStringLiteral("R"), ZaVAttr::Editable, ZaVType::String, QStringLiteral("1")}};
    tree.Root->SetPropertyChecked(QStringLiteral("R"), QStringLiteral("2"));
    a->Rename(QStringLiteral("b"));
    // The root's own property edit makes it Modified, which outranks ChildrenChanged from the
    // renamed child.
    ASSERT_EQ(tree.Root->EditState(), ZaVEdit::Modified);
    // MarkApplied settles only the root's own properties, and the pending child keeps the root at
    // ChildrenChanged.
    tree.Root->MarkApplied();
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::ChildrenChanged);
    EXPECT_EQ(tree.Root->Properties()->ChangedCount(), 0);
    // Settling the last changed child takes the root back to Unchanged as well.
    a->MarkApplied();
    EXPECT_EQ(a->EditState(), ZaVEdit::Unchanged);
    EXPECT_EQ(tree.Root->EditState(), ZaVEdit::Unchanged);
}

TEST(CoreEditCycle, CheckRequestsAreDeferredWhileBusy)
{
    struct TCase {
        TCheckLevel Level;
        int Count;
        TCheckLevel Expected;
    };
    // Level 2 is only recorded; level 1 runs on an idle object; level 0 always runs, but a
    // busy object is only looked at (nothing wrong found: pending).
    for (const TCase c :
         {TCase{ZaVCheck::Failed, 0, ZaVCheck::Failed}, TCase{ZaVCheck::Pending, 0, ZaVCheck::None},
          TCase{ZaVCheck::Pending, 1, ZaVCheck::Pending}, TCase{ZaVCheck::None, 0, ZaVCheck::None},
          TCase{ZaVCheck::None, 5, ZaVCheck::Pending}}) {
        auto *node = TExploreObject::New<TTestNode>(nullptr);
        node->SetName(QStringLiteral("n"));
        node->SetEditState(ZaVEdit::Modified);
        // Starts each node at a level different from the expected result where possible, so a
        // check that really runs shows up as a change: Pending before a None request, None
        // otherwise.
        node->SetCheckLevel(c.Level == ZaVCheck::None ? ZaVCheck::Pending : ZaVCheck::None);
        // A busy count of zero means idle; any count above zero means the node is held.
        for (int i = 0; i < c.Count; ++i)
            node->BeginBusy(ZaVBusy::Editing);
        // Traced through the cases: Failed is stored as it is; Pending runs on an idle node and
        // gives None, but on a held node it stays Pending; None on an idle node runs and gives
        // None, while on a held node it finds nothing wrong and leaves Pending.
        node->Check(c.Level);
        EXPECT_EQ(node->CheckLevel(), c.Expected) << int(c.Level) << " at count " << c.Count;
        for (int i = 0; i < c.Count; ++i)
            node->EndBusy(ZaVBusy::Editing);
        // The node has no parent, so the test releases it itself.
        node->Release();
    }
}

TEST(CoreEditCycle, OperationLeftByAnExceptionMarksTheCheckFailed)
{
    TTreeHolder tree({QStringLiteral("a")});
    TTestNode *a = tree.Child(QStringLiteral("a"));
    a->Rename(QStringLiteral("b"));
    ASSERT_EQ(a->CheckLevel(), ZaVCheck::None);
    // Through RunBusy.
    EXPECT_THROW(a->RunBusy(ZaVBusy::Editing,
                            [](TExploreObject *) { throw EZaVError(QStringLiteral("x")); }),
                 EZaVError);
    // RunBusy releases its hold when the callable throws and marks the check Failed before the
    // error passes on.
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::Failed);
    // A fresh rename runs the check again and clears the failure before the second case.
    a->Rename(QStringLiteral("c"));
    ASSERT_EQ(a->CheckLevel(), ZaVCheck::None);
    // Through a busy scope ended while the exception unwinds.
    try {
        // The Checked scope ends its hold in its destructor; ending during unwinding releases the
        // hold and marks the check Failed.
        TBusyScope busy(a, ZaVBusy::Editing, TBusyScope::TEnd::Checked);
        throw EZaVError(QStringLiteral("y"));
    } catch (const EZaVError &) {
    }
    EXPECT_EQ(a->BusyCount(), 0);
    EXPECT_EQ(a->CheckLevel(), ZaVCheck::Failed);
}

TEST(CoreEditCycle, ClosedOpenableObjectDoesNotLoadItsContentsForOperations)
{
    TTreeHolder tree;
    // A TOpenNode reports NeedsOpen until Open is called.
    auto *open = TExploreObject::New<TOpenNode>(tree.Root);
    // Releases the hold the new node starts with.
    open->EndBusy(ZaVBusy::Idle);
    open->SetName(QStringLiteral("o"));
    open->ChildNames = {QStringLiteral("x")};
    EXPECT_TRUE(open->NeedsOpen());
    // Rename and Cancel on a closed object load neither its children nor its properties.
    open->Rename(QStringLiteral("o2"));
    open->Cancel();
    EXPECT_FALSE(open->Children()->Loaded());
    EXPECT_FALSE(open->Properties()->Loaded());
    // After Open the object no longer needs opening.
    open->Open();
    EXPECT_FALSE(open->NeedsOpen());
    open->Apply();  // unchanged: nothing to do, but an open object loads first
    EXPECT_TRUE(open->Children()->Loaded());
}

}  // namespace
