/*
 * Loads the engine library once per process and binds every entry point by ordinal, reads text and
 * error stacks out of it, and gives each test its own temporary directory. The registry hives,
 * runtime directory, HOME and ODBC files are all reached through environment variables that SetUp
 * sets before the test calls Init. TearDown exits the engine once for each Init still open, then
 * removes the directory. The peer helpers fork and exec velko_peer with the library path as its
 * first argument, and either wait for it to exit or read its "ready" handshake over a pipe.
 */
#include "velkoapi.h"

#include "platform/libload.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MYR_BINARY_DIR
#error MYR_BINARY_DIR must be defined
#endif

std::string LibraryPath()
{
    return std::string(MYR_BINARY_DIR) + "/engine/libvelko32.so";
}

const VelkoApi &Api()
{
    // The lambda runs once, on the first call from any test. A library that will not load, or a
    // missing ordinal, aborts the process rather than leaving a null pointer for later tests to
    // call.
    static const VelkoApi api = [] {
        VelkoApi a;
        std::string message;
        a.module = myr::LoadModule(LibraryPath(), nullptr, &message);
        if (!a.module) {
            ADD_FAILURE() << "cannot load " << LibraryPath() << ": " << message;
            std::abort();
        }
#define VELKO_TEST_BIND(ord, name, params, args)                                                   \
    a.name = reinterpret_cast<DBIResult(*) params>(myr::ProcByOrdinal(a.module, ord));             \
    if (!a.name) {                                                                                 \
        ADD_FAILURE() << "ordinal " << ord << " (" #name ") is not exported";                      \
        std::abort();                                                                              \
    }
        // Expands to one binding per entry point listed in VELKO_ENTRY_POINTS, and each binding is
        // checked for null.
        VELKO_ENTRY_POINTS(VELKO_TEST_BIND)
#undef VELKO_TEST_BIND
        return a;
    }();
    return api;
}

std::string ErrorStackText(bool withNative)
{
    // Entries are read by index from 0 up to the count, and the count's return code is not
    // checked; if the call leaves n at 0, the result is an empty string.
    uint16_t n = 0;
    Api().DbiGetErrorCount(&n);
    std::string text;
    for (uint16_t i = 0; i < n; ++i) {
        DBIResult code = 0;
        int32_t native = 0;
        char msg[512];
        Api().DbiGetErrorEntry(i, &code, &native, msg, sizeof msg);
        char hex[8];
        // The code is written as four upper-case hex digits, so 10755 gives "2A03".
        std::snprintf(hex, sizeof hex, "%04X", code);
        text += std::string(hex) + ": ";
        if (withNative)
            text += "[" + std::to_string(native) + "] ";
        text += std::string(msg) + "\n";
    }
    return text;
}

std::string LastMessage()
{
    char msg[512] = {};
    DBIResult code = 0;
    // Only entry 0 is read, and no native code is requested; msg starts zeroed, so a call that
    // writes nothing yields "".
    Api().DbiGetErrorEntry(0, &code, nullptr, msg, sizeof msg);
    return msg;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each '\n', and a trailing newline adds no empty last line, so "a\nb\n" gives
    // two lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadFile(const std::string &path)
{
    // Binary mode keeps CR bytes as they are, and a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    // Truncation replaces the whole file, so a test controls every byte, CRLF included.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

namespace {
// The driver manager stays loaded for the whole process and keeps the location of its
// configuration from the first use, so one ODBC directory serves every test of this process.
const std::string &OdbcDir()
{
    // Made once per process; mkdtemp replaces XXXXXX with a unique suffix, and a failure aborts
    // because every later ODBC write depends on this directory.
    static const std::string dir = [] {
        std::string templ = std::string(MYR_BINARY_DIR) + "/tests/engine/odbc-XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        // The driver manager unloads a driver after its last connection; keeping the SQLite
        // driver loaded keeps its allocations attributable (and suppressible) at exit.
        dlopen("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", RTLD_NOW | RTLD_NODELETE);
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);  // which that driver loads itself
        // ODBCSYSINI names the directory that holds odbcinst.ini and odbc.ini, and ODBCINI names
        // the user file; both are set before the driver manager is first used.
        setenv("ODBCSYSINI", templ.c_str(), 1);
        setenv("ODBCINI", (templ + "/user-odbc.ini").c_str(), 1);
        // It is static so that the capture-less atexit lambda can still reach the command after
        // this lambda returns.
        static std::string removeCmd = "rm -rf '" + templ + "'";
        std::atexit([] {
            if (std::system(removeCmd.c_str()) != 0)
                std::fputs("cannot remove the ODBC test directory\n", stderr);
        });
        return templ;
    }();
    return dir;
}
}  // namespace

void EngineTest::SetUp()
{
    // The parent mkdir may fail because the directory already exists, which is harmless, while a
    // mkdtemp failure stops the test.
    std::string templ = std::string(MYR_BINARY_DIR) + "/tests/engine/tmp-XXXXXX";
    mkdir((std::string(MYR_BINARY_DIR) + "/tests/engine").c_str(), 0755);
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    m_dir = templ;
    // The runtime directory is readable only by the owner (mode 0700).
    mkdir(Path("run").c_str(), 0700);
    setenv("MYR_SYSTEM_REGISTRY", Path("system.reg").c_str(), 1);
    setenv("MYR_USER_REGISTRY", Path("user.reg").c_str(), 1);
    setenv("MYR_ENGINE_RUNTIME_DIR", Path("run").c_str(), 1);
    // Creates the shared ODBC directory and its variables on first use, so WriteOdbc below has
    // somewhere to write its default files.
    OdbcDir();
    // HOME points into the test directory, so anything resolved against the home directory stays
    // inside it.
    setenv("HOME", m_dir.c_str(), 1);
    WriteOdbc("");
}

void EngineTest::TearDown()
{
    // m_inits grows only after DbiInitFn succeeds, so this loop balances exactly the inits that
    // are still open.
    while (m_inits > 0)
        Exit();
    std::string cmd = "rm -rf '" + m_dir + "'";
    if (std::system(cmd.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << m_dir;
}

void EngineTest::Init(const std::string &file)
{
    DBIEnv env{};
    std::snprintf(env.szIniFile, sizeof env.szIniFile, "%s", file.c_str());
    ASSERT_EQ(api.DbiInitFn(400, &env), DBIERR_NONE) << ErrorStackText();
    ++m_inits;
}

void EngineTest::Exit()
{
    ASSERT_EQ(api.DbiExit(), DBIERR_NONE) << ErrorStackText();
    --m_inits;
}

void EngineTest::WriteMachineHive(const std::vector<std::pair<std::string, std::string>> &values)
{
    // Regedit-style text with CRLF endings; backslashes and double quotes in values are escaped,
    // so C:\x is written as "C:\\x".
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\r\n";
    for (const auto &[name, value] : values) {
        std::string escaped;
        for (char c : value) {
            if (c == '\\' || c == '"')
                escaped += '\\';
            escaped += c;
        }
        text += "\"" + name + "\"=\"" + escaped + "\"\r\n";
    }
    // A trailing blank line ends the hive.
    WriteFile(Path("system.reg"), text + "\r\n");
}

void EngineTest::WriteOdbc(const std::string &odbcIni, const std::string &extraDrivers)
{
    // odbcinst.ini always starts with the SQLite3 entry, with extraDrivers appended after it, and
    // the user ini is reset to empty on every call.
    WriteFile(OdbcDir() + "/odbcinst.ini",
              "[SQLite3]\nDescription=SQLite3 ODBC Driver\n"
              "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
              "Setup=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n" +
                  extraDrivers);
    WriteFile(OdbcDir() + "/odbc.ini", odbcIni);
    WriteFile(OdbcDir() + "/user-odbc.ini", "");
}

void EngineTest::WriteOdbcInst(const std::string &odbcinstIni)
{
    WriteFile(OdbcDir() + "/odbcinst.ini", odbcinstIni);
}

hDBISes EngineTest::Session() const
{
    hDBISes s = nullptr;
    EXPECT_EQ(api.DbiGetCurrSession(&s), DBIERR_NONE);
    return s;
}

std::string EngineTest::Section(const std::string &path, hDBISes s) const
{
    // ReadText first asks for the length with a null buffer, then reads into a buffer one byte
    // larger than that length.
    return ReadText([&](char *b, uint32_t n, uint32_t *l) {
        return api.DbiGetCfgSection(s, path.c_str(), b, n, l);
    });
}

std::string EngineTest::AliasList(hDBISes s) const
{
    return ReadText(
        [&](char *b, uint32_t n, uint32_t *l) { return api.DbiGetAliasList(s, b, n, l); });
}

void EngineTest::SetModes(uint16_t modes, hDBISes s) const
{
    EXPECT_EQ(api.DbiSetCfgModes(s, modes), DBIERR_NONE);
}

std::string EngineTest::ActiveFile() const
{
    char name[300] = {};
    uint16_t len = 0;
    // The buffer starts zeroed, so a failed call returns "".
    EXPECT_EQ(api.DbiGetProp(Session(), sesCFGNAME, name, sizeof name, &len), DBIERR_NONE)
        << ErrorStackText();
    return name;
}

namespace {
std::string PeerPath()
{
    return std::string(MYR_BINARY_DIR) + "/tests/engine/velko_peer";
}

std::vector<char *> Argv(const std::vector<std::string> &args, std::vector<std::string> &storage)
{
    // Builds argv as peer path, library path, then args, which matches velko_peer's LIBRARY
    // CFGFILE COMMAND order; the pointers point into storage, so the caller must keep storage
    // alive until exec.
    storage = args;
    storage.insert(storage.begin(), LibraryPath());
    storage.insert(storage.begin(), PeerPath());
    std::vector<char *> argv;
    for (auto &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}
}  // namespace

int RunPeer(const std::vector<std::string> &args)
{
    std::vector<std::string> storage;
    auto argv = Argv(args, storage);
    const pid_t pid = fork();
    // In the child, a failed exec ends with _exit(127), which skips the parent's atexit handlers
    // and test state.
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    return WaitPeer(pid);
}

int StartPeer(const std::vector<std::string> &args, int *stdinFd)
{
    std::vector<std::string> storage;
    auto argv = Argv(args, storage);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child takes stdin from the in pipe and sends stdout to the out pipe, then closes all
        // four originals, so the peer sees end of input once the parent closes in[1].
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    char buf[6] = {};
    size_t got = 0;
    // Reads up to exactly five bytes across short reads and stops early on end of file or error;
    // buf's sixth byte stays zero, so the comparison below always sees a terminated string.
    while (got < 5) {
        const ssize_t n = read(out[0], buf + got, 5 - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(out[0]);
    *stdinFd = in[1];
    // A negative pid reports a failed handshake while still letting the caller wait for the child.
    return std::string(buf) == "ready" ? pid : -pid;
}

int WaitPeer(int pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A death by signal is reported shell-style, so the peer's SIGKILL (9) gives 137, while its
    // own failures exit with 10 plus the result's low byte.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
