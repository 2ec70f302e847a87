// The live mark on its own: where it is made, what it never follows, and the marks of
// processes that died.
#include "livemark.h"

#include "otheruser.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using velko::LiveMark;

namespace {

std::string Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Entries(const std::string &dir)
{
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A temporary folder with a private runtime directory of this user ($XDG_RUNTIME_DIR) and a
// victim file only root (or this user) may write.
class LiveMarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = std::string(MYR_BINARY_DIR) + "/tests/engine/livemark-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        ASSERT_EQ(mkdir(Path("xdg").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", Path("xdg").c_str(), 1);
        unsetenv("MYR_ENGINE_RUNTIME_DIR");
        std::ofstream(Path("victim")) << "root's data\n";
        ASSERT_EQ(chmod(Path("victim").c_str(), 0644), 0);
    }
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("MYR_ENGINE_RUNTIME_DIR");
        unsetenv("TMPDIR");
        unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string &name) const { return m_dir + "/" + name; }
    std::string Private() const { return Path("xdg/myr-engine"); }

    std::string m_dir;
};

// A pid that no process has: a child that has ended and been reaped.
pid_t DeadPid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

// A runtime directory named by the environment that others can write, or that is not this
// user's own directory, is passed over for the private one, with the reason; links planted
// under the names of this process's marks never lead anywhere.
TEST_F(LiveMarkTest, ARuntimeDirectoryOthersCanReachIsPassedOverSayingWhy)
{
    const std::string pid = std::to_string(getpid());
    ASSERT_TRUE(myr::test::MakeOpenFolder(Path("open")));
    ASSERT_TRUE(myr::test::MakeOpenFolder(Path("sticky")));
    ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
    ASSERT_EQ(mkdir(Path("mine").c_str(), 0700), 0);
    fs::create_symlink(Path("mine"), Path("link"));
    std::ofstream(Path("plain")) << "";
    const std::string victim = Path("victim");
    for (const char *folder : {"open", "sticky"}) {
        const std::string dir = Path(folder);
        ASSERT_TRUE(myr::test::AsOtherUser([&] {
            return symlink(victim.c_str(), (dir + "/new-" + pid + ".lock").c_str()) == 0 &&
                   symlink(victim.c_str(), (dir + "/live-" + pid + ".lock").c_str()) == 0;
        }));
    }
    struct Case {
        const char *folder;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"open", "is open to others (mode 0777; 0700 is needed)"},
        {"sticky", "is open to others (mode 1777; 0700 is needed)"},
        {"link", "is a symbolic link"},
        {"plain", "is not a directory"},
        // Private itself, but others may rename it and put their own in its place.
        {"open/run",
         "is inside " + Path("open") + ", which others can write (mode 0777, not sticky)"},
    };
    if (myr::test::RunningAsRoot()) {
        ASSERT_EQ(mkdir(Path("theirs").c_str(), 0700), 0);
        ASSERT_EQ(chown(Path("theirs").c_str(), myr::test::kNobodyUid, myr::test::kNogroupGid), 0);
        cases.push_back({"theirs", "belongs to user 65534, not to this user (0)"});
    } else {
        std::cout << "[ SKIPPED  ] a directory of another user: only root can make one\n";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string dir = Path(c.folder);
        const size_t before = fs::is_directory(dir) ? Entries(dir) : 0;
        setenv("MYR_ENGINE_RUNTIME_DIR", dir.c_str(), 1);
        LiveMark mark;
        std::string error, warning;
        ASSERT_TRUE(mark.Acquire(&error, &warning)) << error;
        EXPECT_EQ(mark.Directory(), Private());
        EXPECT_TRUE(fs::exists(Private() + "/live-" + pid + ".lock"));
        EXPECT_EQ(warning, "the runtime directory " + dir + " (from MYR_ENGINE_RUNTIME_DIR) " +
                               c.reason + "; live marks are kept in " + Private());
        EXPECT_EQ(Bytes(victim), "root's data\n");
        if (fs::is_directory(dir)) {
            EXPECT_EQ(Entries(dir), before) << "nothing made in the directory passed over";
        }
        mark.Release();
    }
}

// Within its own directory the mark is still never made through a link left under its name,
// and the marks of processes that died are removed when a process starts; a live one stays.
TEST_F(LiveMarkTest, MarksOfDeadProcessesGoAtStartAndNoLinkIsFollowed)
{
    ASSERT_EQ(mkdir(Private().c_str(), 0700), 0);
    const std::string pid = std::to_string(getpid());
    fs::create_symlink(Path("victim"), Private() + "/new-" + pid + ".lock");
    for (int i = 0; i < 5; ++i)
        std::ofstream(Private() + "/live-" + std::to_string(DeadPid()) + ".lock") << "";
    std::ofstream(Private() + "/new-" + std::to_string(DeadPid()) + ".lock") << "";
    std::ofstream(Private() + "/notes.txt") << "not a mark";

    // A live process: holds its mark locked until it is killed. Only system calls in the child.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string markTemplate = Private() + "/live-";
    const pid_t peer = fork();
    if (peer == 0) {
        char mark[4096];
        std::snprintf(mark, sizeof mark, "%s%d.lock", markTemplate.c_str(), int(getpid()));
        const int fd = open(mark, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
        if (write(pipeFds[1], &ok, 1) != 1 || !ok)
            _exit(1);
        for (;;)
            pause();
    }
    struct Reaper {
        pid_t pid;
        void Reap()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = 0;
        }
        ~Reaper() { Reap(); }
    } reaper{peer};  // also when an assertion ends the test early
    close(pipeFds[1]);
    char ready = 0;
    ASSERT_EQ(read(pipeFds[0], &ready, 1), 1);
    close(pipeFds[0]);
    ASSERT_EQ(ready, 1);
    const std::string peerMark = Private() + "/live-" + std::to_string(peer) + ".lock";

    LiveMark mark;
    std::string error, warning;
    ASSERT_TRUE(mark.Acquire(&error, &warning)) << error;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(Bytes(Path("victim")), "root's data\n");
    EXPECT_FALSE(fs::is_symlink(Private() + "/live-" + pid + ".lock"));
    std::set<std::string> left;
    for (const auto &e : fs::directory_iterator(Private()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"live-" + pid + ".lock",
                                           "live-" + std::to_string(peer) + ".lock", "notes.txt"}));
    EXPECT_TRUE(mark.OthersAlive());

    reaper.Reap();
    EXPECT_FALSE(mark.OthersAlive());
    EXPECT_FALSE(fs::exists(peerMark));
    mark.Release();
    EXPECT_EQ(Entries(Private()), 1u) << "only notes.txt";
}

// For a user without a runtime directory from the environment (cron, su, plain ssh), another
// user takes the temporary folder's name first: the marks go to a private folder under the
// user's home ($XDG_STATE_HOME/myr, made when missing) instead. When that one is taken too, the
// engine does not run without the interlock: it counts others as running and says why.
TEST_F(LiveMarkTest, ASquattedTemporaryFolderMovesTheMarksHomeOrStopsActivation)
{
    if (!myr::test::RunningAsRoot())
        GTEST_SKIP() << "a folder of another user can be made only by root";
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(myr::test::MakeOpenFolder(Path("tmp")));
    ASSERT_EQ(chmod(Path("tmp").c_str(), 01777), 0);
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    setenv("XDG_STATE_HOME", Path("state/deeper").c_str(), 1);
    const std::string home = Path("state/deeper/myr");
    const std::string squatted = Path("tmp/myr-engine-") + std::to_string(geteuid());
    ASSERT_TRUE(myr::test::AsOtherUser([&] { return mkdir(squatted.c_str(), 0700) == 0; }));

    LiveMark mark;
    std::string error, warning, why;
    ASSERT_TRUE(mark.Acquire(&error, &warning)) << error;
    EXPECT_EQ(mark.Directory(), home);
    EXPECT_EQ(warning, "the runtime directory " + squatted +
                           " belongs to user 65534, not to this user (0); live marks are kept in " +
                           home);
    EXPECT_EQ(Entries(squatted), 0u) << "nothing made in the other user's folder";
    EXPECT_FALSE(mark.OthersAlive(&why));
    EXPECT_EQ(why, "");
    mark.Release();

    fs::remove_all(home);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), myr::test::kNobodyUid, myr::test::kNogroupGid), 0);
    LiveMark none;
    EXPECT_FALSE(none.Acquire(&error));
    EXPECT_TRUE(none.OthersAlive(&why));
    EXPECT_EQ(why.rfind("The active configuration cannot change: without a private runtime "
                        "directory no other running MYR engine application can be seen (",
                        0),
              0u)
        << why;
    EXPECT_NE(why.find(home + " (from XDG_STATE_HOME) belongs to user 65534"), std::string::npos)
        << why;
}
