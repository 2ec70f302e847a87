#include "platform/atomicfile.h"
#include "platform/fileio.h"

#include "tempdir.h"
#include "otheruser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using myr::test::ReadFileBytes;
using myr::test::TempDir;

TEST(AtomicFile, ReplacesContentKeepingPermissionsAndGroup)
{
    TempDir dir;
    const std::string file = dir.File("MYR.CFG");
    std::string error;
    ASSERT_TRUE(myr::ReplaceFileAtomic(file, "first\n", &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file";

    ASSERT_EQ(chmod(file.c_str(), 0660), 0);
    const gid_t group = 12345;  // any group: the tests run as root, who may give any
    const bool canChown = geteuid() == 0 && chown(file.c_str(), static_cast<uid_t>(-1), group) == 0;
    ASSERT_TRUE(myr::ReplaceFileAtomic(file, "second\n", &error)) << error;
    EXPECT_EQ(ReadFileBytes(file), "second\n");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    if (canChown) {
        EXPECT_EQ(st.st_gid, group);
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Content given as runs is written as their concatenation, also past the number of runs one
// system call takes and with empty runs among them; the stamp given back is the new file's.
TEST(AtomicFile, RunsAreWrittenOneAfterTheOtherAndTheNewFilesStampIsGiven)
{
    TempDir dir;
    const std::string file = dir.File("MYR.CFG");
    std::vector<std::string> texts;
    for (int i = 0; i < 2500; ++i)
        texts.push_back(i % 7 == 3 ? std::string() : "[\\DATABASES\\A" + std::to_string(i) + "]\n");
    texts.push_back(std::string(300000, 'x'));  // a large run among small ones
    std::vector<std::string_view> runs(texts.begin(), texts.end());
    std::string whole;
    for (const std::string &t : texts)
        whole += t;
    std::string error;
    myr::FileStamp written;
    ASSERT_TRUE(myr::ReplaceFileAtomic(file, runs, &error, &written)) << error;
    EXPECT_EQ(ReadFileBytes(file), whole);
    EXPECT_EQ(written, myr::StampFile(file));
    EXPECT_EQ(written.size, static_cast<int64_t>(whole.size()));

    ASSERT_TRUE(myr::ReplaceFileAtomic(file, std::span<const std::string_view>(), &error, &written))
        << error;
    EXPECT_EQ(ReadFileBytes(file), "");
    EXPECT_EQ(written, myr::StampFile(file));
}

TEST(AtomicFile, ASymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    const std::string target = dir.File("real/MYR.CFG");
    const std::string link = dir.File("MYR.CFG");
    std::string error;
    ASSERT_TRUE(myr::ReplaceFileAtomic(target, "old\n", &error)) << error;
    fs::create_symlink(target, link);
    ASSERT_TRUE(myr::ReplaceFileAtomic(link, "new\n", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "new\n");
}

TEST(AtomicFile, FailureNamesTheFileAndLeavesNothingChanged)
{
    TempDir dir;
    const std::string file = dir.File("missing-dir/MYR.CFG");
    std::string error;
    EXPECT_FALSE(myr::ReplaceFileAtomic(file, "x", &error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file));
}

namespace {

// A folder anyone may write (0777, not sticky: the system's protection of links does not
// apply) holding the file a save writes, and a folder only root can write holding root's
// secret: what an attacker's link would lead a save of root's to.
class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(myr::test::MakeOpenFolder(Shared()));
        ASSERT_EQ(mkdir(Private().c_str(), 0700), 0);
        myr::test::WriteFileBytes(Secret(), "root's data\n");
        ASSERT_EQ(chmod(Secret().c_str(), 0600), 0);
    }
    std::string Shared() const { return m_dir.File("shared"); }
    std::string Private() const { return m_dir.File("private"); }
    std::string Secret() const { return Private() + "/secret"; }
    std::string File() const { return Shared() + "/MYR.CFG"; }
    // The names in the private folder and in the shared one: nothing made where it should not be.
    static std::vector<std::string> Names(const std::string &folder)
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string LinkTarget(const std::string &link)
    {
        std::error_code ec;
        return fs::is_symlink(link) ? fs::read_symlink(link, ec).string() : "(not a link)";
    }

    TempDir m_dir;
};

}  // namespace

// A link that another user placed, where others can write, is never followed by a save: not
// as the file's own name, not as a folder on its path, in a sticky folder neither; nothing is
// written where it leads and the link stays. Links of root, of this user, or of the owner of
// the file they lead to are followed as before.
TEST_F(SharedFolder, ALinkAnotherUserPlacedIsNeverFollowedBySaves)
{
    if (!myr::test::RunningAsRoot())
        GTEST_SKIP() << "links of another user can be made only when the tests run as root";
    const std::string sticky = m_dir.File("sticky");
    ASSERT_TRUE(myr::test::MakeOpenFolder(sticky));
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    const std::string theirs = Shared() + "/theirs.cfg";
    ASSERT_TRUE(myr::test::AsOtherUser([&] {
        std::ofstream(theirs) << "their data\n";
        return symlink(Secret().c_str(), (Shared() + "/secret.cfg").c_str()) == 0 &&
               symlink((Private() + "/new").c_str(), (Shared() + "/new.cfg").c_str()) == 0 &&
               symlink(Private().c_str(), (Shared() + "/folder").c_str()) == 0 &&
               symlink(Secret().c_str(), (sticky + "/secret.cfg").c_str()) == 0 &&
               symlink(theirs.c_str(), (Shared() + "/to-theirs.cfg").c_str()) == 0;
    }));
    ASSERT_EQ(symlink(Secret().c_str(), (Shared() + "/mine.cfg").c_str()), 0);
    const std::string refusedIn =
        " belongs to user 65534 and its folder is writable by others (mode ";
    struct Case {
        std::string path;  // what the save is given
        std::string link;  // the link it meets
        std::string mode;  // of the link's folder
        bool refused;
    };
    const std::vector<Case> cases = {
        {Shared() + "/secret.cfg", Shared() + "/secret.cfg", "0777", true},
        {Shared() + "/new.cfg", Shared() + "/new.cfg", "0777", true},
        {Shared() + "/folder/secret", Shared() + "/folder", "0777", true},
        {sticky + "/secret.cfg", sticky + "/secret.cfg", "1777", true},
        {Shared() + "/to-theirs.cfg", "", "", false},  // the link of the file's owner
        {Shared() + "/mine.cfg", "", "", false},       // this user's own link
    };
    const std::vector<std::string> privateBefore = Names(Private());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string linkBefore = LinkTarget(c.link.empty() ? c.path : c.link);
        std::string error;
        const bool saved = myr::ReplaceFileAtomic(c.path, "attacker's lines\n", &error);
        if (!c.refused) {
            EXPECT_TRUE(saved) << error;
            EXPECT_EQ(ReadFileBytes(c.path), "attacker's lines\n");
            EXPECT_EQ(LinkTarget(c.path), linkBefore) << "a link stays a link";
            myr::test::WriteFileBytes(Secret(), "root's data\n");
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(error,
                  "the symbolic link " + c.link + refusedIn + c.mode + "); it is not followed");
        EXPECT_EQ(ReadFileBytes(Secret()), "root's data\n");
        EXPECT_EQ(Names(Private()), privateBefore) << "nothing made where the link leads";
        EXPECT_EQ(LinkTarget(c.link), linkBefore);
    }
    // A new file (a backup) is never made in a folder reached through such a link either.
    bool taken = false;
    std::string error;
    EXPECT_FALSE(myr::CreateNewFile(Shared() + "/folder/x.bak", "x", 0600, &taken, &error));
    EXPECT_EQ(error, "the symbolic link " + Shared() + "/folder" + refusedIn +
                         "0777); it is not followed");
    EXPECT_EQ(Names(Private()), privateBefore);
}

// A swap between the read and the write (made at that point by the test, through the hook that
// runs just before the name is replaced): the save stops with the reason and writes nothing,
// whatever the other user put under the name; a link stays as they left it and nothing is
// made where it leads. A swap seen before the temporary is written stops the save the same way.
TEST_F(SharedFolder, ASwapAfterTheReadStopsTheSaveAndWritesNothing)
{
    const std::string file = File();
    struct Case {
        const char *what;
        bool existed;                 // the file was there when it was read
        bool passRead;                // the caller gives the read file's stamp
        std::function<bool()> swap;   // as the other user
        std::function<void()> check;  // what is under the name afterwards
        std::string reason;
    };
    const std::string newTarget = Private() + "/new";
    const auto link = [&](const std::string &to) {
        return [=] { return unlink(file.c_str()) == 0 && symlink(to.c_str(), file.c_str()) == 0; };
    };
    const auto linkNew = [&](const std::string &to) {
        return [=] { return symlink(to.c_str(), file.c_str()) == 0; };
    };
    const auto linked = [&](const std::string &to) {
        return [=] { EXPECT_EQ(LinkTarget(file), to); };
    };
    const auto other = [&] {
        const std::string theirs = Shared() + "/theirs";
        std::ofstream(theirs) << "their data\n";
        return rename(theirs.c_str(), file.c_str()) == 0;
    };
    const auto holdsTheirs = [&] { EXPECT_EQ(ReadFileBytes(file), "their data\n"); };
    const std::string link_ = file + " was replaced by a symbolic link after it was read; it is "
                                     "not followed";
    const std::vector<Case> cases = {
        {"a link into root's folder", true, true, link(newTarget), linked(newTarget), link_},
        {"a link to root's secret", true, true, link(Secret()), linked(Secret()), link_},
        {"a link, the read not given", true, false, link(Secret()), linked(Secret()), link_},
        {"another file", true, true, other, holdsTheirs,
         file + " was replaced by another file after it was read"},
        {"another file, the read not given", true, false, other, holdsTheirs,
         file + " was replaced by another file while it was saved"},
        {"a link where nothing was", false, true, linkNew(Secret()), linked(Secret()), link_},
        {"a file where nothing was", false, true, other, holdsTheirs,
         file + " was created by another program after it was read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(file.c_str());
        if (c.existed)
            myr::test::WriteFileBytes(file, "as read\n");
        const myr::FileStamp read = myr::StampFile(file);
        myr::SetBeforeReplaceHook(
            [&](const std::string &) { ASSERT_TRUE(myr::test::AsOtherUser(c.swap)); });
        std::string error;
        const bool saved = myr::ReplaceFileAtomic(file, "root's new lines\n", &error,
                                                  c.passRead ? &read : nullptr);
        myr::SetBeforeReplaceHook({});
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, c.reason);
        c.check();
        EXPECT_EQ(ReadFileBytes(Secret()), "root's data\n");
        EXPECT_FALSE(fs::exists(newTarget));
        const std::vector<std::string> names = Names(Shared());
        EXPECT_EQ(names, std::vector<std::string>{"MYR.CFG"}) << "no temporary left";
    }
    // Swapped before the save even starts, with the read given: refused the same way.
    unlink(file.c_str());
    myr::test::WriteFileBytes(file, "as read\n");
    const myr::FileStamp read = myr::StampFile(file);
    ASSERT_TRUE(myr::test::AsOtherUser(other));
    std::string error;
    EXPECT_FALSE(myr::ReplaceFileAtomic(file, "root's new lines\n", &error, &read));
    EXPECT_EQ(error, file + " was replaced by another file after it was read");
    holdsTheirs();
}

// Every path that reaches a file gives the same name, also before the file exists: the lock,
// the change check and the replacement of every writer meet on it.
TEST(FileIdentity, PathsThatReachOneFileResolveToOneName)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "real" / "inner");
    fs::create_directory_symlink(dir.Path() / "real", dir.Path() / "dirlink");
    fs::create_directory_symlink(dir.Path() / "real" / "inner", dir.Path() / "in");
    fs::create_symlink(dir.Path() / "real" / "a.cfg", dir.Path() / "filelink");
    fs::create_symlink("filelink", dir.Path() / "chain");
    const std::string canonical = fs::canonical(dir.Path()).string() + "/real/a.cfg";
    for (bool exists : {false, true}) {
        for (const char *path : {"real/a.cfg", "dirlink/a.cfg", "in/../a.cfg",
                                 "real/inner/../a.cfg", "filelink", "chain"})
            EXPECT_EQ(myr::ResolveFile(dir.File(path)), canonical)
                << path << (exists ? "" : " (not there yet)");
        EXPECT_EQ(myr::FileLock::LockFileOf(dir.File("chain")),
                  fs::canonical(dir.Path()).string() + "/real/.a.cfg.lock");
        myr::test::WriteFileBytes(canonical, "x");
    }
}
