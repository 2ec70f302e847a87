// Where the loader takes the engine from when others can write to folders on the machine: a
// library planted in the current directory, in a folder of DLLPATH or beside the machine hive
// never runs. Each case starts the engine in a probe process of its own, once as root (or the
// user running the tests) and once as another unprivileged user; the attacker is "nobody".
#include "testsupport.h"

#include "otheruser.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace myr {
namespace {

namespace fs = std::filesystem;

const std::string kGenuine = test::FakeDir("fake_engine_b") + "/libvelko32.so.4";        // id 2
const std::string kPlanted = test::FakeDir("fake_engine_planted") + "/libvelko32.so.4";  // id 4

// The second victim: the system's "daemon" user, unprivileged and not the attacker.
constexpr uid_t kDaemonUid = 1;
constexpr gid_t kDaemonGid = 1;

struct ProbeRun {
    QString result;  // "<init result> <id of the copy that answered>"
    QString detail;  // the loader's reason, naming the file
};

class LoaderTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Every user may pass through to the folders below (each sets its own rights).
        ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
        fs::create_directories(Dir() + "/engine");
        test::CopyInto(kGenuine, Dir() + "/engine");
        ASSERT_TRUE(test::MakeOpenFolder(Dir() + "/open"));
        m_marker = Dir() + "/open/planted-ran";
    }

    std::string Dir() const { return m_dir.path().toStdString(); }

    // The attacker puts the planted library into `dir`, a folder others may write.
    void Plant(const std::string &dir)
    {
        ASSERT_TRUE(test::AsOtherUser([&] {
            std::error_code ec;
            fs::copy_file(kPlanted, dir + "/libvelko32.so.4", ec);
            return !ec && chmod((dir + "/libvelko32.so.4").c_str(), 0755) == 0;
        }));
    }

    // A machine hive at `path` naming `dllPath` (none when empty).
    static void WriteHive(const std::string &path, const std::string &dllPath)
    {
        std::ofstream out(path);
        out << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n";
        if (!dllPath.empty())
            out << "\"DLLPATH\"=\"" << dllPath << "\"\n";
        out << "\n";
    }

    // Starts the engine in the probe with `cwd` as its current directory and `hive` as the
    // machine hive; as the daemon user when asked (and possible).
    ProbeRun Probe(const std::string &cwd, const std::string &hive, bool asDaemon)
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MYR_SYSTEM_REGISTRY"), QString::fromStdString(hive));
        env.insert(QStringLiteral("MYR_TEST_PLANTED_MARKER"), QString::fromStdString(m_marker));
        env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        probe.setProcessEnvironment(env);
        probe.setWorkingDirectory(QString::fromStdString(cwd));
        if (asDaemon) {
            probe.setChildProcessModifier([] {
                if (setgroups(0, nullptr) != 0 ||
                    setresgid(kDaemonGid, kDaemonGid, kDaemonGid) != 0 ||
                    setresuid(kDaemonUid, kDaemonUid, kDaemonUid) != 0)
                    _exit(3);
            });
        }
        probe.start(QStringLiteral(MYR_SHELL_LDRPROBE), {});
        EXPECT_TRUE(probe.waitForFinished(30000));
        return {QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(probe.readAllStandardError()).trimmed()};
    }

    // The victims: this user, and the daemon user when the tests run as root.
    static std::vector<bool> Victims()
    {
        if (test::RunningAsRoot())
            return {false, true};
        std::cout << "[ SKIPPED  ] the second victim: only root can start a process as another "
                     "user\n";
        return {false};
    }

    QTemporaryDir m_dir;
    std::string m_marker;
};

// The classic hijack: a library in the folder the administrator happens to be in. It is never
// loaded: DLLPATH's copy answers, and without one the library is not found.
TEST_F(LoaderTrustTest, ALibraryInTheCurrentDirectoryNeverRuns)
{
    Plant(Dir() + "/open");
    const std::string withDllPath = Dir() + "/with.reg", without = Dir() + "/without.reg";
    WriteHive(withDllPath, Dir() + "/engine");
    WriteHive(without, "");
    for (bool asDaemon : Victims()) {
        SCOPED_TRACE(asDaemon ? "as daemon" : "as the test user");
        EXPECT_EQ(Probe(Dir() + "/open", withDllPath, asDaemon).result, QStringLiteral("0 2"));
        const ProbeRun none = Probe(Dir() + "/open", without, asDaemon);
        EXPECT_EQ(none.result, QStringLiteral("8456 0"));
        EXPECT_FALSE(fs::exists(m_marker)) << "the planted library ran";
    }
}

// A relative DLLPATH entry is taken from the machine hive's folder, never the current one.
TEST_F(LoaderTrustTest, ARelativeDllPathIsTakenFromTheHivesFolder)
{
    Plant(Dir() + "/open");
    fs::create_directories(Dir() + "/open/engine");
    ASSERT_EQ(chmod((Dir() + "/open/engine").c_str(), 0777), 0);
    Plant(Dir() + "/open/engine");
    const std::string hive = Dir() + "/relative.reg";
    WriteHive(hive, "engine");
    for (bool asDaemon : Victims()) {
        SCOPED_TRACE(asDaemon ? "as daemon" : "as the test user");
        EXPECT_EQ(Probe(Dir() + "/open", hive, asDaemon).result, QStringLiteral("0 2"));
        EXPECT_FALSE(fs::exists(m_marker)) << "the planted library ran";
    }
}

// What others could have written is refused with a message naming it: a machine hive of
// theirs (replaced in a folder anyone may write), a DLLPATH folder anyone may write, a library
// anyone may write. Root's and the user's own files in their own folders are trusted.
TEST_F(LoaderTrustTest, AHiveFolderOrLibraryOthersCouldWriteIsRefused)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "another user's files can be made only by root";
    Plant(Dir() + "/open");
    // The attacker's hive in the open folder, naming the open folder.
    const std::string theirHive = Dir() + "/open/system.reg";
    ASSERT_TRUE(test::AsOtherUser([&] {
        WriteHive(theirHive, Dir() + "/open");
        return fs::exists(theirHive);
    }));
    // Root's hive naming the open folder.
    const std::string openDllPath = Dir() + "/open.reg";
    WriteHive(openDllPath, Dir() + "/open");
    // Root's library, left writable by everyone.
    fs::create_directories(Dir() + "/loose");
    test::CopyInto(kGenuine, Dir() + "/loose");
    ASSERT_EQ(chmod((Dir() + "/loose/libvelko32.so.4").c_str(), 0666), 0);
    const std::string looseLibrary = Dir() + "/loose.reg";
    WriteHive(looseLibrary, Dir() + "/loose");

    const struct {
        std::string hive;
        std::string detail;
    } cases[] = {
        {theirHive, "The machine hive " + theirHive +
                        " (named by MYR_SYSTEM_REGISTRY) is not used: " + theirHive +
                        " belongs to user 65534, not to root"},
        {openDllPath, "The library folder " + Dir() + "/open is not searched: the folder " + Dir() +
                          "/open is writable by others (mode 0777)"},
        {looseLibrary, "The library " + Dir() + "/loose/libvelko32.so.4 is not loaded: " + Dir() +
                           "/loose/libvelko32.so.4 is writable by others (mode 0666)"},
    };
    for (bool asDaemon : Victims()) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.hive + (asDaemon ? " as daemon" : " as root"));
            const ProbeRun run = Probe(Dir(), c.hive, asDaemon);
            EXPECT_EQ(run.result, QStringLiteral("8457 0"));
            std::string expected = c.detail;
            // The daemon user may also trust its own files.
            if (const size_t at = expected.find("not to root"); asDaemon && at != std::string::npos)
                expected.replace(at, 11, "not to root or this user");
            EXPECT_EQ(run.detail.toStdString(), expected);
            EXPECT_FALSE(fs::exists(m_marker)) << "the planted library ran";
        }
    }
}

// A machine hive that does not parse or is no file is named with its line or what it is, and
// with the variable that chose it; the library is then what the system's search finds.
TEST_F(LoaderTrustTest, AnUnreadableHiveIsNamedWithItsLineAndVariable)
{
    const std::string truncated = Dir() + "/truncated.reg";
    std::ofstream(truncated) << "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\n"
                                "\"DLLPATH\"=\"" +
                                    Dir() + "/eng";
    const std::string fifo = Dir() + "/fifo.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = Dir() + "/engine";
    const std::string prefix =
        " (named by MYR_SYSTEM_REGISTRY) could not be read, so DLLPATH is unknown: ";
    const struct {
        std::string hive;
        std::string detail;
    } cases[] = {
        {truncated, "The machine hive " + truncated + prefix + truncated + ": line 4: "},
        {fifo, "The machine hive " + fifo + prefix + "cannot read " + fifo + ": it is a FIFO"},
        {folder,
         "The machine hive " + folder + prefix + "cannot read " + folder + ": it is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hive);
        const ProbeRun run = Probe(Dir(), c.hive, false);
        EXPECT_EQ(run.result, QStringLiteral("8456 0"));
        EXPECT_EQ(run.detail.toStdString().rfind(c.detail, 0), 0u) << run.detail.toStdString();
    }
}

}  // namespace
}  // namespace myr
