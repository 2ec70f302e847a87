/*
 * Tests start-up and the shared value-list cache. TUnitList puts two framework units, "framework
 * registries" and "definition text", ahead of the units a program adds. Initialize runs each init
 * in order, and finalisers run in reverse, whether at destruction, on Finalize or after a failing
 * init. If the definition text cannot be found, start-up aborts before any later unit runs.
 * TValueListCache maps keys, compared without case, to value lists, and it can record that a key
 * has no list.
 */
#include "framework/startup.h"

#include "framework/actions.h"
#include "framework/errors.h"
#include "framework/mdmanager.h"
#include "framework/propertyeditor.h"
#include "framework/valuelistcache.h"
#include "framework/zavroot.h"
#include "tests/support/definitionscope.h"
#include "tests/support/scriptedui.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A class for the "databases" unit to register as top level, so the test can see the framework
// registries unit clear it again.
class TTopForStartup : public TExploreObject {
    MYR_EXPLORE_CLASS(TTopForStartup, TExploreObject)

public:
    explicit TTopForStartup(TExploreObject *parent) : TExploreObject(parent) {}
};

TEST(UnitList, FrameworkUnitsComeFirstAndFinaliseInReverse)
{
    TDefinitionScope scope(DefaultDefinitionLocations());
    QStringList log;
    {
        // Kept in an inner block so that its destructor runs the finalisers before the log is
        // checked.
        TUnitList units;
        units.Add(
            "databases",
            [&] {
                log << "init databases";
                RegisterTopLevelClass(ClassOf<TTopForStartup>());
            },
            [&] { log << "done databases"; });
        units.Add(
            "config", [&] { log << "init config"; }, [&] { log << "done config"; });
        EXPECT_EQ(units.Names(),
                  QStringList({"framework registries", "definition text", "databases", "config"}));
        units.Initialize();
        EXPECT_EQ(units.InitializedCount(), 4);
        EXPECT_EQ(TopLevelClasses().size(), 1);
        // The definition text has been checked and loaded by the framework's own unit.
        EXPECT_EQ(GetManager().GetValue("Version", "ZaVVersion"), "3.00");
    }
    // The finalisers ran in reverse order when units went out of scope.
    EXPECT_EQ(log, QStringList({"init databases", "init config", "done config", "done databases"}));
    EXPECT_TRUE(TopLevelClasses().isEmpty()) << "framework registries finalised last";
}

TEST(UnitList, FailingUnitFinalisesWhatWasInitialisedAndStopsTheRest)
{
    TDefinitionScope scope(DefaultDefinitionLocations());
    QStringList log;
    TUnitList units;
    units.Add(
        "a", [&] { log << "init a"; }, [&] { log << "done a"; });
    units.Add(
        "b",
        [&] {
            log << "init b";
            throw std::runtime_error("b failed");
        },
        [&] { log << "done b"; });
    units.Add(
        "c", [&] { log << "init c"; }, [&] { log << "done c"; });
    EXPECT_THROW(units.Initialize(), std::runtime_error);
    // The failing unit's own finaliser runs ("done b") before a's, and c is never started.
    EXPECT_EQ(log, QStringList({"init a", "init b", "done b", "done a"}));
    EXPECT_EQ(units.InitializedCount(), 0);
    units.Finalize();  // nothing twice
    EXPECT_EQ(log.size(), 4);
}

TEST(UnitList, MissingDefinitionTextEndsStartUpBeforeLaterUnits)
{
    TTempDir dir;
    // The first location is empty and the second names a file in an empty temporary directory, so
    // no definition text is found; the scripted interface answers the message that start-up shows.
    TDefinitionScope scope({QString(), dir.FilePath("ZaV.DbI")});
    TScriptedUI ui;
    ui.AnswerMessage("ZaV.DbI was not found or identified.  It is needed to explore databases",
                     TMsgButton::Ok);
    bool laterRan = false;
    TUnitList units;
    units.Add("databases", [&] { laterRan = true; });
    EXPECT_THROW(units.Initialize(), EAbortOp);
    EXPECT_FALSE(laterRan);
    EXPECT_EQ(units.InitializedCount(), 0);
}

TEST(ValueListCache, KeysIgnoreCaseNoneIsCachedAndClearedListsStayValid)
{
    TValueListCache &cache = TValueListCache::Instance();
    // Starts as a dummy non-null pointer to show that a miss sets the output to null.
    TEStringValues *list = reinterpret_cast<TEStringValues *>(1);
    EXPECT_FALSE(cache.Find(":X:Values", list));
    EXPECT_EQ(list, nullptr);

    // Storing null records that a key has no list: Find then returns true with null, which differs
    // from a miss.
    cache.Store(":NONE:Values", nullptr);
    EXPECT_TRUE(cache.Find(":none:values", list));
    EXPECT_EQ(list, nullptr);

    TEStringValues *open =
        cache.Store(":OPEN MODE:Values",
                    std::make_unique<TEStringValues>(QStringList{"READ/WRITE", "READ ONLY"}));
    EXPECT_TRUE(cache.Find(":Open Mode:Values", list));
    EXPECT_EQ(list, open);
    EXPECT_EQ(cache.Count(), 2);

    // Clear removes the entries but leaves the lists themselves alive, since a property may still
    // hold one.
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.Find(":OPEN MODE:Values", list));
    EXPECT_EQ(open->Values().size(), 2);  // still alive for a property that holds it
    TValueListCache::Free();
}

}  // namespace
