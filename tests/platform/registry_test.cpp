/*
 * Tests RegistryKey, which keeps registry hives as .reg files, one per hive. The RegistryTest
 * fixture holds a TempHives object whose MachineFile and UserFile name the hive files under its
 * dir. OpenWrite opens or creates a key for writing and throws when it cannot. The tests expect a
 * write to reread the hive and replace the file. They cover the file text, changes made by other
 * processes, concurrent writers, deleted keys, malformed files and symbolic links. Permission
 * checks drop to an unprivileged user when run as root, and the HiveFilePath tests set and restore
 * environment variables around each case.
 */
#include "platform/registry.h"
#include "platform/atomicfile.h"
#include "otheruser.h"
#include "realworld.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace myr {
namespace {

// The key under HKEY_LOCAL_MACHINE used by most tests; its parts are separated by backslashes.
constexpr const char *kEngineKey = "Software\\Tarvex\\Database Engine";

class RegistryTest : public ::testing::Test {
protected:
    // The true argument asks Open to create the key when it is absent. Throwing ends the test
    // body, and gtest reports an uncaught exception as a failure, so callers can use the returned
    // key without checking it.
    RegistryKey OpenWrite(Hive hive, const std::string &path)
    {
        std::string error;
        auto key = RegistryKey::Open(hive, path, RegAccess::Write, true, &error);
        EXPECT_TRUE(key.has_value()) << error;
        if (!key)
            throw std::runtime_error(error);
        return std::move(*key);
    }

    void CheckWriteAccess();

    test::TempHives hives;
};

TEST_F(RegistryTest, ValuesOfEveryTypeReadBackThroughANewKey)
{
    RegistryKey key = OpenWrite(Hive::LocalMachine, kEngineKey);
    std::string error;
    // Each type is written here and then read back through a second key opened for reading.
    EXPECT_TRUE(key.WriteString("DLLPATH", "/opt/myr/lib;/usr/lib/myr", RegType::String, &error))
        << error;
    EXPECT_TRUE(key.WriteString("", "default text", RegType::String, &error)) << error;
    EXPECT_TRUE(key.WriteString("CONFIGFILE01", "$HOME/myr/MYR.CFG", RegType::ExpandString, &error))
        << error;
    EXPECT_TRUE(key.WriteDWord("SaveConfig", 0xFFFFFFFFu, &error)) << error;
    EXPECT_TRUE(key.WriteMultiString("List", {"one", "två"}, &error)) << error;
    EXPECT_TRUE(key.WriteBinary("Blob", {0, 1, 0xfe}, &error)) << error;

    auto again = RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ReadString("DLLPATH"), "/opt/myr/lib;/usr/lib/myr");
    EXPECT_EQ(again->ReadString(""), "default text");
    EXPECT_EQ(again->ReadString("CONFIGFILE01"), "$HOME/myr/MYR.CFG");  // as stored, not expanded
    EXPECT_EQ(again->ValueType("CONFIGFILE01"), RegType::ExpandString);
    EXPECT_EQ(again->ReadDWord("SaveConfig"), 0xFFFFFFFFu);
    EXPECT_EQ(again->ReadMultiString("List"), (std::vector<std::string>{"one", "två"}));
    EXPECT_EQ(again->ReadBinary("Blob"), (std::vector<uint8_t>{0, 1, 0xfe}));
    // A value of another type is not read as a string or number.
    EXPECT_FALSE(again->ReadString("SaveConfig"));
    EXPECT_FALSE(again->ReadDWord("DLLPATH"));
    EXPECT_FALSE(again->ReadString("Missing"));

    // A new machine hive starts with the version 5 header; the expandable string is stored as
    // hex(2) data rather than as quoted text.
    const std::string text = test::ReadFileBytes(hives.MachineFile());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"SaveConfig\"=dword:ffffffff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"CONFIGFILE01\"=hex(2):24,00,48,00"), std::string::npos) << text;
    // Writing only to the machine hive must not create the user hive file.
    EXPECT_FALSE(std::filesystem::exists(hives.UserFile()));
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    RegistryKey key = OpenWrite(Hive::CurrentUser, "Software\\Tarvex\\MyrAdmin\\1.0\\ZaVForm");
    // The second write differs from the first only in case, so it updates that value instead of
    // adding one.
    ASSERT_TRUE(key.WriteDWord("ZaV.Left", 10));
    ASSERT_TRUE(key.WriteDWord("zav.left", 20));

    auto other = RegistryKey::Open(Hive::CurrentUser, "SOFTWARE\\tarvex\\MYRADMIN\\1.0\\zavform",
                                   RegAccess::Read);
    ASSERT_TRUE(other);
    // Path returns the spelling stored when the key was created, not the spelling passed to Open.
    EXPECT_EQ(other->Path(), "Software\\Tarvex\\MyrAdmin\\1.0\\ZaVForm");
    EXPECT_EQ(other->ReadDWord("ZAV.LEFT"), 20u);
    EXPECT_EQ(other->ValueNames(), std::vector<std::string>{"ZaV.Left"});
}

TEST_F(RegistryTest, EnumerationKeepsCreationOrderAndDeletionTakesTheSubtree)
{
    RegistryKey key =
        OpenWrite(Hive::LocalMachine, "Software\\Tarvex\\Database Engine\\Additional DLLs");
    for (const char *name : {"zeta.so", "alpha.so", "mid.so"})
        ASSERT_TRUE(key.WriteString(name, "MYR"));
    ASSERT_TRUE(key.WriteString("alpha.so", "/opt"));  // a rewrite keeps the place
    EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"zeta.so", "alpha.so", "mid.so"}));

    // OpenWrite with create makes CFGUtils\ORACLE and Beta. SubKeyNames lists immediate children
    // in creation order, with Additional DLLs first because the first open created it.
    RegistryKey engine = OpenWrite(Hive::LocalMachine, kEngineKey);
    OpenWrite(Hive::LocalMachine, std::string(kEngineKey) + "\\CFGUtils\\ORACLE");
    OpenWrite(Hive::LocalMachine, std::string(kEngineKey) + "\\Beta");
    EXPECT_EQ(engine.SubKeyNames(),
              (std::vector<std::string>{"Additional DLLs", "CFGUtils", "Beta"}));

    std::string error;
    // The name is matched without case, and removing CFGUtils also removes ORACLE below it.
    EXPECT_TRUE(engine.DeleteSubKey("cfgutils", &error)) << error;
    EXPECT_FALSE(RegistryKey::Open(
        Hive::LocalMachine, std::string(kEngineKey) + "\\CFGUtils\\ORACLE", RegAccess::Read));
    EXPECT_TRUE(key.DeleteValue("MID.SO", &error)) << error;
    EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"zeta.so", "alpha.so"}));

    // A second delete of the same subkey or value fails, and its message names what was missing.
    EXPECT_FALSE(engine.DeleteSubKey("CFGUtils", &error));
    EXPECT_NE(error.find("CFGUtils"), std::string::npos) << error;
    EXPECT_FALSE(key.DeleteValue("mid.so", &error));
    EXPECT_NE(error.find("mid.so"), std::string::npos) << error;
}

TEST_F(RegistryTest, OpenFailuresSayWhatAndWhere)
{
    std::string error;
    // With create false, a missing key fails, and the message names both the full key path and the
    // hive file.
    EXPECT_FALSE(RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read, false, &error));
    EXPECT_NE(error.find("HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(hives.MachineFile()), std::string::npos) << error;

    // Asking to create with read access still fails and leaves no hive file behind.
    EXPECT_FALSE(RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read, true, &error));
    EXPECT_FALSE(std::filesystem::exists(hives.MachineFile()));

    // A key name part longer than 255 characters is refused.
    EXPECT_FALSE(RegistryKey::Open(Hive::LocalMachine, "Software\\" + std::string(256, 'x'),
                                   RegAccess::Write, true, &error));
    EXPECT_NE(error.find("longer than 255"), std::string::npos) << error;

    RegistryKey key = OpenWrite(Hive::LocalMachine, kEngineKey);
    // A value name may not contain a newline, and 16383 characters is the longest name accepted.
    EXPECT_FALSE(key.WriteString("two\nlines", "x", RegType::String, &error));
    EXPECT_FALSE(key.WriteString(std::string(16384, 'v'), "x", RegType::String, &error));
    EXPECT_TRUE(key.WriteString(std::string(16383, 'v'), "x", RegType::String, &error)) << error;
}

TEST_F(RegistryTest, KeyOpenedForReadingRefusesWrites)
{
    // The temporary key from OpenWrite is used once to store a value and then dropped.
    OpenWrite(Hive::LocalMachine, kEngineKey).WriteString("DLLPATH", "/a");
    auto key = RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read);
    ASSERT_TRUE(key);
    std::string error;
    // A key opened for reading refuses writes and deletes, and the stored value stays as it was.
    EXPECT_FALSE(key->WriteString("DLLPATH", "/b", RegType::String, &error));
    EXPECT_NE(error.find("reading"), std::string::npos) << error;
    EXPECT_FALSE(key->DeleteValue("DLLPATH"));
    EXPECT_EQ(key->ReadString("DLLPATH"), "/a");
}

// Permissions do not bind root: as root, the checks run in a child process that has become an
// unprivileged user and owns the temporary directory.
template<typename Fn>
void RunUnprivileged(const std::filesystem::path &dir, Fn checks)
{
    // Without root, permissions already apply, so the checks run in this process.
    if (geteuid() != 0) {
        checks();
        return;
    }
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The temp tree is given to kNobody before rights are dropped, so the child owns it and
        // its chmod calls work; lchown changes links themselves rather than their targets.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
            (void)lchown(entry.path().c_str(), kNobody, kNobody);
        (void)lchown(dir.c_str(), kNobody, kNobody);
        // The group is set before the user, because after setuid the process can no longer change
        // its group; exit code 2 marks a failed switch.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        checks();
        // The child's failures reach the parent only through the exit code, which the parent
        // checks below.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged checks failed (output above)";
}

TEST_F(RegistryTest, WriteAccessNeedsAWritableFileAndDirectory)
{
    RunUnprivileged(hives.dir.Path(), [this] { CheckWriteAccess(); });
}

void RegistryTest::CheckWriteAccess()
{
    OpenWrite(Hive::LocalMachine, kEngineKey).WriteString("DLLPATH", "/a");
    const std::string dir = std::filesystem::path(hives.MachineFile()).parent_path().string();

    // A read-only hive file makes a write open fail, naming the file.
    chmod(hives.MachineFile().c_str(), 0444);
    std::string error;
    EXPECT_FALSE(
        RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Write, false, &error));
    EXPECT_NE(error.find(hives.MachineFile()), std::string::npos) << error;
    chmod(hives.MachineFile().c_str(), 0644);

    // A read-only folder also blocks write access and the message names the folder, while reading
    // keeps working.
    chmod(dir.c_str(), 0555);
    EXPECT_FALSE(
        RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Write, false, &error));
    EXPECT_NE(error.find(dir), std::string::npos) << error;
    auto reader = RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read, false, &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->ReadString("DLLPATH"), "/a");
    chmod(dir.c_str(), 0755);

    // A hive whose directory does not exist yet is created where its nearest parent is writable.
    OpenWrite(Hive::CurrentUser, "Software\\X").WriteDWord("v", 1);
    EXPECT_TRUE(std::filesystem::exists(hives.UserFile()));
}

TEST_F(RegistryTest, MalformedHiveIsReportedAndNeverOverwritten)
{
    RegistryKey key = OpenWrite(Hive::LocalMachine, kEngineKey);
    ASSERT_TRUE(key.WriteString("DLLPATH", "/a"));
    const std::string broken =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"x\"=nonsense\n";
    test::WriteFileBytes(hives.MachineFile(), broken);

    std::string error;
    // The write rereads the file and fails on the parse error instead of saving over it.
    EXPECT_FALSE(key.WriteString("DLLPATH", "/b", RegType::String, &error));
    EXPECT_NE(error.find(hives.MachineFile() + ": line 4:"), std::string::npos) << error;
    for (const RegAccess access : {RegAccess::Read, RegAccess::Write}) {
        // Create is requested only together with write access; both opens report the same line.
        EXPECT_FALSE(RegistryKey::Open(Hive::LocalMachine, kEngineKey, access,
                                       access == RegAccess::Write, &error));
        EXPECT_NE(error.find(hives.MachineFile() + ": line 4:"), std::string::npos) << error;
    }
    // The broken file is left byte for byte as it was.
    EXPECT_EQ(test::ReadFileBytes(hives.MachineFile()), broken);
    // Even a key opened before the damage reads nothing once the hive cannot be parsed.
    EXPECT_FALSE(key.ReadString("DLLPATH"));
}

// As root, a machine hive another user could have written is not used, with the reason; the
// user hive is the user's own business.
TEST_F(RegistryTest, AMachineHiveOthersCouldWriteIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's hive can be made only by root";
    OpenWrite(Hive::LocalMachine, kEngineKey).WriteString("DLLPATH", "/a");
    OpenWrite(Hive::CurrentUser, "Software\\Tarvex").WriteString("x", "y");
    // Both files go to another user, but only the machine hive is refused; the user hive stays
    // readable.
    ASSERT_EQ(chown(hives.MachineFile().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(hives.UserFile().c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_FALSE(RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read, false, &error));
    EXPECT_EQ(error, "the machine hive " + hives.MachineFile() + " is not used: " +
                         hives.MachineFile() + " belongs to user 65534, not to root");
    // HiveReadError returns the same text Open reported for the refused machine hive.
    EXPECT_EQ(HiveReadError(Hive::LocalMachine), error);
    auto user = RegistryKey::Open(Hive::CurrentUser, "Software\\Tarvex", RegAccess::Read);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->ReadString("x"), "y");
}

// A hive in a folder anyone may write (not sticky): another user's link under its name, swapped
// in between the read and the write (at the hook) or planted before, is never followed by a
// write; the link and root's file it leads to stay as they were.
TEST_F(RegistryTest, AHiveWriteNeverFollowsALinkAnotherUserPlaced)
{
    // home is made a folder anyone may write; private holds the file that a link would lead to.
    const std::string home = hives.dir.File("home");
    ASSERT_TRUE(test::MakeOpenFolder(home));
    ASSERT_EQ(mkdir(hives.dir.File("private").c_str(), 0700), 0);
    const std::string secret = hives.dir.File("private/secret");
    test::WriteFileBytes(secret, "root's data\n");
    const std::string hive = hives.UserFile();
    RegistryKey key = OpenWrite(Hive::CurrentUser, "Software\\X");
    ASSERT_TRUE(key.WriteString("v", "1"));
    // plant acts as another user: it removes the hive file and puts a link to secret in its place,
    // and gives true only if both steps succeeded.
    const auto plant = [&] {
        return test::AsOtherUser([&] {
            return unlink(hive.c_str()) == 0 && symlink(secret.c_str(), hive.c_str()) == 0;
        });
    };

    // The hook runs just before the hive file is replaced, so the link appears after the write has
    // read the file.
    SetBeforeReplaceHook([&](const std::string &) { ASSERT_TRUE(plant()); });
    std::string error;
    EXPECT_FALSE(key.WriteString("v", "2", RegType::String, &error));
    // Cleared so that later writes run without the hook.
    SetBeforeReplaceHook({});
    EXPECT_EQ(error,
              hive + " was replaced by a symbolic link after it was read; it is not followed");
    EXPECT_EQ(test::ReadFileBytes(secret), "root's data\n");
    EXPECT_EQ(std::filesystem::read_symlink(hive).string(), secret);

    // The second case needs a link owned by another user in place before the write starts.
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "a link of another user can be planted only when the tests run as root";
    // The old link is removed and an empty hive file is made in its place, and then the link is
    // planted again.
    ASSERT_TRUE(test::AsOtherUser([&] { return unlink(hive.c_str()) == 0; }));
    test::WriteFileBytes(hive, "");
    ASSERT_TRUE(plant());
    EXPECT_FALSE(key.WriteString("v", "3", RegType::String, &error));
    EXPECT_EQ(error, "the symbolic link " + hive +
                         " belongs to user 65534 and its folder is writable by others (mode "
                         "0777); it is not followed");
    EXPECT_EQ(test::ReadFileBytes(secret), "root's data\n");
}

TEST_F(RegistryTest, ReadsSeeChangesMadeByOthersAndWritesKeepThem)
{
    RegistryKey key = OpenWrite(Hive::LocalMachine, kEngineKey);
    ASSERT_TRUE(key.WriteString("Mine", "1"));
    EXPECT_EQ(key.ReadString("Mine"), "1");
    // Another program rewrites the file (same size, so only the file's identity tells).
    std::string text = test::ReadFileBytes(hives.MachineFile());
    // The 10 replaced characters are exactly "Mine"="1", so that value changes and a new value
    // follows it.
    text.replace(text.find("\"Mine\"=\"1\""), 10, "\"Mine\"=\"2\"\n\"Theirs\"=\"t\"");
    // Written beside the hive and renamed over it, so the hive becomes a different file, as an
    // atomic save by another program would leave it.
    const std::string temp = hives.MachineFile() + ".new";
    test::WriteFileBytes(temp, text);
    std::filesystem::rename(temp, hives.MachineFile());

    // The open key sees the new content on its next read, and its next write keeps Theirs.
    EXPECT_EQ(key.ReadString("Mine"), "2");
    ASSERT_TRUE(key.WriteString("Other", "o"));
    auto fresh = RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->ReadString("Theirs"), "t");
    EXPECT_EQ(fresh->ReadString("Other"), "o");
}

TEST_F(RegistryTest, KeyDeletedElsewhereIsNotBroughtBackByAWrite)
{
    RegistryKey stale = OpenWrite(Hive::LocalMachine, std::string(kEngineKey) + "\\CFGUtils");
    // The subkey is removed through a different key object, while stale still refers to it.
    ASSERT_TRUE(OpenWrite(Hive::LocalMachine, kEngineKey).DeleteSubKey("CFGUtils"));
    std::string error;
    // A write through the stale key fails instead of recreating the key.
    EXPECT_FALSE(stale.WriteString("x", "y", RegType::String, &error));
    EXPECT_NE(error.find("no longer exists"), std::string::npos) << error;
    EXPECT_FALSE(RegistryKey::Open(Hive::LocalMachine, std::string(kEngineKey) + "\\CFGUtils",
                                   RegAccess::Read));
}

TEST_F(RegistryTest, SavingThroughASymbolicLinkKeepsTheLink)
{
    // The machine hive becomes a link into a separate folder; the save must write the target and
    // leave the link in place.
    const std::string target = hives.dir.File("dotfiles/system.reg");
    std::filesystem::create_directories(hives.dir.Path() / "dotfiles");
    std::filesystem::create_directories(std::filesystem::path(hives.MachineFile()).parent_path());
    test::WriteFileBytes(target, "Windows Registry Editor Version "
                                 "5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"Kept\"=\"yes\"\n");
    std::filesystem::create_symlink(target, hives.MachineFile());

    ASSERT_TRUE(OpenWrite(Hive::LocalMachine, "Software").WriteDWord("Added", 1));
    EXPECT_TRUE(std::filesystem::is_symlink(hives.MachineFile()));
    const std::string text = test::ReadFileBytes(target);
    EXPECT_NE(text.find("\"Kept\"=\"yes\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Added\"=dword:00000001"), std::string::npos) << text;
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceBothKeepTheirValues)
{
    OpenWrite(Hive::LocalMachine, kEngineKey);
    // Each process opens the key again for every write, so the writes of the two processes
    // interleave, and a lost update would drop a value.
    constexpr int kWrites = 40;
    const auto writeAll = [](const std::string &prefix) {
        for (int i = 0; i < kWrites; ++i) {
            auto key = RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Write);
            if (!key || !key->WriteDWord(prefix + std::to_string(i), static_cast<uint32_t>(i)))
                return false;
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child leaves through _exit, so it does not run the parent's test teardown.
    if (child == 0)
        _exit(writeAll("child") ? 0 : 1);
    const bool parentOk = writeAll("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(parentOk);

    auto key = RegistryKey::Open(Hive::LocalMachine, kEngineKey, RegAccess::Read);
    ASSERT_TRUE(key);
    // All 80 values, 40 from each process, must be present with their numbers.
    EXPECT_EQ(key->ValueNames().size(), 2u * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(key->ReadDWord("child" + std::to_string(i)), static_cast<uint32_t>(i));
        EXPECT_EQ(key->ReadDWord("parent" + std::to_string(i)), static_cast<uint32_t>(i));
    }
}

TEST_F(RegistryTest, RealExportsServeAsReadOnlyHives)
{
    MYR_REALWORLD_DIR_OR_SKIP(dir, "reg");
    // setenv with overwrite 1 points each hive at a real export file for this test.
    setenv("MYR_SYSTEM_REGISTRY", (dir + "mufiles_odbc_x64.reg").c_str(), 1);
    setenv("MYR_USER_REGISTRY", (dir + "zesava_hkcu_odbc.reg").c_str(), 1);
    // The lower-case path matches the mixed-case names in the file.
    auto sources = RegistryKey::Open(Hive::LocalMachine,
                                     "software\\wow6432node\\odbc\\odbc.ini\\ODBC Data Sources",
                                     RegAccess::Read);
    ASSERT_TRUE(sources);
    // ValueNames keeps the order of the file.
    EXPECT_EQ(sources->ValueNames(),
              (std::vector<std::string>{"MuOnline", "MuOnlineJoinDB", "USELOG"}));
    EXPECT_EQ(sources->ReadString("muonline"), "SQL Server");
    auto user =
        RegistryKey::Open(Hive::CurrentUser, "Software\\ODBC\\ODBC.INI\\winccf", RegAccess::Read);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->ReadString("Trusted_Connection"), "Yes");
    // Each hive sees only its own root.
    EXPECT_FALSE(RegistryKey::Open(Hive::CurrentUser, "SOFTWARE\\Wow6432Node", RegAccess::Read));
}

// One environment setup and the hive path it must give; env entries are applied in order.
struct HivePathCase {
    const char *label;
    Hive hive;
    std::vector<std::pair<const char *, const char *>> env;  // nullptr value: unset
    const char *expected;
};

TEST(HiveFilePath, FollowsTheEnvironment)
{
    const HivePathCase cases[] = {
        {"machine override",
         Hive::LocalMachine,
         {{"MYR_SYSTEM_REGISTRY", "/tmp/m.reg"}},
         "/tmp/m.reg"},
        {"user override",
         Hive::CurrentUser,
         {{"MYR_USER_REGISTRY", "/tmp/u.reg"}, {"XDG_CONFIG_HOME", "/x"}},
         "/tmp/u.reg"},
        {"user xdg",
         Hive::CurrentUser,
         {{"MYR_USER_REGISTRY", nullptr}, {"XDG_CONFIG_HOME", "/x/cfg"}},
         "/x/cfg/myr/user.reg"},
        {"user home",
         Hive::CurrentUser,
         {{"MYR_USER_REGISTRY", nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"HOME", "/home/u"}},
         "/home/u/.config/myr/user.reg"},
        {"relative xdg ignored",
         Hive::CurrentUser,
         {{"MYR_USER_REGISTRY", nullptr}, {"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/u"}},
         "/home/u/.config/myr/user.reg"},
    };
    for (const HivePathCase &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        // Each variable's old value is saved before it is set or unset as the case asks.
        for (const auto &[name, value] : c.env) {
            const char *old = getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            value ? setenv(name, value, 1) : unsetenv(name);
        }
        EXPECT_EQ(HiveFilePath(c.hive), c.expected);
        // Restored after each check, so one case does not leak into the next or into later tests.
        for (const auto &[name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
}

// Without MYR_SYSTEM_REGISTRY the user's own machine hive is used once it exists; before, the
// machine-wide one when there is one, else the user's place (where a first save makes it).
TEST(HiveFilePath, FallsBackToTheUsersDataFolder)
{
    test::TempDir dir;
    const std::string data = dir.File("data");
    const std::string own = data + "/myr/system.reg";
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    auto set = [&saved](const char *name, const char *value) {
        const char *old = getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name, value, 1) : unsetenv(name);
    };
    set("MYR_SYSTEM_REGISTRY", nullptr);
    set("XDG_DATA_HOME", data.c_str());
    // UserMachineHivePath is XDG_DATA_HOME followed by myr/system.reg.
    EXPECT_EQ(UserMachineHivePath(), own);
    struct stat st {};
    // Before the user's own file exists, the expected path depends on whether kMachineHive exists
    // on this system; lstat also counts a dangling link.
    const bool machineWide = lstat(kMachineHive, &st) == 0;
    EXPECT_EQ(HiveFilePath(Hive::LocalMachine), machineWide ? std::string(kMachineHive) : own);
    std::filesystem::create_directories(data + "/myr");
    // Once the user's own machine hive exists, it is used instead of the machine-wide one.
    test::WriteFileBytes(own, "Windows Registry Editor Version 5.00\r\n");
    EXPECT_EQ(HiveFilePath(Hive::LocalMachine), own);
    set("XDG_DATA_HOME", "rel");
    set("HOME", "/home/u");
    // A relative XDG_DATA_HOME is ignored, and HOME/.local/share is used instead.
    EXPECT_EQ(UserMachineHivePath(), "/home/u/.local/share/myr/system.reg");
    // Restored in reverse order, so a variable set twice ends at the value it had before the test.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        it->second ? setenv(it->first.c_str(), it->second->c_str(), 1)
                   : unsetenv(it->first.c_str());
}

}  // namespace
}  // namespace myr
