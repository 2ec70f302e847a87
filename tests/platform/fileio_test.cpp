#include "platform/fileio.h"

#include "otheruser.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using myr::test::TempDir;
using myr::test::WriteFileBytes;

namespace {

struct ReadResult {
    std::optional<std::string> bytes;
    myr::FileStamp stamp;
    bool missing = false;
    std::string error;
};

ReadResult Read(const std::string &path)
{
    ReadResult r;
    r.bytes = myr::ReadWholeFile(path, &r.stamp, &r.missing, &r.error);
    return r;
}

}  // namespace

// Things that are not a small regular file are refused at once with the reason, never waited
// on (a FIFO without a writer), never taken for a missing file, never read whole first.
TEST(ReadWholeFile, RefusesWhatIsNotASmallRegularFileSayingWhy)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    fs::create_symlink("loop-b", dir.Path() / "loop-a");
    fs::create_symlink("loop-a", dir.Path() / "loop-b");
    {
        const int fd = open(dir.File("huge").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(2) << 30), 0);  // sparse: no disk used
        close(fd);
    }
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {dir.File("folder"), "it is a directory"},
        {dir.File("fifo"), "it is a FIFO"},
        {"/dev/zero", "it is a character device"},
        {dir.File("loop-a"), "it is a link loop"},
        {dir.File("huge"), "it is larger than 256 MiB (2147483648 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        auto pending = std::async(std::launch::async, Read, c.path);
        if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Waiting for a writer: give it one so that the test ends.
            close(open(c.path.c_str(), O_WRONLY | O_NONBLOCK));
            FAIL() << "the reader blocked";
        }
        const ReadResult r = pending.get();
        EXPECT_FALSE(r.bytes);
        EXPECT_FALSE(r.missing);
        EXPECT_EQ(r.error.rfind(c.reason, 0), 0u) << r.error;
        EXPECT_FALSE(r.stamp.exists);
    }
}

TEST(ReadWholeFile, AMissingFileIsMissingNotAnError)
{
    TempDir dir;
    WriteFileBytes(dir.File("plain"), "x");
    fs::create_symlink("nowhere", dir.Path() / "dangling");
    for (const std::string &path :
         {dir.File("absent"), dir.File("plain/below"), dir.File("dangling")}) {
        SCOPED_TRACE(path);
        const ReadResult r = Read(path);
        EXPECT_FALSE(r.bytes);
        EXPECT_TRUE(r.missing);
    }
}

// The stamp given back is the file's status as read; a later change of content, of the inode
// or of the status alone (chmod moves ctime) makes it differ.
TEST(ReadWholeFile, GivesTheStampOfWhatItRead)
{
    TempDir dir;
    const std::string file = dir.File("MYR.CFG");
    WriteFileBytes(file, "[\\SYSTEM\\INIT]\nLOCAL SHARE=FALSE\n");
    const ReadResult r = Read(file);
    ASSERT_TRUE(r.bytes) << r.error;
    EXPECT_EQ(*r.bytes, "[\\SYSTEM\\INIT]\nLOCAL SHARE=FALSE\n");
    EXPECT_EQ(r.stamp, myr::StampFile(file));
    EXPECT_EQ(r.stamp.size, static_cast<int64_t>(r.bytes->size()));

    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    timespec later[2] = {st.st_atim, st.st_mtim};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), later, 0), 0);  // mtime as it was
    const myr::FileStamp now = myr::StampFile(file);
    EXPECT_EQ(now.mtimeNs, r.stamp.mtimeNs);
    EXPECT_NE(now, r.stamp) << "ctime moved";
}

// A writer appending to the file while it is read: every read gives bytes that the
// stamp given with them describes (a later change of the file is then seen), or says the file
// kept changing; never more or fewer bytes than the status it reports.
TEST(ReadWholeFile, BytesAndStampAgreeWhileTheFileGrows)
{
    TempDir dir;
    const std::string file = dir.File("MYR.CFG");
    WriteFileBytes(file, "");
    const auto line = [](int n) {
        std::string text = "[\\DATABASES\\A" + std::to_string(n) + "]\n";
        text.resize(64, ' ');
        text.back() = '\n';
        return text;
    };
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int n = 0; n < 20000; ++n)
            if (write(fd, line(n).data(), 64) != 64)
                break;
        close(fd);
        done = true;
    });
    // Checked after the writer is joined: a failed ASSERT must not leave it running.
    std::string wrong;
    for (int reads = 1; wrong.empty() && (!done || reads < 20); ++reads) {
        const ReadResult r = Read(file);
        if (!r.bytes) {
            if (r.error.rfind("it kept changing while it was read", 0) != 0)
                wrong = r.error;
        } else if (r.stamp.size != static_cast<int64_t>(r.bytes->size())) {
            wrong = "read " + std::to_string(reads) + ": " + std::to_string(r.bytes->size()) +
                    " bytes with a stamp of " + std::to_string(r.stamp.size);
        } else {
            for (size_t n = 0; n < r.bytes->size() / 64 && wrong.empty(); n += 97)
                if (r.bytes->substr(n * 64, 64) != line(static_cast<int>(n)))
                    wrong = "line " + std::to_string(n) + " is not as written";
        }
    }
    writer.join();
    EXPECT_EQ(wrong, "");
    const ReadResult last = Read(file);
    ASSERT_TRUE(last.bytes) << last.error;
    EXPECT_EQ(last.stamp, myr::StampFile(file));
}

// Another user's link or FIFO under the lock's name, in a folder anyone may write (without the
// sticky bit, so the system's own protection of links does not step in): the lock is refused
// with a message naming it, and nothing is created where the link points.
TEST(FileLock, NeverFollowsALinkOrWaitsOnAFifoUnderItsName)
{
    TempDir dir;
    const std::string shared = dir.File("shared");
    ASSERT_TRUE(myr::test::MakeOpenFolder(shared));
    ASSERT_EQ(mkdir(dir.File("private").c_str(), 0700), 0);
    const std::string target = dir.File("private/new");
    const std::string file = shared + "/MYR.CFG";
    WriteFileBytes(file, "[\\SYSTEM\\INIT]\n");
    const std::string lock = shared + "/.MYR.CFG.lock";
    ASSERT_TRUE(myr::test::AsOtherUser([&] { return symlink(target.c_str(), lock.c_str()) == 0; }));

    myr::FileLock held;
    std::string error;
    EXPECT_FALSE(held.Acquire(file, &error));
    EXPECT_EQ(error,
              "the lock file " + lock + " is a symbolic link; it is not followed (remove it)");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(held.TryAcquire(file));
    EXPECT_FALSE(fs::exists(target));

    ASSERT_TRUE(myr::test::AsOtherUser(
        [&] { return unlink(lock.c_str()) == 0 && mkfifo(lock.c_str(), 0666) == 0; }));
    auto pending = std::async(std::launch::async, [&] {
        std::string why;
        myr::FileLock fifo;
        return fifo.Acquire(file, &why) ? std::string("locked") : why;
    });
    if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        close(open(lock.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "the lock waited on the FIFO";
    }
    EXPECT_EQ(pending.get(),
              "the lock file " + lock + " is not a regular file: it is a FIFO (remove it)");

    // A lock file left by another user's save is taken as it is.
    ASSERT_TRUE(myr::test::AsOtherUser([&] {
        return unlink(lock.c_str()) == 0 &&
               close(open(lock.c_str(), O_CREAT | O_WRONLY, 0644)) == 0;
    }));
    EXPECT_TRUE(held.Acquire(file, &error)) << error;
}

namespace {

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// A lock file may be opened only by those who may write the file: 0600 beside a file only its
// owner may write (so no other user can hold it), with the group's and others' read and write
// where they may write the file; one left 0644 by an earlier save is brought to that.
TEST(FileLock, OnlyThoseWhoMayWriteTheFileCanOpenItsLock)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string file = dir.File("MYR.CFG");
    const std::string lock = dir.File(".MYR.CFG.lock");
    struct Case {
        mode_t file;  // 0: no file yet
        mode_t lock;
    };
    for (const Case &c : std::vector<Case>{
             {0, 0600}, {0644, 0600}, {0600, 0600}, {0664, 0660}, {0666, 0666}, {0640, 0600}}) {
        SCOPED_TRACE(c.file);
        unlink(lock.c_str());
        unlink(file.c_str());
        if (c.file) {
            WriteFileBytes(file, "x");
            ASSERT_EQ(chmod(file.c_str(), c.file), 0);
        }
        myr::FileLock held;
        std::string error;
        ASSERT_TRUE(held.Acquire(file, &error)) << error;
        EXPECT_EQ(ModeOf(lock), c.lock);
    }
    // One an earlier save left open to everyone is closed again.
    ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    {
        myr::FileLock held;
        std::string error;
        ASSERT_TRUE(held.Acquire(file, &error)) << error;
    }
    EXPECT_EQ(ModeOf(lock), 0600u);
    if (!myr::test::RunningAsRoot())
        GTEST_SKIP() << "files of another user and another user's attempts need root";
    EXPECT_FALSE(myr::test::AsOtherUser([&] { return open(lock.c_str(), O_RDONLY) >= 0; }))
        << "another user cannot open the lock of root's file";
    // Root's save of another user's file leaves the lock to that user.
    ASSERT_EQ(chown(file.c_str(), myr::test::kNobodyUid, myr::test::kNogroupGid), 0);
    {
        myr::FileLock held;
        std::string error;
        ASSERT_TRUE(held.Acquire(file, &error)) << error;
    }
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, myr::test::kNobodyUid);
    EXPECT_EQ(st.st_gid, myr::test::kNogroupGid);
    EXPECT_TRUE(myr::test::AsOtherUser([&] {
        myr::FileLock theirs;
        return theirs.Acquire(file, nullptr);
    }));
}

// A lock held by another program is waited for at most MYR_LOCK_WAIT seconds; then, or when
// the observer (the window's cancel) gives up, Acquire fails naming the lock file and the
// process that holds it.
TEST(FileLock, AWaitForALockHeldElsewhereIsBoundedAndNamesTheHolder)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string file = dir.File("MYR.CFG");
    const std::string lock = dir.File(".MYR.CFG.lock");
    WriteFileBytes(file, "x");
    WriteFileBytes(lock, "");
    ASSERT_EQ(chmod(lock.c_str(), 0644), 0);  // as an earlier save left it
    myr::test::ForeignLockHolder holder(lock);
    ASSERT_TRUE(holder.Holds());
    const std::string by = "process " + std::to_string(holder.Pid()) + " (platform_tests, user " +
                           myr::test::OtherUserName() + ")";
    const std::string held = "the lock file " + lock + " is held by " + by;

    setenv("MYR_LOCK_WAIT", "1", 1);
    myr::FileLock waiting;
    std::string error;
    EXPECT_FALSE(waiting.Acquire(file, &error));
    EXPECT_EQ(error, held + "; gave up after 1 s (MYR_LOCK_WAIT)");

    setenv("MYR_LOCK_WAIT", "600", 1);
    std::vector<std::string> seen;
    myr::SetLockWaitObserver(
        [&](const std::string &name, const std::string &who, int64_t, int64_t limit) {
            seen.push_back(name + " / " + who + " / " + std::to_string(limit));
            return seen.size() < 3;
        });
    EXPECT_FALSE(waiting.Acquire(file, &error));
    myr::SetLockWaitObserver({});
    unsetenv("MYR_LOCK_WAIT");
    EXPECT_EQ(error, held + "; the wait was cancelled");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], lock + " / " + by + " / 600000");
    EXPECT_FALSE(waiting.Held());
}

// When a file may be trusted: as root, or for a file of another user, the file and every
// folder above it must belong to root (or this user) and be closed to writes by others,
// except a sticky folder; a user's own file is theirs.
TEST(TrustProblem, FilesAndFoldersOthersCouldWriteAreNamedWithWhatIsWrong)
{
    if (!myr::test::RunningAsRoot()) {
        TempDir dir;
        ASSERT_TRUE(myr::test::MakeOpenFolder(dir.File("open")));
        WriteFileBytes(dir.File("open/mine"), "x");
        EXPECT_EQ(myr::TrustProblem(dir.File("open/mine")), "") << "a user's own file";
        GTEST_SKIP() << "files of root and of another user can be made only by root";
    }
    TempDir dir;
    const std::string d = dir.Path().string();
    ASSERT_EQ(chmod(d.c_str(), 0755), 0);
    ASSERT_TRUE(myr::test::MakeOpenFolder(dir.File("open")));
    ASSERT_TRUE(myr::test::MakeOpenFolder(dir.File("sticky")));
    ASSERT_EQ(chmod(dir.File("sticky").c_str(), 01777), 0);
    const auto file = [&](const std::string &name, mode_t mode, uid_t owner = 0) {
        WriteFileBytes(dir.File(name), "x");
        EXPECT_EQ(chmod(dir.File(name).c_str(), mode), 0);
        EXPECT_EQ(chown(dir.File(name).c_str(), owner, static_cast<gid_t>(-1)), 0);
        return dir.File(name);
    };
    const std::string safe = file("safe", 0644);
    fs::create_symlink(safe, dir.File("open/link"));
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {safe, ""},
        {file("others", 0666), d + "/others is writable by others (mode 0666)"},
        {file("group", 0664), d + "/group is writable by its group (mode 0664)"},
        {file("theirs", 0644, myr::test::kNobodyUid),
         d + "/theirs belongs to user 65534, not to root"},
        {file("open/inside", 0644), "the folder " + d + "/open is writable by others (mode 0777)"},
        {file("sticky/inside", 0644), ""},
        {dir.File("open/link"), "the folder " + d + "/open is writable by others (mode 0777)"},
        {dir.File("open"), "the folder " + d + "/open is writable by others (mode 0777)"},
        {dir.File("absent"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(myr::TrustProblem(c.path), c.problem) << c.path;
}
