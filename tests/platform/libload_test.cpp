/*
 * Tests the dynamic-library layer. MapLibraryName turns Windows DLL names into Linux shared-object
 * names, and LoadModule opens a library and classifies any failure. ProcByOrdinal and ProcByName
 * find entry points, FindLoadedModule and ModulePath inspect what is loaded, and SearchPath picks
 * a file from a folder list. The test libraries come from build macros, and each successful
 * LoadModule here is balanced by a FreeModule, so later lookups see the module unloaded.
 */
#include "platform/libload.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace myr {
namespace {

TEST(MapLibraryName, WindowsNamesBecomeLinuxNames)
{
    // Each pair is input and expected result. Bare names are folded to lower case, and a leading
    // "lib" is not doubled (LibFoo.Dll gives libfoo.so). Names that already look like sonames, or
    // that carry a directory part such as /opt/x/ or ./, pass through unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"VELKO32.DLL", "libvelko32.so.4"}, {"vkodbc32.dll", "libvkodbc32.so"},
        {"odbc32.dll", "libodbc.so.2"},     {"ODBC32.DLL", "libodbc.so.2"},
        {"db2cli.dll", "libdb2.so"},        {"LIBSYBDB.DLL", "libsybdb.so.5"},
        {"NTWDBLIB.DLL", "libsybdb.so.5"},  {"LibFoo.Dll", "libfoo.so"},  // no second "lib"
        {"libodbc.so.2", "libodbc.so.2"},   {"/opt/x/VELKO32.DLL", "/opt/x/VELKO32.DLL"},
        {"./local.dll", "./local.dll"},
    };
    for (const auto &[windows, linux] : cases)
        EXPECT_EQ(MapLibraryName(windows), linux) << windows;
}

TEST(LoadModule, EntryPointsByOrdinalComeFromTheModulesOwnTable)
{
    // Seeded with Other so the check below proves LoadModule wrote None on success rather than
    // leaving the variable as it was.
    LoadFailure failure = LoadFailure::Other;
    std::string message;
    ModuleHandle module = LoadModule(MYR_TEST_EXPORTS_LIB, &failure, &message);
    ASSERT_NE(module, nullptr) << message;
    EXPECT_EQ(failure, LoadFailure::None);

    using IntFn = int (*)();
    // Each pair is an ordinal and what its function returns. Ordinals 4 and 9012 resolve, while
    // the gap at 5 and both ends of the 16-bit range give null.
    const std::pair<uint16_t, int> exported[] = {{4, 7}, {9012, 42}};
    for (const auto &[ordinal, result] : exported) {
        auto fn = reinterpret_cast<IntFn>(ProcByOrdinal(module, ordinal));
        ASSERT_NE(fn, nullptr) << ordinal;
        EXPECT_EQ(fn(), result);
    }
    for (const uint16_t missing : {0, 5, 65535})
        EXPECT_EQ(ProcByOrdinal(module, missing), nullptr) << missing;
    auto byName = reinterpret_cast<IntFn>(ProcByName(module, "ByName"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName(), 99);
    EXPECT_EQ(ProcByName(module, "Seven"), nullptr);  // not exported by name

    // A module without a table does not answer with the table of a library it depends on.
    ModuleHandle plain = LoadModule(MYR_TEST_PLAIN_LIB);
    ASSERT_NE(plain, nullptr);
    // ProcByName can still reach MyrExportTable from the plain module, yet ordinal 4 stays null
    // there, so ordinal lookup uses only a table the module itself carries.
    EXPECT_NE(ProcByName(plain, "MyrExportTable"), nullptr);
    EXPECT_EQ(ProcByOrdinal(plain, 4), nullptr);
    EXPECT_TRUE(FreeModule(plain));
    EXPECT_TRUE(FreeModule(module));
    // Freeing a null handle reports failure instead of succeeding.
    EXPECT_FALSE(FreeModule(nullptr));
}

TEST(LoadModule, FindLoadedModuleKeepsNoReference)
{
    // Relies on nothing else holding the exports library at this point; the earlier test frees
    // every handle it takes.
    EXPECT_EQ(FindLoadedModule(MYR_TEST_EXPORTS_LIB), nullptr);
    ModuleHandle module = LoadModule(MYR_TEST_EXPORTS_LIB);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(FindLoadedModule(MYR_TEST_EXPORTS_LIB), module);
    EXPECT_EQ(FindLoadedModule(MYR_TEST_EXPORTS_SONAME), module);  // by the name it was loaded as
    // ModulePath gives the resolved file, so it is compared with the canonical form of the build
    // path, which may go through links.
    EXPECT_EQ(ModulePath(module), std::filesystem::canonical(MYR_TEST_EXPORTS_LIB).string());
    ASSERT_TRUE(FreeModule(module));
    // The lookups above held no reference: the one free unloads it.
    EXPECT_EQ(FindLoadedModule(MYR_TEST_EXPORTS_LIB), nullptr);
}

TEST(LoadModule, FailuresAreClassified)
{
    test::TempDir dir;
    // A file that exists but is not a shared object separates the Other failure from NotFound.
    test::WriteFileBytes(dir.File("libbroken.so"), "not a shared object");
    struct Case {
        std::string name;
        LoadFailure expected;
    };
    // The Windows-style name is mapped before it fails, and an empty name counts as NotFound
    // rather than Other.
    const Case cases[] = {
        {dir.File("libmissing.so"), LoadFailure::NotFound},
        {"NOSUCHLIB1234.DLL", LoadFailure::NotFound},
        {dir.File("libbroken.so"), LoadFailure::Other},
        {"", LoadFailure::NotFound},
    };
    for (const Case &c : cases) {
        LoadFailure failure = LoadFailure::None;
        std::string message;
        EXPECT_EQ(LoadModule(c.name, &failure, &message), nullptr) << c.name;
        EXPECT_EQ(failure, c.expected) << c.name << ": " << message;
        // Every failure must come with a message, whatever its class.
        EXPECT_FALSE(message.empty());
    }
}

TEST(LoadModule, TheOdbcDriverManagerLoadsByItsWindowsName)
{
    // Needs the system ODBC driver manager installed; the Windows name maps to libodbc.so.2, as in
    // the first test.
    ModuleHandle odbc = LoadModule("odbc32.dll");
    ASSERT_NE(odbc, nullptr);
    EXPECT_NE(ProcByName(odbc, "SQLDataSources"), nullptr);
    EXPECT_NE(ModulePath(odbc).find("libodbc.so.2"), std::string::npos);
    EXPECT_TRUE(FreeModule(odbc));
}

TEST(SearchPath, FirstDirectoryHoldingTheFile)
{
    test::TempDir dir;
    for (const char *sub : {"a", "b", "c"})
        std::filesystem::create_directories(dir.Path() / sub);
    std::filesystem::create_directories(dir.Path() / "a" /
                                        "libvelko32.so");  // a directory, not a file
    test::WriteFileBytes(dir.File("b/libvelko32.so"), "x");
    test::WriteFileBytes(dir.File("c/libvelko32.so"), "x");
    const std::string a = dir.File("a"), b = dir.File("b"), c = dir.File("c");

    // Both ';' and ':' separate entries, empty entries are skipped, and a trailing '/' on an entry
    // does not double the slash (c + "/" still yields c/libvelko32.so). Entry a holds only a
    // directory of that name, so it never matches.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {a + ";" + b + ";" + c, b + "/libvelko32.so"},
        {a + ":" + c + "/:" + b, c + "/libvelko32.so"},
        {";;" + b + ";", b + "/libvelko32.so"},
        {a, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[list, expected] : cases)
        EXPECT_EQ(SearchPath(list, "libvelko32.so"), expected) << list;
    // A file name with a path part, or an empty one, is refused even when the path would reach an
    // existing file.
    EXPECT_EQ(SearchPath(b, "../b/libvelko32.so"), std::nullopt);
    EXPECT_EQ(SearchPath(b, ""), std::nullopt);

    // A relative entry is taken from the base folder given, never from the current directory.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The current directory moves to the temp folder, so relative entries a and b would succeed if
    // SearchPath used it; the next lookup must still fail.
    std::filesystem::current_path(dir.Path());
    const std::string base = dir.File("a");
    std::filesystem::create_directories(dir.Path() / "a" / "lib");
    test::WriteFileBytes(dir.File("a/lib/libvelko32.so"), "x");
    EXPECT_EQ(SearchPath("a;b", "libvelko32.so"), std::nullopt);
    // With base a, entry b becomes a/b, which is missing, and lib becomes a/lib, which holds the
    // file; a trailing '/' on the base gives the same joined path.
    EXPECT_EQ(SearchPath("b:lib", "libvelko32.so", base), base + "/lib/libvelko32.so");
    EXPECT_EQ(SearchPath("lib/:" + c, "libvelko32.so", base + "/"), base + "/lib/libvelko32.so");
    std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace myr
