#include "framework/zavroot.h"

#include "framework/explorelist.h"
#include "framework/mdmanager.h"
#include "framework/property.h"
#include "framework/propertyeditor.h"
#include "framework/userinterface.h"
#include "framework/valuelistcache.h"
#include "tests/support/definitionscope.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Shared record of tree refreshes and window events, in the order they happen. SetUp clears it so
// each test compares only its own entries.
std::vector<std::string> g_log;

// A top-level tree for tests: refreshable, logs its refreshes, optionally fails one.
class TTopTree : public TExploreObject {
    MYR_EXPLORE_CLASS(TTopTree, TExploreObject)

public:
    explicit TTopTree(TExploreObject *parent) : TExploreObject(parent)
    {
        // s_made counts every tree made since SetUp reset it, so the names follow creation order:
        // three registrations of TTopTree under one root give Tree1, Tree2 and Tree3.
        SetName(QStringLiteral("Tree%1").arg(++s_made));
        SetCapabilities(ZaVOp::Refresh | ZaVOp::Data);
    }
    // The refresh is logged before any throw or release, so a failing or leaving tree still shows
    // in g_log.
    void DoRefresh() override
    {
        g_log.push_back(Name().toStdString() + " refreshed");
        if (Name() == s_failing)
            throw EZaVError(QStringLiteral("refresh failed"));
        if (Name() == s_leaving)
            Release();
        Children()->Unload();
    }

    // SetUp clears s_failing and s_leaving, so no tree fails or leaves unless a test names one.
    static inline int s_made = 0;
    static inline QString s_failing;
    static inline QString s_leaving;
};

// A top-level tree that cannot refresh.
class TStillTree : public TExploreObject {
    MYR_EXPLORE_CLASS(TStillTree, TExploreObject)

public:
    explicit TStillTree(TExploreObject *parent) : TExploreObject(parent)
    {
        SetName(QStringLiteral("Still"));
    }
    // TStillTree never sets the Refresh capability, so the root's refresh passes it by. Its
    // DoRefresh still logs, so a refresh it should not get would show in the expected logs.
    void DoRefresh() override { g_log.push_back("Still refreshed"); }
};

// Frees a root (or any parentless object) at the end of a scope.
struct TReleaseAtEnd {
    // A test that releases the object itself sets this to nullptr first, so the destructor does
    // not release it a second time.
    TExploreObject *Object;
    ~TReleaseAtEnd()
    {
        if (Object)
            Object->Release();
    }
};

class ZaVRoot : public testing::Test {
protected:
    // Top-level classes registered by an earlier test would otherwise add children to this test's
    // root.
    void SetUp() override
    {
        FreeTopLevelClasses();
        g_log.clear();
        TTopTree::s_made = 0;
        TTopTree::s_failing.clear();
        TTopTree::s_leaving.clear();
    }
    // The context's root returns to null only when its root is released, so this check catches a
    // root a test never freed.
    void TearDown() override
    {
        FreeTopLevelClasses();
        EXPECT_EQ(m_context.Root(), nullptr) << "a test left its root behind";
    }

    // Passing the fixture's context makes the new root that context's root. Roots made with New
    // and no context, as in the later tests, leave m_context.Root() null, as TearDown's check
    // shows.
    TDbXMYRAdmin *NewRoot() { return TExploreObject::New<TDbXMYRAdmin>(nullptr, &m_context); }

    static QStringList ChildNames(TExploreObject *object)
    {
        QStringList names;
        for (TExploreObject *child : object->Children()->Items())
            names << child->Name();
        return names;
    }

    TNoUserInterface m_ui;
    // m_context holds a reference to m_ui, so m_ui must be declared first; members are built in
    // declaration order.
    TZaVContext m_context{m_ui};
};

// ---- identity, the context's root, paths ---------------------------------------------

TEST_F(ZaVRoot, RootMadeWithAContextIsItsRootAndNamedAfterItsClass)
{
    ASSERT_EQ(m_context.Root(), nullptr);
    auto *root = NewRoot();
    TReleaseAtEnd end{root};
    EXPECT_EQ(m_context.Root(), root);
    EXPECT_EQ(&root->Context(), &m_context);
    EXPECT_EQ(root->Name(), "TDbXMYRAdmin");
    EXPECT_EQ(root->GetPath(), "/");
    EXPECT_EQ(root->Capabilities() & 0x0C10, 0x0C10);
    EXPECT_TRUE(root->EnabledOps() & ZaVOp::Refresh);
    EXPECT_FALSE(root->ShowSystemData());
    EXPECT_FALSE(root->EditsEnabled());
    // No registered top-level class: no children, and the root is still the context's.
    EXPECT_EQ(root->Children()->Count(), 0);
    EXPECT_EQ(m_context.Root(), root);
    EXPECT_TRUE(root->InheritsFrom(ClassOf<TZaVRoot>()));
}

TEST_F(ZaVRoot, SecondRootOfAContextIsRefusedAndTheFirstStays)
{
    auto *root = NewRoot();
    TReleaseAtEnd end{root};
    try {
        // A second parentless root on a context that already has one throws, and the context keeps
        // the first root.
        TExploreObject::New<TZaVRoot>(nullptr, &m_context);
        FAIL() << "second root accepted";
    } catch (const EZaVError &e) {
        EXPECT_EQ(e.Message(), "Internal error: ZaVRoot already exists");
    }
    EXPECT_EQ(m_context.Root(), root);
}

// Two contexts side by side: each root is its own context's, and a path from "/" stays in the
// tree of the object it starts from.
TEST_F(ZaVRoot, RootsOfTwoContextsLiveSideBySide)
{
    RegisterTopLevelClass(ClassOf<TStillTree>());
    TNoUserInterface otherUI;
    TZaVContext other(otherUI);
    auto *first = NewRoot();
    TReleaseAtEnd endFirst{first};
    auto *second = TExploreObject::New<TDbXMYRAdmin>(nullptr, &other);
    TReleaseAtEnd endSecond{second};
    EXPECT_EQ(m_context.Root(), first);
    EXPECT_EQ(other.Root(), second);

    // Reading the children loads them, one tree per registered class, so Item(0) is the TStillTree
    // on each side.
    TExploreObject *firstTree = first->Children()->Item(0);
    TExploreObject *secondTree = second->Children()->Item(0);
    EXPECT_EQ(&firstTree->Context(), &m_context);
    EXPECT_EQ(&secondTree->Context(), &other);
    EXPECT_EQ(&secondTree->Context().UI(), &otherUI);
    // A path starting with "/" resolves from the root of the object's own tree, so the same path
    // finds a different tree in each context.
    EXPECT_EQ(firstTree->FindByPath("/Still"), firstTree);
    EXPECT_EQ(secondTree->FindByPath("/Still"), secondTree);

    second->Release();
    // The root was released by hand just above, so the guard must not release it again.
    endSecond.Object = nullptr;
    EXPECT_EQ(other.Root(), nullptr);
    EXPECT_EQ(m_context.Root(), first);
    EXPECT_EQ(firstTree->FindByPath("/Still"), firstTree);
}

TEST_F(ZaVRoot, RootWithAParentIsNotTheContextsAndItsEndKeepsTheContextsRoot)
{
    auto *root = NewRoot();
    TReleaseAtEnd end{root};
    root->Children()->Count();  // loaded (empty), so the inner root joins a loaded list
    auto *inner = TExploreObject::New<TZaVRoot>(root);
    EXPECT_EQ(m_context.Root(), root);
    // A child's path is its parent's path "/" followed by "/" and its name, which gives
    // "//TZaVRoot" here and "//Tree1" below.
    EXPECT_EQ(inner->GetPath(), "//TZaVRoot");
    EXPECT_EQ(inner->Parent(), root);
    EXPECT_EQ(inner->FindByPath("/"), root);
    inner->EndBusy(ZaVBusy::Idle);  // end of the creation hold
    inner->Release();
    EXPECT_EQ(m_context.Root(), root);
    EXPECT_EQ(root->Children()->Count(), 0);
}

TEST_F(ZaVRoot, ReleasingTheRootClearsTheContextsRoot)
{
    auto *root = NewRoot();
    root->Release();
    EXPECT_EQ(m_context.Root(), nullptr);
    // And a new one may be made afterwards.
    auto *again = NewRoot();
    EXPECT_EQ(m_context.Root(), again);
    again->Release();
}

// ---- top-level trees -----------------------------------------------------------------

TEST_F(ZaVRoot, ChildrenAreOnePerRegistrationInRegistrationOrder)
{
    RegisterTopLevelClass(ClassOf<TStillTree>());
    RegisterTopLevelClass(ClassOf<TTopTree>());
    RegisterTopLevelClass(ClassOf<TTopTree>());
    auto *root = TExploreObject::New<TDbXMYRAdmin>(nullptr);
    TReleaseAtEnd end{root};
    // The root's properties are loaded only when its children are, as the check after Count()
    // shows.
    EXPECT_FALSE(root->Properties()->Loaded());
    ASSERT_EQ(root->Children()->Count(), 3);
    EXPECT_EQ(ChildNames(root), QStringList({"Still", "Tree1", "Tree2"}));
    EXPECT_TRUE(root->Properties()->Loaded());
    EXPECT_EQ(root->Children()->Item(1)->GetPath(), "//Tree1");
    EXPECT_EQ(root->FindByPath("//Tree2"), root->Children()->Item(2));
    EXPECT_EQ(root->FindByPath("/Still"), root->Children()->Item(0));
    // Each child has ended its creation hold by the time the list is loaded, so none is left busy.
    for (TExploreObject *child : root->Children()->Items())
        EXPECT_EQ(child->BusyMode(), ZaVBusy::Idle) << child->Name().toStdString();
}

// ---- refresh -------------------------------------------------------------------------

TEST_F(ZaVRoot, RefreshReloadsTheDefinitionEmptiesTheCacheAndRefreshesRefreshableTrees)
{
    TTempDir dir;
    const QString file = dir.WriteFile("ZaV.DbI", "[Version]\nZaVVersion=3.00\n");
    // Points the definition manager at the written file for the scope, so GetValue reads "3.00"
    // from it.
    TDefinitionScope scope({QString(), file});
    EXPECT_EQ(GetManager().GetValue("Version", "ZaVVersion"), "3.00");

    RegisterTopLevelClass(ClassOf<TTopTree>());
    RegisterTopLevelClass(ClassOf<TStillTree>());
    auto *root = TExploreObject::New<TDbXMYRAdmin>(nullptr);
    TReleaseAtEnd end{root};
    root->Children()->Count();

    // The entry is stored before the file changes, so the checks below can show that Refresh both
    // reread the file and emptied the cache.
    auto *kept = TValueListCache::Instance().Store(
        ":OPEN MODE:Values", std::make_unique<TEStringValues>(QStringList{"A"}));
    dir.WriteFile("ZaV.DbI", "[Version]\nZaVVersion=changed\n");
    root->Refresh();

    EXPECT_EQ(GetManager().GetValue("Version", "ZaVVersion"), "changed");
    TEStringValues *found = nullptr;
    EXPECT_FALSE(TValueListCache::Instance().Find(":open mode:values", found));
    EXPECT_EQ(kept->Values(), QStringList({"A"}));  // a property may still hold it
    // Only Tree1 logs a refresh: the TStillTree lacks the Refresh capability and is skipped.
    EXPECT_EQ(g_log, std::vector<std::string>({"Tree1 refreshed"}));
    EXPECT_TRUE(root->Properties()->Loaded());
    TValueListCache::Free();
}

TEST_F(ZaVRoot, FailingTreeRefreshEndsTheRootRefreshWithoutReloadingItsProperties)
{
    RegisterTopLevelClass(ClassOf<TTopTree>());
    RegisterTopLevelClass(ClassOf<TTopTree>());
    RegisterTopLevelClass(ClassOf<TTopTree>());
    TTopTree::s_failing = "Tree2";
    auto *root = TExploreObject::New<TDbXMYRAdmin>(nullptr);
    TReleaseAtEnd end{root};
    root->Children()->Count();
    // Tree2 throws, so Tree3 is never refreshed and the root's properties stay unloaded after the
    // throw.
    EXPECT_THROW(root->Refresh(), EZaVError);
    EXPECT_EQ(g_log, std::vector<std::string>({"Tree1 refreshed", "Tree2 refreshed"}));
    EXPECT_FALSE(root->Properties()->Loaded());
    FreeManager();
    TValueListCache::Free();
}

TEST_F(ZaVRoot, TreeLeavingDuringItsOwnRefreshDoesNotSkipTheNextTree)
{
    for (int i = 0; i < 3; ++i)
        RegisterTopLevelClass(ClassOf<TTopTree>());
    TTopTree::s_leaving = "Tree1";
    auto *root = TExploreObject::New<TDbXMYRAdmin>(nullptr);
    TReleaseAtEnd end{root};
    root->Children()->Count();
    // Tree1 releases itself inside its own refresh, yet the loop still reaches Tree2 and Tree3,
    // and Tree1 is gone from the children afterwards.
    root->Refresh();
    EXPECT_EQ(g_log,
              std::vector<std::string>({"Tree1 refreshed", "Tree2 refreshed", "Tree3 refreshed"}));
    EXPECT_EQ(ChildNames(root), (QStringList{"Tree2", "Tree3"}));
    FreeManager();
    TValueListCache::Free();
}

TEST_F(ZaVRoot, ShowSystemDataRefreshesOnlyLoadedTreesAndOnlyOnAChange)
{
    RegisterTopLevelClass(ClassOf<TTopTree>());
    RegisterTopLevelClass(ClassOf<TTopTree>());
    auto *root = TExploreObject::New<TDbXMYRAdmin>(nullptr);
    TReleaseAtEnd end{root};

    root->SetShowSystemData(true);  // children not loaded yet: nothing to refresh
    EXPECT_TRUE(root->ShowSystemData());
    EXPECT_TRUE(g_log.empty());

    root->Children()->Item(1)->Children()->Count();  // Tree2 has loaded its children
    root->SetShowSystemData(true);
    EXPECT_TRUE(g_log.empty()) << "unchanged value refreshes nothing";
    root->SetShowSystemData(false);
    // Only Tree2 had loaded its children, so only it is refreshed when the value changes.
    EXPECT_EQ(g_log, std::vector<std::string>({"Tree2 refreshed"}));
}

// ---- the window --------------------------------------------------------------------

class TFakeWindow : public TZaVWindow, private TExploreObserver {
public:
    // The window keeps the context so its destructor can look up whatever root the context holds
    // at that moment.
    TFakeWindow(std::string name, const TZaVContext &context)
        : m_name(std::move(name)), m_context(context)
    {
    }
    ~TFakeWindow() override
    {
        // The root must still be whole when its window goes.
        TZaVRoot *root = m_context.Root();
        // The log records whether the root still existed and how many trees it had, which
        // separates freeing before the tree from freeing after it.
        g_log.push_back(m_name + " freed; root " + (root ? "whole with " : "gone with ") +
                        std::to_string(root ? root->Children()->Items().size() : 0) + " trees");
    }
    void SetZaVRoot(TZaVForm *root) override
    {
        // Binding turns on edits for the form, which is why EditsEnabled() reads true right after
        // the first SetForm.
        g_log.push_back(m_name + (root ? " bound" : " unbound"));
        if (root)
            root->SetEditsEnabled(true);
    }
    // The window is its own root observer, so ConfigFileShown and DisplayRebuild calls land in
    // g_log under its name.
    TExploreObserver *RootObserver() override { return this; }
    void ConfigFileShown(TExploreObject *, const QString &file) override
    {
        g_log.push_back(m_name + " shows " + file.toStdString());
    }
    void DisplayRebuild(TExploreObject *, bool starting) override
    {
        g_log.push_back(m_name + (starting ? " rebuilds" : " rebuilt"));
    }

private:
    std::string m_name;
    const TZaVContext &m_context;
};

TEST_F(ZaVRoot, FormBindsItsWindowAndFreesItBeforeTheTree)
{
    RegisterTopLevelClass(ClassOf<TStillTree>());
    auto *root = NewRoot();
    root->Children()->Count();

    // The windows are owned beside the root, as main owns the program's.
    auto first = std::make_unique<TFakeWindow>("first", m_context);
    auto second = std::make_unique<TFakeWindow>("second", m_context);
    // With no window bound yet, SetForm returns nullptr. The next call unbinds the first window
    // before binding the second and returns the first.
    EXPECT_EQ(root->SetForm(first.get()), nullptr);
    EXPECT_TRUE(root->EditsEnabled());
    TZaVWindow *previous = root->SetForm(second.get());
    ASSERT_EQ(previous, first.get());
    first.reset();
    // The owner frees the bound window before the tree, which then no longer refers to it.
    second.reset();
    // Freeing the bound window clears the root's reference to it, so Release below tells it
    // nothing more.
    EXPECT_EQ(root->Form(), nullptr);
    root->Release();
    EXPECT_EQ(g_log, std::vector<std::string>({"first bound", "first unbound", "second bound",
                                               "first freed; root whole with 1 trees",
                                               "second freed; root whole with 1 trees"}));
    EXPECT_EQ(m_context.Root(), nullptr);
}

TEST_F(ZaVRoot, ARootTornDownUnbindsItsWindowWhichOutlivesIt)
{
    RegisterTopLevelClass(ClassOf<TStillTree>());
    auto *root = NewRoot();
    root->Children()->Count();
    auto window = std::make_unique<TFakeWindow>("window", m_context);
    root->SetForm(window.get());
    // Releasing the root unbinds its window first. The window freed afterwards finds no root, so
    // it logs zero trees.
    root->Release();
    window.reset();
    EXPECT_EQ(g_log, std::vector<std::string>({"window bound", "window unbound",
                                               "window freed; root gone with 0 trees"}));
}

// The root tells only the window bound to it, and a failed rebuild still ends.
TEST_F(ZaVRoot, TheRootTellsTheBoundWindowOnly)
{
    RegisterTopLevelClass(ClassOf<TStillTree>());
    auto *root = NewRoot();
    root->Children()->Count();
    auto first = std::make_unique<TFakeWindow>("first", m_context);
    auto second = std::make_unique<TFakeWindow>("second", m_context);
    root->SetForm(first.get());
    root->ShowConfigFile(QStringLiteral("A.CFG"));
    root->SetForm(second.get());
    // The rebuild's action throws, yet the window is told both "rebuilds" and "rebuilt" before the
    // exception reaches the test.
    EXPECT_THROW(root->RebuildDisplay([] { throw EZaVError(QStringLiteral("failed")); }),
                 EZaVError);
    // A window freed while bound is told nothing more.
    second.reset();
    // With the bound window freed, neither notice adds anything to the log.
    root->ShowConfigFile(QStringLiteral("B.CFG"));
    root->RebuildDisplay([] {});
    root->Release();
    EXPECT_EQ(g_log, std::vector<std::string>({"first bound", "first shows A.CFG", "first unbound",
                                               "second bound", "second rebuilds", "second rebuilt",
                                               "second freed; root whole with 1 trees"}));
}

}  // namespace
