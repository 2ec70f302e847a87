// The loader on a record of its own: binding by ordinal on the first call, arguments passed
// on untouched, a missing ordinal, attaching to a library already loaded, and several
// threads binding at once.
#include "shell/bindingstub.h"
#include "shell/libldr.h"
#include "testsupport.h"

#include "platform/libload.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

namespace myr {
namespace {

using MixFn = uint16_t (*)(uint16_t, uint32_t, const char *, double);
using PlainFn = uint16_t (*)();

constexpr std::array<uint16_t, 3> kTestOrdinals{10, 20, 30};  // 30 is not exported
constexpr size_t kMix = 0, kTwenty = 1, kMissing = 2;

template<size_t I>
struct TestSignature {
    using type = PlainFn;
};
template<>
struct TestSignature<kMix> {
    using type = MixFn;
};

std::atomic<void *> g_testSlots[3];

LibLdrRecord &TestRecord()
{
    static LibLdrRecord record;
    static const auto initial =
        MakeInitialSlots<TestRecord, TestSignature, kTestOrdinals>(std::make_index_sequence<3>{});
    static const bool ready =
        (LibLdrInitRecord(record, "LDRTEST.DLL", g_testSlots, initial.data(), 3), true);
    (void)ready;
    return record;
}

uint16_t ExpectedMix(uint16_t a, uint32_t b, const char *text, double d)
{
    return static_cast<uint16_t>(a * 3 + b * 5 + std::strlen(text) * 7 + static_cast<int>(d * 11));
}

const std::string kLibrary = test::FakeDir("ldrtest") + "/libldrtest.so";

class LoaderRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TestRecord();
    }
    void TearDown() override { LibLdrUnbind(TestRecord()); }

    template<class T>
    T Symbol(const char *name)
    {
        void *module = FindLoadedModule(kLibrary);
        return module ? static_cast<T>(ProcByName(module, name)) : nullptr;
    }

    QTemporaryDir m_dir;
    std::string Dir() const { return m_dir.path().toStdString(); }
};

TEST_F(LoaderRecordTest, FirstCallBindsByOrdinalAndPassesTheArgumentsOn)
{
    test::CopyInto(kLibrary, Dir());
    test::ScopedCwd cwd(Dir());
    const std::string dllPath = Dir();
    test::MachineHive hive(Dir(), &dllPath);
    const std::string localCopy = Dir() + "/libldrtest.so";

    EXPECT_EQ(g_testSlots[kMix].load(), TestRecord().InitialSlots[kMix]);
    EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kMix], uint16_t{7}, uint32_t{1000}, "abc", 2.5),
              ExpectedMix(7, 1000, "abc", 2.5));
    // Bound now: the slot goes straight into the library and gives the same answers.
    EXPECT_NE(g_testSlots[kMix].load(), TestRecord().InitialSlots[kMix]);
    EXPECT_EQ(ModulePath(TestRecord().Module.load()), localCopy);
    EXPECT_EQ(TestRecord().LoadedByLoader, 1);
    EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kMix], uint16_t{9}, uint32_t{2}, "", 0.0),
              ExpectedMix(9, 2, "", 0.0));
    EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kTwenty]), 20);

    // The library's initialisation export ran once, on attaching, with the loader's records.
    void *module = FindLoadedModule(localCopy);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(*static_cast<int *>(ProcByName(module, "LdrTestInitCalls")), 1);
    const auto *info = static_cast<const LibLdrInitInfo *>(ProcByName(module, "LdrTestInitInfo"));
    const auto *client = static_cast<const LibLdrClient *>(ProcByName(module, "LdrTestClient"));
    const uint16_t infoVersion = info->Version;
    EXPECT_EQ(infoVersion, 1);
    EXPECT_STREQ(static_cast<const char *>(ProcByName(module, "LdrTestLibraryName")),
                 "VELKO32.DLL");
    // Packed fields: copied out before comparing.
    const LibLdrClient *clientAddress = info->Client;
    void (*release)(void *) = client->Release;
    const uint16_t clientVersion = client->Version;
    EXPECT_EQ(clientAddress, &LibLdrClientRecord());
    EXPECT_STREQ(client->Tag, "MYR");
    EXPECT_EQ(clientVersion, 1);
    EXPECT_EQ(release, &LibLdrRelease);

    // Unbinding frees what the loader loaded and puts every slot back on its stub.
    LibLdrUnbind(TestRecord());
    EXPECT_EQ(FindLoadedModule(localCopy), nullptr);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_testSlots[i].load(), TestRecord().InitialSlots[i]) << i;
}

TEST_F(LoaderRecordTest, MissingOrdinalFailsWith10063AndIsTriedAgain)
{
    test::CopyInto(kLibrary, Dir());
    test::ScopedCwd cwd(Dir());
    const std::string dllPath = Dir();
    test::MachineHive hive(Dir(), &dllPath);

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kMissing]), kLdrNoExport);
        EXPECT_EQ(g_testSlots[kMissing].load(), TestRecord().InitialSlots[kMissing]);
    }
    // The failure did not cost the record its library: the others still bind.
    EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kTwenty]), 20);
}

TEST_F(LoaderRecordTest, LibraryLoadedElsewhereIsUsedWithoutTakingItOver)
{
    test::ScopedCwd cwd(Dir());
    test::MachineHive hive(Dir());
    void *own = LoadModule(kLibrary);
    ASSERT_NE(own, nullptr);

    EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kTwenty]), 20);
    EXPECT_EQ(TestRecord().Module.load(), own);
    EXPECT_EQ(TestRecord().LoadedByLoader, 0);

    // Not the record's to free: the library stays for whoever loaded it.
    LibLdrUnbind(TestRecord());
    EXPECT_EQ(FindLoadedModule(kLibrary), own);
    FreeModule(own);
}

TEST_F(LoaderRecordTest, LibraryNowhereFailsWith8458AndStaysUnbound)
{
    test::ScopedCwd cwd(Dir());
    const std::string emptyDir = Dir();
    test::MachineHive hive(Dir(), &emptyDir);

    EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kMix], uint16_t{1}, uint32_t{1}, "x", 1.0),
              kLdrAttachFailed);
    EXPECT_EQ(TestRecord().Module.load(), nullptr);
    EXPECT_EQ(g_testSlots[kMix].load(), TestRecord().InitialSlots[kMix]);

    // Found on the next call once it is there.
    test::CopyInto(kLibrary, Dir());
    EXPECT_EQ(CallSlot<uint16_t>(g_testSlots[kTwenty]), 20);
}

TEST_F(LoaderRecordTest, SearchLoadTakesTheGivenDirectoryFirst)
{
    test::CopyInto(kLibrary, Dir());
    test::MachineHive hive(Dir());
    const std::string withSlash = Dir() + "/";
    for (const std::string &directory : {Dir(), withSlash}) {
        void *module = LibLdrSearchLoad(directory.c_str(), "LDRTEST.DLL");
        ASSERT_NE(module, nullptr) << directory;
        EXPECT_EQ(ModulePath(module), Dir() + "/libldrtest.so");
        FreeModule(module);
    }
    EXPECT_EQ(LibLdrSearchLoad(test::FakeDir("fake_engine_a").c_str(), "LDRTEST.DLL"), nullptr);
    EXPECT_EQ(LibLdrLastLoadError(), kLdrNotFound);
}

// Several threads make the first calls at once; every call must give the library's answer
// and the slots must end on the library. Run under ThreadSanitizer as well.
TEST_F(LoaderRecordTest, ThreadsBindingAtOnceAllGetTheLibrarysAnswers)
{
    test::CopyInto(kLibrary, Dir());
    test::ScopedCwd cwd(Dir());
    const std::string dllPath = Dir();
    test::MachineHive hive(Dir(), &dllPath);

    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 200; ++i) {
                const auto a = static_cast<uint16_t>(t + i);
                if (CallSlot<uint16_t>(g_testSlots[kMix], a, uint32_t(i), "thread", 1.0) !=
                    ExpectedMix(a, uint32_t(i), "thread", 1.0))
                    ++wrong;
                if (CallSlot<uint16_t>(g_testSlots[kTwenty]) != 20)
                    ++wrong;
                if (CallSlot<uint16_t>(g_testSlots[kMissing]) != kLdrNoExport)
                    ++wrong;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_NE(g_testSlots[kMix].load(), TestRecord().InitialSlots[kMix]);
    EXPECT_EQ(*static_cast<int *>(
                  ProcByName(FindLoadedModule(Dir() + "/libldrtest.so"), "LdrTestInitCalls")),
              1);
}

}  // namespace
}  // namespace myr
