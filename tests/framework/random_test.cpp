// Randomised sequences of operations on a small tree (create, rename, delete, edit, text,
// apply, cancel, refresh, load, release at rest and during the object's own refresh), checking after each step that edit states agree
// with the changed counts, that operation sets are what UpdateOperations makes of the state,
// that nothing is busy at rest, and that every live object is reachable (none leaked, none
// freed while reachable: the sanitizer build catches the latter).

#include "fixture.h"

#include "framework/zavroot.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A top-level tree of the root: the root makes it with nothing but the parent.
class TRandomTop : public TTestNode {
    MYR_EXPLORE_CLASS(TRandomTop, TTestNode)

public:
    // Each top tree gets a distinct name from Made: top1, top2 after the reset in TRandomRoot. The
    // NAME, REQ and NUM specs give children editable properties. REQ is also Required, and NUM is
    // an Integer, so text "x" fails to convert.
    explicit TRandomTop(TExploreObject *parent) : TTestNode(parent)
    {
        SetName(QStringLiteral("top%1").arg(++Made));
        ChildNames = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        GrandchildNames = {QStringLiteral("x"), QStringLiteral("y")};
        RefreshUnloads = true;
        ChildPropSpecs = {
            {QStringLiteral("NAME"), ZaVAttr::Editable, ZaVType::String, QStringLiteral("n")},
            {QStringLiteral("REQ"), TEPropertyAttributes(ZaVAttr::Editable | ZaVAttr::Required),
             ZaVType::String, QStringLiteral("r")},
            {QStringLiteral("NUM"), ZaVAttr::Editable, ZaVType::Integer, QVariant(1)},
        };
    }
    // Shared by all instances; TRandomRoot resets it so every seed starts with the same names.
    static inline int Made = 0;
};

// The program's root with two top-level test trees; the top-level class list is restored
// afterwards.
class TRandomRoot {
public:
    // Saves the registered classes, then registers TRandomTop twice so the root creates two top
    // trees. Made is reset before the root exists because the root builds the trees on creation.
    TRandomRoot() : m_saved(TopLevelClasses())
    {
        FreeTopLevelClasses();
        RegisterTopLevelClass(ClassOf<TRandomTop>());
        RegisterTopLevelClass(ClassOf<TRandomTop>());
        TRandomTop::Made = 0;
        Root = TExploreObject::New<TZaVRoot>(nullptr);
    }
    // The root is released while the test classes are still registered. Only then is the saved
    // list put back.
    ~TRandomRoot()
    {
        Root->Release();
        FreeTopLevelClasses();
        for (TExploreClass cls : m_saved)
            RegisterTopLevelClass(cls);
    }
    TZaVRoot *Root = nullptr;

private:
    QList<TExploreClass> m_saved;
};

struct TWalk {
    // Counts TTestNode objects met on the walk; the root itself is not one. The count is compared
    // with the change in TTestNode::Live.
    int Reachable = 0;
    // Problems are collected rather than asserted, so one failing step reports every broken rule
    // at once.
    QStringList Problems;
};

// Checks one object against the rules below and then recurses into its children.
void CheckNode(TExploreObject *node, TWalk &walk)
{
    if (dynamic_cast<TTestNode *>(node))
        ++walk.Reachable;
    const QString where = node->GetPath();
    auto problem = [&](const QString &what) {
        walk.Problems.append(where + QStringLiteral(": ") + what);
    };

    if (node->BusyCount() != 0 || node->BusyMode() != ZaVBusy::Idle)
        problem(QStringLiteral("busy at rest (%1, mode %2)")
                    .arg(node->BusyCount())
                    .arg(int(node->BusyMode())));

    int changedMembers = 0;
    // Every child must name this node as its parent. The children that are not Unchanged are
    // counted to check the list's own changed count.
    for (TExploreObject *member : node->Children()->Items()) {
        if (member->Parent() != node)
            problem(QStringLiteral("member with another parent"));
        if (member->EditState() != ZaVEdit::Unchanged)
            ++changedMembers;
    }
    if (node->Children()->ChangedCount() != changedMembers)
        problem(QStringLiteral("children changed count %1, counted %2")
                    .arg(node->Children()->ChangedCount())
                    .arg(changedMembers));

    int pending = 0;
    for (TEPropertyDef *definition : node->Properties()->Items())
        if (static_cast<TEProperty *>(definition)->PendingState() != ZaVEdit::Unchanged)
            ++pending;
    if (node->Properties()->ChangedCount() != pending)
        problem(QStringLiteral("property changed count %1, counted %2")
                    .arg(node->Properties()->ChangedCount())
                    .arg(pending));

    // These checks rely on the order of the ZaVEdit values: "state < Modified" treats every lower
    // state as unable to hold pending properties.
    const TEditState state = node->EditState();
    if (changedMembers > 0 && state == ZaVEdit::Unchanged)
        problem(QStringLiteral("unchanged with changed children"));
    if (state == ZaVEdit::ChildrenChanged && changedMembers == 0)
        problem(QStringLiteral("children changed without a changed child"));
    if (pending > 0 && state < ZaVEdit::Modified)
        problem(QStringLiteral("pending properties on state %1").arg(int(state)));
    if (state == ZaVEdit::Unchanged && node->CheckLevel() != ZaVCheck::None)
        problem(QStringLiteral("unchanged with check level %1").arg(int(node->CheckLevel())));

    // The stored set must equal capabilities minus disabled ops. Recomputing with UpdateOperations
    // must then leave it unchanged, which shows the set was kept up to date by the operation just
    // run.
    const TOperationSet enabled = node->EnabledOps();
    if (enabled != (node->Capabilities() & ~node->DisabledOps()))
        problem(QStringLiteral("enabled ops are not capabilities without disabled ops"));
    node->UpdateOperations();
    if (node->EnabledOps() != enabled)
        problem(QStringLiteral("operations %1 not as UpdateOperations makes them (%2)")
                    .arg(enabled, 0, 16)
                    .arg(node->EnabledOps(), 0, 16));
    // Example: a Modified object with a check level other than None must not offer Apply, while a
    // Deleted one offers it whatever the check level.
    const bool applyExpected = state != ZaVEdit::Unchanged &&
                               (node->CheckLevel() == ZaVCheck::None || state == ZaVEdit::Deleted);
    if (bool(enabled & ZaVOp::Apply) != applyExpected)
        problem(QStringLiteral("Apply offered wrongly (state %1, check %2)")
                    .arg(int(state))
                    .arg(int(node->CheckLevel())));

    // The path leads back to the object when every name on the way is given and unique among
    // its siblings (duplicates may stand while a rename is pending); such a walk loads nothing.
    bool unique = true;
    // Climbs to the root and stops at the first empty or duplicated name. With a rename pending
    // two siblings may share a name, and then the path is not checked.
    for (TExploreObject *up = node; unique && up->Parent(); up = up->Parent()) {
        int same = 0;
        for (TExploreObject *sibling : up->Parent()->Children()->Items())
            same += sibling->Name() == up->Name() ? 1 : 0;
        unique = !up->Name().isEmpty() && same == 1;
    }
    // FindByPath is asked only when the path is unambiguous.
    if (unique && node->FindByPath(where) != node)
        problem(QStringLiteral("path does not lead back"));

    for (TExploreObject *member : node->Children()->Items())
        CheckNode(member, walk);
}

// One line per object: path, edit state, check level, busy count, changed counts, old name.
QString Dump(TExploreObject *node)
{
    // %5/%6 shows the children's changed count beside whether the child list is loaded.
    QString text =
        QStringLiteral("%1 state %2 check %3 busy %4 children %5/%6 props %7 old '%8'\n")
            .arg(node->GetPath())
            .arg(int(node->EditState()))
            .arg(int(node->CheckLevel()))
            .arg(node->BusyCount())
            .arg(node->Children()->ChangedCount())
            .arg(node->Children()->Loaded() ? QStringLiteral("loaded") : QStringLiteral("unloaded"))
            .arg(node->Properties()->ChangedCount())
            .arg(node->OldName());
    for (TExploreObject *member : node->Children()->Items())
        text += Dump(member);
    return text;
}

// Breadth-first, with the root first. Indexing keeps working while appends grow the list.
QList<TExploreObject *> Nodes(TExploreObject *root)
{
    QList<TExploreObject *> nodes{root};
    for (qsizetype i = 0; i < nodes.size(); ++i)
        for (TExploreObject *member : nodes.at(i)->Children()->Items())
            nodes.append(member);
    return nodes;
}

class CoreRandomOperations : public ::testing::TestWithParam<unsigned> {};

TEST_P(CoreRandomOperations, InvariantsHoldAfterEveryStep)
{
    const unsigned seed = GetParam();
    // Seeded per parameter, so a failure replays exactly from the seed printed in its message.
    std::mt19937 random(seed);
    // Uniform over 0 to n - 1; n must be at least 1.
    auto pick = [&random](int n) {
        return int(std::uniform_int_distribution<int>(0, n - 1)(random));
    };
    // The empty name is reachable only through Rename, since CreateChild picks from the first
    // four.
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("p"),
                            QStringLiteral("q7"), QString()};
    const QStringList values{QStringLiteral("v1"), QStringLiteral("v2"), QString()};
    // Taken before the root exists, so objects left by earlier tests do not count against this
    // one.
    const int liveBefore = TTestNode::Live;
    {
        TRandomRoot holder;
        TZaVRoot *root = holder.Root;
        ASSERT_EQ(root->FindByPath(QStringLiteral("/")), root);
        QStringList log;
        for (int step = 0; step < 250; ++step) {
            // Collected again each step because the previous operation may have added, removed or
            // released objects.
            const QList<TExploreObject *> nodes = Nodes(root);
            TExploreObject *node = nodes.at(pick(int(nodes.size())));
            auto *testNode = dynamic_cast<TTestNode *>(node);
            const int operation = pick(12);
            log.append(QStringLiteral("%1 on %2").arg(operation).arg(node->GetPath()));
            try {
                switch (operation) {
                case 0:
                    // CreateChild may return null, as when the object cannot create; EndEdit
                    // closes the new child's edit.
                    if (TExploreObject *child = node->CreateChild(names.at(pick(4))))
                        child->EndEdit();
                    break;
                case 1:
                    node->Rename(names.at(pick(int(names.size()))));
                    break;
                case 2:
                    if (node != root)
                        node->Delete();
                    break;
                // BeginEdit and EndEdit stay paired even when SetPropertyText throws: the error is
                // rethrown only after EndEdit.
                case 3: {
                    node->BeginEdit();
                    const QString text = values.at(pick(int(values.size())));
                    const char *property = pick(2) ? "REQ" : "NAME";
                    try {
                        // Find first, because the root and top trees may have no NAME or REQ
                        // property.
                        if (node->Properties()->Find(QString::fromLatin1(property)))
                            node->SetPropertyText(QString::fromLatin1(property), text);
                    } catch (const EZaVError &) {
                        node->EndEdit();
                        throw;
                    }
                    node->EndEdit();
                    break;
                }
                case 4:
                    if (node->Properties()->Find(QStringLiteral("NUM")))
                        node->SetPropertyText(QStringLiteral("NUM"),
                                              pick(3) ? QStringLiteral("5") : QStringLiteral("x"));
                    break;
                case 5:
                    node->SetText(pick(3) ? QStringLiteral("text") : QStringLiteral("bad!"));
                    break;
                case 6:
                    node->Apply();
                    break;
                case 7:
                    node->Cancel();
                    break;
                case 8:
                    node->Refresh();
                    break;
                case 9:
                    node->EnsureLoaded();
                    break;
                // OnRefresh detaches and releases the object during its own refresh. Afterwards it
                // must be neither reachable nor leaked.
                case 11:
                    // The object drops itself from the tree while its own refresh runs.
                    if (testNode && node != root) {
                        testNode->OnRefresh = [](TTestNode *self) {
                            self->SetParent(nullptr);
                            self->Release();
                        };
                        node->Refresh();
                    }
                    break;
                case 10:
                    // AbortApply is set one time in four. Independently, half the time a non-root
                    // object is detached and released at rest.
                    if (testNode)
                        testNode->AbortApply = pick(4) == 0;
                    if (node != root && pick(2) == 0) {
                        node->SetParent(nullptr);
                        node->Release();
                    }
                    break;
                }
            } catch (const EZaVError &) {
            } catch (const EAbortOp &) {
            }
            TWalk walk;
            CheckNode(root, walk);
            // Stops at the first step that breaks a rule and prints the last eight operations.
            ASSERT_TRUE(walk.Problems.isEmpty())
                << "seed " << seed << " step " << step << ":\n"
                << walk.Problems.join(u'\n').toStdString() << "\nlast operations:\n"
                << log.mid(std::max<qsizetype>(0, log.size() - 8)).join(u'\n').toStdString();
            // Any live test node not reached from the root was leaked by the last operations.
            ASSERT_EQ(TTestNode::Live - liveBefore, walk.Reachable)
                << "seed " << seed << " step " << step << ": objects alive but not in the tree\n"
                << Dump(root).toStdString() << "last operations:\n"
                << log.mid(std::max<qsizetype>(0, log.size() - 8)).join(u'\n').toStdString();
        }
        // AbortApply is cleared on every object before the final Cancel.
        for (TExploreObject *node : Nodes(root))
            if (auto *testNode = dynamic_cast<TTestNode *>(node))
                testNode->AbortApply = false;
        // Cancelling at the root must return the whole tree to Unchanged, whatever the 250 steps
        // left pending.
        root->Cancel();
        TWalk walk;
        CheckNode(root, walk);
        EXPECT_EQ(root->EditState(), ZaVEdit::Unchanged)
            << walk.Problems.join(u'\n').toStdString() << "\n"
            << Dump(root).toStdString() << "last operations:\n"
            << log.mid(std::max<qsizetype>(0, log.size() - 8)).join(u'\n').toStdString();
    }
    // Checked after TRandomRoot has released the root, so every test node made in this run must be
    // gone.
    EXPECT_EQ(TTestNode::Live, liveBefore);
}

// Seeds 1 to 40; Range excludes its end.
INSTANTIATE_TEST_SUITE_P(Seeds, CoreRandomOperations, ::testing::Range(1u, 41u));

}  // namespace
