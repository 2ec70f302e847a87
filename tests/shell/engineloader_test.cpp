// The engine's binding table and the init/exit wrappers, against stand-in engine libraries:
// where the library is searched, what stays loaded, and the return to the unbound state.
#include "shell/enginetable.h"
#include "shell/libldr.h"
#include "testsupport.h"

#include "platform/libload.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <barrier>
#include <thread>
#include <vector>

namespace myr {
namespace {

const std::string kEngineA = test::FakeDir("fake_engine_a") + "/libvelko32.so.4";  // id 1
const std::string kEngineB = test::FakeDir("fake_engine_b") + "/libvelko32.so.4";  // id 2
const std::string kNoInit = test::FakeDir("fake_engine_noinit") + "/libvelko32.so.4";

// A directory holding `library` (none when empty), named by DLLPATH in the machine hive, and
// the current directory as well (which the loader never searches).
struct Surroundings {
    Surroundings(const std::string &dir, const std::string &library)
        : hive((library.empty() ? void() : test::CopyInto(library, dir), dir), &dir), cwd(dir)
    {
    }
    test::MachineHive hive;
    test::ScopedCwd cwd;
};

class EngineLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The real engine, once loaded, stays mapped for the life of the process (its
        // thread-locals pin it) and would answer for every copy; ctest runs each test alone.
        m_skipped = FindLoadedModule("libvelko32.so.4") != nullptr;
        if (m_skipped)
            GTEST_SKIP() << "an earlier test of this process left the real engine mapped";
    }
    void TearDown() override
    {
        if (m_skipped)
            return;
        // Leave the process as the next test expects it: nothing initialised, nothing bound.
        while (LibLdrEngineInitCount() > 0 && LibLdrExitEngine() == 0) {
        }
        LibLdrUnbind(EngineRecord());
        EXPECT_EQ(FindLoadedModule("libvelko32.so.4"), nullptr);
    }

    std::string Dir() const { return m_dir.path().toStdString(); }

    // Which copy answers the current-session entry point (0 when the call failed).
    static intptr_t BoundCopy()
    {
        hDBISes session = nullptr;
        if (dbi::DbiGetCurrSession(&session) != 0)
            return 0;
        return reinterpret_cast<intptr_t>(session);
    }

    template<class T>
    static T &EngineVariable(const char *name)
    {
        void *module = FindLoadedModule("libvelko32.so.4");
        EXPECT_NE(module, nullptr);
        return *static_cast<T *>(ProcByName(module, name));
    }

    static bool AllSlotsOnStubs()
    {
        for (size_t i = 0; i < dbi::kBindingSlotCount; ++i) {
            if (dbi::g_slots[i].load() != dbi::InitialSlots()[i])
                return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_skipped = false;
};

struct SearchCase {
    const char *what;
    bool copyInCwd;  // engine A in the current directory
    const char
        *dllPath;  // "B": engine B's directory, "empty": a directory without it, nullptr: none
    LibLdrResult initResult;
    intptr_t boundCopy;
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.what;
}

class EngineSearchTest : public EngineLoaderTest,
                         public ::testing::WithParamInterface<SearchCase> {};

TEST_P(EngineSearchTest, FindsTheCopyInSearchOrder)
{
    const SearchCase &c = GetParam();
    const std::string cwdDir = Dir() + "/cwd";
    const std::string emptyDir = Dir() + "/empty";
    std::filesystem::create_directories(cwdDir);
    std::filesystem::create_directories(emptyDir);
    if (c.copyInCwd)
        test::CopyInto(kEngineA, cwdDir);
    std::string dllPath;
    if (c.dllPath)
        dllPath = std::string(c.dllPath) == "B" ? emptyDir + ";" + test::FakeDir("fake_engine_b")
                                                : emptyDir;
    test::MachineHive hive(Dir(), c.dllPath ? &dllPath : nullptr);
    test::ScopedCwd cwd(cwdDir);

    EXPECT_EQ(LibLdrInitEngine(400, nullptr), c.initResult);
    if (c.initResult == 0) {
        EXPECT_EQ(BoundCopy(), c.boundCopy);
        EXPECT_EQ(LibLdrEngineInitCount(), 1);
    } else {
        // Nothing stays loaded and nothing counts.
        EXPECT_EQ(FindLoadedModule("libvelko32.so.4"), nullptr);
        EXPECT_EQ(LibLdrEngineInitCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineSearchTest,
    ::testing::Values(SearchCase{"DLLPATH list, never the copy in the cwd", true, "B", 0, 2},
                      SearchCase{"only in the cwd, DLLPATH without it", true, "empty", kLdrNotFound,
                                 0},
                      SearchCase{"DLLPATH list when the cwd has none", false, "B", 0, 2},
                      SearchCase{"absent, DLLPATH without it", false, "empty", kLdrNotFound, 0},
                      SearchCase{"absent, no DLLPATH", false, nullptr, kLdrNotFound, 0}),
    [](const auto &testCase) {
        std::string name = testCase.param.what;
        for (char &ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(EngineLoaderTest, AbsentLibraryIsSearchedAgainOnTheNextInit)
{
    const Surroundings here(Dir(), "");
    EXPECT_EQ(LibLdrInitEngine(400, nullptr), kLdrNotFound);
    test::CopyInto(kEngineA, Dir());
    EXPECT_EQ(LibLdrInitEngine(400, nullptr), 0);
    EXPECT_EQ(BoundCopy(), 1);
}

TEST_F(EngineLoaderTest, InitForwardsVersionAndEnvironment)
{
    const Surroundings here(Dir(), kEngineA);
    int environment = 0;
    ASSERT_EQ(LibLdrInitEngine(400, &environment), 0);
    EXPECT_EQ(EngineVariable<uint16_t>("FakeLastVersion"), 400);
    EXPECT_EQ(EngineVariable<void *>("FakeLastEnvironment"), &environment);
}

TEST_F(EngineLoaderTest, LibraryWithoutDbiInitFnGives10758AndIsFreed)
{
    const Surroundings here(Dir(), kNoInit);
    EXPECT_EQ(LibLdrInitEngine(400, nullptr), kLdrNoInitFunction);
    EXPECT_EQ(FindLoadedModule("libvelko32.so.4"), nullptr);
    EXPECT_EQ(LibLdrEngineInitCount(), 0);
}

TEST_F(EngineLoaderTest, FailingInitIsReturnedUnchangedAndNotCounted)
{
    const Surroundings here(Dir(), kEngineA);
    ASSERT_EQ(LibLdrInitEngine(400, nullptr), 0);
    EngineVariable<uint16_t>("FakeInitResult") = 0x2103;
    EXPECT_EQ(LibLdrInitEngine(400, nullptr), 0x2103);
    EXPECT_EQ(LibLdrEngineInitCount(), 1);
    // Held by the first initialisation, so the failing one did not free it.
    EXPECT_NE(FindLoadedModule("libvelko32.so.4"), nullptr);
}

TEST_F(EngineLoaderTest, EntryPointMissingInTheLibraryGives10063AndStaysUnbound)
{
    const Surroundings here(Dir(), kEngineA);
    ASSERT_EQ(LibLdrInitEngine(400, nullptr), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(dbi::DbiSetCurrSession(nullptr), kLdrNoExport);
        EXPECT_EQ(dbi::g_slots[dbi::kIndex_DbiSetCurrSession].load(),
                  dbi::InitialSlots()[dbi::kIndex_DbiSetCurrSession]);
    }
    // A slot beyond the engine's entry points has an ordinal the engine does not export.
    const size_t spare = dbi::kBindingSlotCount - 1;
    EXPECT_EQ(CallSlot<DBIResult>(dbi::g_slots[spare]), kLdrNoExport);
}

TEST_F(EngineLoaderTest, TwoInitsNeedTwoExitsAndTheLastResetsEverySlot)
{
    const Surroundings here(Dir(), kEngineA);
    ASSERT_EQ(LibLdrInitEngine(400, nullptr), 0);
    ASSERT_EQ(LibLdrInitEngine(400, nullptr), 0);
    EXPECT_EQ(BoundCopy(), 1);
    EXPECT_EQ(EngineRecord().LoadedByLoader, 0);  // the record found the engine's library

    EXPECT_EQ(LibLdrExitEngine(), 0);
    EXPECT_EQ(LibLdrEngineInitCount(), 1);
    EXPECT_NE(FindLoadedModule("libvelko32.so.4"), nullptr);
    EXPECT_FALSE(AllSlotsOnStubs());

    EXPECT_EQ(LibLdrExitEngine(), 0);
    EXPECT_EQ(LibLdrEngineInitCount(), 0);
    EXPECT_EQ(FindLoadedModule("libvelko32.so.4"), nullptr);
    EXPECT_TRUE(AllSlotsOnStubs());
    EXPECT_EQ(EngineRecord().Module.load(), nullptr);
    EXPECT_EQ(EngineRecord().LoadedByLoader, 0);
    EXPECT_EQ(LibLdrExitEngine(), kLdrNoExport);  // nothing left to exit

    // Loads and binds afresh: a copy put in place of the first one now answers.
    std::filesystem::remove(Dir() + "/libvelko32.so.4");
    test::CopyInto(kEngineB, Dir());
    ASSERT_EQ(LibLdrInitEngine(400, nullptr), 0);
    EXPECT_EQ(BoundCopy(), 2);
}

TEST_F(EngineLoaderTest, FailingDbiExitIsReturnedAndKeepsTheCount)
{
    const Surroundings here(Dir(), kEngineA);
    ASSERT_EQ(LibLdrInitEngine(400, nullptr), 0);
    EXPECT_EQ(BoundCopy(), 1);
    EngineVariable<uint16_t>("FakeExitResult") = 0x2102;
    EXPECT_EQ(LibLdrExitEngine(), 0x2102);
    EXPECT_EQ(LibLdrEngineInitCount(), 1);
    EXPECT_NE(FindLoadedModule("libvelko32.so.4"), nullptr);
    EXPECT_FALSE(AllSlotsOnStubs());
    EngineVariable<uint16_t>("FakeExitResult") = 0;
}

TEST_F(EngineLoaderTest, CallBeforeInitLoadsThroughTheRecordAndExitStillUnloads)
{
    const Surroundings here(Dir(), kEngineA);
    EXPECT_EQ(BoundCopy(), 1);
    EXPECT_EQ(EngineRecord().LoadedByLoader, 1);
    ASSERT_EQ(LibLdrInitEngine(400, nullptr), 0);
    EXPECT_EQ(LibLdrExitEngine(), 0);
    // The record's own reference went with the table's reset.
    EXPECT_EQ(FindLoadedModule("libvelko32.so.4"), nullptr);
    EXPECT_TRUE(AllSlotsOnStubs());
}

// A host that is itself a library detaches before it is unloaded: the engine library hears of
// it through its first exit export that exists, and the table is unbound.
TEST_F(EngineLoaderTest, DetachCallsTheLibrarysExitExportAndUnbinds)
{
    const struct {
        std::string library;
        int exit1Calls, exit2Calls;
    } cases[] = {{kEngineA, 0, 1}, {kEngineB, 1, 0}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const Surroundings here(dir.path().toStdString(), c.library);
        // Loaded elsewhere, so that the library outlives the detach and can be asked.
        void *own = LoadModule(dir.path().toStdString() + "/libvelko32.so.4");
        ASSERT_NE(BoundCopy(), 0);
        EXPECT_EQ(LibLdrDetach(), 0);
        EXPECT_EQ(EngineVariable<int>("FakeExit1Calls"), c.exit1Calls) << c.library;
        EXPECT_EQ(EngineVariable<int>("FakeExit2Calls"), c.exit2Calls) << c.library;
        if (c.exit2Calls) {
            EXPECT_EQ(EngineVariable<const void *>("FakeExit2Client"), &LibLdrClientRecord());
        }
        EXPECT_EQ(EngineRecord().Module.load(), nullptr);
        EXPECT_TRUE(AllSlotsOnStubs());
        EXPECT_EQ(LibLdrDetach(), 0);  // nothing bound: nothing to tell
        EXPECT_EQ(EngineVariable<int>("FakeExit1Calls") + EngineVariable<int>("FakeExit2Calls"), 1);
        FreeModule(own);
    }
}

// The system's own library search, last in the order, decides where DLLPATH has no copy (the
// current directory is never searched); a copy it finds that is no library gives 8457.
TEST_F(EngineLoaderTest, SystemSearchDecidesLast)
{
    const std::string cwdDir = Dir() + "/cwd", systemDir = Dir() + "/system",
                      brokenDir = Dir() + "/broken";
    for (const std::string &dir : {cwdDir, systemDir, brokenDir})
        std::filesystem::create_directories(dir);
    test::CopyInto(kEngineB, systemDir);
    std::ofstream(brokenDir + "/libvelko32.so.4") << "not a library";
    const std::string emptyDllPath = cwdDir;
    test::MachineHive hive(Dir(), &emptyDllPath);

    const struct {
        std::string libraryPath;
        QString expected;
    } cases[] = {
        {systemDir, QStringLiteral("0 2")},
        {brokenDir, QStringLiteral("8457 0")},
        {cwdDir, QStringLiteral("8456 0")},
    };
    for (const auto &c : cases) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromStdString(c.libraryPath));
        probe.setProcessEnvironment(env);
        probe.setWorkingDirectory(QString::fromStdString(cwdDir));
        probe.start(QStringLiteral(MYR_SHELL_LDRPROBE), {});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), c.expected)
            << c.libraryPath;
    }
}

// Threads that each start the engine, call it and end it again, overlapping: the count and the
// table stay consistent and every call reaches the library. Run under ThreadSanitizer as well.
TEST_F(EngineLoaderTest, ThreadsStartingAndEndingTheEngineAtOnce)
{
    const Surroundings here(Dir(), kEngineA);
    constexpr int kThreads = 4;
    std::barrier start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 50; ++i) {
                if (LibLdrInitEngine(400, nullptr) != 0) {
                    ++wrong;
                    continue;
                }
                if (BoundCopy() != 1)
                    ++wrong;
                if (LibLdrExitEngine() != 0)
                    ++wrong;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(LibLdrEngineInitCount(), 0);
    EXPECT_EQ(FindLoadedModule("libvelko32.so.4"), nullptr);
    EXPECT_TRUE(AllSlotsOnStubs());
}

}  // namespace
}  // namespace myr
