#include "platform/atomicfile.h"
#include "platform/fileio.h"

#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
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
