#include "tests/support/dbservers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace myr::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t kServerUid = 65534;  // nobody
constexpr gid_t kServerGid = 65534;  // nogroup
constexpr const char *kPgBin = "/usr/lib/postgresql/15/bin/";
constexpr const char *kMariaInstall = "/usr/bin/mariadb-install-db";
constexpr const char *kMariaServer = "/usr/sbin/mariadbd";
constexpr const char *kPsql = "/usr/lib/postgresql/15/bin/psql";
constexpr const char *kMariaClient = "/usr/bin/mariadb";
constexpr const char *kOdbcDir = "/usr/lib/x86_64-linux-gnu/odbc/";
constexpr auto kStartLimit = std::chrono::seconds(90);
// What each process's database is made from.
constexpr const char *kSeed = "myrseed";
// Names the test program whose cases share the servers (set by ctest, tests/CMakeLists.txt).
constexpr const char *kSharedVariable = "MYR_DBSERVERS";

// The process that started this one, taken at its start: the run (ctest) whose end stops the
// servers this process starts for the test program. Taken later, it would be init for a case
// left running by a run that was killed.
const pid_t kRunPid = getppid();

int KindIndex(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? 0 : 1;
}

const char *KindFolder(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? "pg" : "maria";
}

// Postgres: SIGINT is the fast shutdown (clients are disconnected); MariaDB: SIGTERM.
int StopSignal(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? SIGINT : SIGTERM;
}

bool AsRoot()
{
    return geteuid() == 0;
}

// Writes a file the server's account owns and alone may read.
bool WriteOwned(const std::string &path, const std::string &text)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out)
            return false;
    }
    return chmod(path.c_str(), 0600) == 0 &&
           (!AsRoot() || chown(path.c_str(), kServerUid, kServerGid) == 0);
}

bool MakeOwnedDir(const std::string &path)
{
    return mkdir(path.c_str(), 0700) == 0 &&
           (!AsRoot() || chown(path.c_str(), kServerUid, kServerGid) == 0);
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Kills the process group of a set-up step whose test program ended.
void KillOwnGroup(int)
{
    kill(0, SIGKILL);
}

// The environment of this process with the assignments of extra added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string> &extra)
{
    std::vector<std::string> env(extra);
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

// Null-terminated pointers to the strings, for exec.
std::vector<char *> Pointers(const std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (const std::string &s : strings)
        pointers.push_back(const_cast<char *>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv[0] as the server's account in folder dir, output to log, input from stdinFile
// (/dev/null when empty), with the environment assignments of env added. The child gets
// deathSignal when the calling thread ends; with deathSignal 0 the program runs in a process
// group of its own, all of which is killed then (a set-up script leaves children of its own).
pid_t Spawn(const std::vector<std::string> &argv, const std::string &dir, const std::string &log,
            const std::string &stdinFile, int deathSignal, const std::vector<std::string> &env = {})
{
    const std::vector<char *> args = Pointers(argv);
    const std::vector<std::string> environment = EnvironmentWith(env);
    const std::vector<char *> envp = Pointers(environment);
    const int in = open(stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || (AsRoot() && fchown(out, kServerUid, kServerGid) != 0)) {
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        return -1;
    }
    const pid_t parent = getpid();
    const bool root = AsRoot();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(126);
        close_range(3, ~0U, 0);
        if (root &&
            (setgroups(0, nullptr) != 0 || setresgid(kServerGid, kServerGid, kServerGid) != 0 ||
             setresuid(kServerUid, kServerUid, kServerUid) != 0))
            _exit(126);
        if (deathSignal == 0) {
            struct sigaction action {};
            action.sa_handler = KillOwnGroup;
            if (setpgid(0, 0) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
                _exit(126);
        }
        // After the change of user, which clears it.
        if (prctl(PR_SET_PDEATHSIG, deathSignal ? deathSignal : SIGTERM) != 0 ||
            getppid() != parent)
            _exit(126);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (deathSignal == 0) {
            // This process stays to kill the group; the program runs in a child.
            const pid_t step = fork();
            if (step == 0) {
                execve(args[0], args.data(), envp.data());
                _exit(127);
            }
            int status = 0;
            while (step > 0 && waitpid(step, &status, 0) < 0 && errno == EINTR) {
            }
            _exit(step > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 126);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in);
    close(out);
    return pid;
}

// Starts argv[0] as the server's account in folder dir, output to log, under a supervisor in a
// session of its own, so that it outlives the calling process; returns the server's pid. The
// supervisor reaps the server and stops it (stopSignal, then SIGKILL after a minute) when the
// process watch ends: the run whose cases use the server.
pid_t SpawnSupervised(const std::vector<std::string> &argv, const std::string &dir,
                      const std::string &log, pid_t watch, int stopSignal)
{
    const std::vector<char *> args = Pointers(argv);
    int report[2] = {-1, -1};
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || (AsRoot() && fchown(out, kServerUid, kServerGid) != 0) ||
        pipe2(report, O_CLOEXEC) != 0) {
        for (int fd : {in, out, report[0], report[1]})
            if (fd >= 0)
                close(fd);
        return -1;
    }
    const bool root = AsRoot();
    const pid_t supervisor = fork();
    if (supervisor == 0) {
        // Only async-signal-safe calls from here on.
        if (setsid() < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
            dup2(report[1], 3) < 0 || prctl(PR_SET_NAME, "myr-dbserver-sv") != 0)
            _exit(126);
        close_range(4, ~0U, 0);
        const pid_t server = fork();
        if (server == 0) {
            close(3);
            if (root &&
                (setgroups(0, nullptr) != 0 || setresgid(kServerGid, kServerGid, kServerGid) != 0 ||
                 setresuid(kServerUid, kServerUid, kServerUid) != 0))
                _exit(126);
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            execv(args[0], args.data());
            _exit(127);
        }
        const bool told = write(3, &server, sizeof server) == sizeof server;
        close(3);
        if (server < 0 || !told)
            _exit(126);
        bool stopping = false;
        timespec deadline{};
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(server, &status, WNOHANG);
            if (r == server || (r < 0 && errno != EINTR))
                _exit(0);
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (!stopping && watch > 0 && kill(watch, 0) != 0 && errno == ESRCH) {
                kill(server, stopSignal);
                stopping = true;
                deadline = now;
                deadline.tv_sec += 60;
            } else if (stopping && now.tv_sec > deadline.tv_sec) {
                kill(server, SIGKILL);
            }
            const timespec tick{0, 200 * 1000 * 1000};
            nanosleep(&tick, nullptr);
        }
    }
    close(in);
    close(out);
    close(report[1]);
    pid_t server = -1;
    ssize_t got = -1;
    do {
        got = read(report[0], &server, sizeof server);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return supervisor > 0 && got == sizeof server ? server : -1;
}

// Waits for a child to end, at most limit; true when it exited with 0.
bool WaitFor(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR)
            return false;
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(20000);
    }
}

bool Run(const std::vector<std::string> &argv, const std::string &dir, const std::string &log,
         const std::string &stdinFile = {}, const std::vector<std::string> &env = {})
{
    const pid_t pid = Spawn(argv, dir, log, stdinFile, 0, env);
    return pid > 0 && WaitFor(pid, kStartLimit);
}

bool Connects(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string TempParent()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A folder for the servers of this process, which their account may pass through. Folders that
// test programs killed before they could remove theirs are removed (their names hold the pid).
std::string MakeBaseDir()
{
    const std::string parent = TempParent();
    const std::string prefix = "myr-dbservers-";
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), error);
    }
    std::string templ = parent + "/" + prefix + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(templ.data()) || chmod(templ.c_str(), 0711) != 0)
        return {};
    return templ;
}

// The instance folder of the test program named key: one name per key (FNV-1a).
std::string SharedBaseOf(const std::string &key)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : key)
        hash = (hash ^ c) * 1099511628211ULL;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return TempParent() + "/myr-dbshared-" + hex;
}

// An empty string when path is a folder of this user that nobody else may change.
std::string CheckPrivate(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
        return path + " is not a folder of this user that only it may change";
    return {};
}

// Takes the instance's lock, waiting for the process that holds it; -1 on failure.
int LockInstance(const std::string &base)
{
    const int fd = open((base + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    int r = 0;
    do {
        r = flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string StateFile(const std::string &base, TDbKind kind)
{
    return base + "/" + KindFolder(kind) + ".state";
}

// What an instance's state file says of its server: its pid and listening port number.
struct TState {
    pid_t Pid = -1;
    int Port = 0;
};

TState ReadState(const std::string &file)
{
    TState state;
    std::istringstream in(ReadAll(file));
    in >> state.Pid >> state.Port;
    return in ? state : TState{};
}

bool WriteState(const std::string &file, const TState &state)
{
    const std::string temp = file + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << state.Pid << ' ' << state.Port << '\n';
        if (!out)
            return false;
    }
    return rename(temp.c_str(), file.c_str()) == 0;
}

// Whether pid runs a program started with an argument naming something in dir.
bool RunsIn(pid_t pid, const std::string &dir)
{
    if (pid <= 0)
        return false;
    const std::string cmdline = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
    return cmdline.find(dir + "/") != std::string::npos;
}

// Stops the server an instance's state file names, if it still runs there; what is left when
// it does not stop.
std::string StopRecorded(const std::string &base, TDbKind kind)
{
    const std::string file = StateFile(base, kind);
    const TState state = ReadState(file);
    const std::string dir = base + "/" + KindFolder(kind);
    std::string problem;
    if (RunsIn(state.Pid, dir)) {
        kill(state.Pid, StopSignal(kind));
        for (const auto &[signal, limit] : {std::pair{0, std::chrono::seconds(60)},
                                            std::pair{SIGKILL, std::chrono::seconds(30)}}) {
            if (signal)
                kill(state.Pid, signal);
            const auto end = Clock::now() + limit;
            while (RunsIn(state.Pid, dir) && Clock::now() < end)
                usleep(20000);
            if (!RunsIn(state.Pid, dir))
                break;
        }
        if (RunsIn(state.Pid, dir))
            problem = std::string(DbTitle(kind)) + " (pid " + std::to_string(state.Pid) + ") in " +
                      dir + " does not stop";
    }
    unlink(file.c_str());
    return problem;
}

std::string ProblemOf(TDbKind kind, const std::string &what, const TDbServer *server)
{
    return std::string(DbTitle(kind)) + " did not start: " + what +
           (server ? "\n" + server->LogTail() : std::string());
}

}  // namespace

// The servers of this process: its own (when it runs alone) or its handles on the test
// program's. Destroyed when the process exits, stopping its own and removing its folder.
struct TSharedServers {
    std::mutex Lock;
    pid_t Owner = getpid();
    std::string Base;  // the folder of this process's own servers, removed at exit
    std::unique_ptr<TDbServer> Servers[2];
    std::string Problems[2];
    bool Tried[2] = {false, false};
    int OwnCount = 0;

    ~TSharedServers()
    {
        // A forked child leaving through exit() stops nothing of its parent's.
        if (getpid() != Owner)
            return;
        for (auto &server : Servers)
            server.reset();
        if (!Base.empty()) {
            std::error_code ignored;
            fs::remove_all(Base, ignored);
        }
    }

    // The folder for this process's own servers, made on first use; empty when it cannot be.
    const std::string &OwnBase()
    {
        if (Base.empty())
            Base = MakeBaseDir();
        return Base;
    }

    // A server of this process alone, in a new folder under OwnBase, initialised and started.
    std::unique_ptr<TDbServer> StartOwn(TDbKind kind, std::string *problem)
    {
        if (OwnBase().empty()) {
            *problem = "cannot create a temporary folder for the database servers";
            return nullptr;
        }
        const std::string dir =
            Base + "/" + KindFolder(kind) + (OwnCount++ ? std::to_string(OwnCount) : "");
        if (!MakeOwnedDir(dir)) {
            *problem = "cannot create " + dir;
            return nullptr;
        }
        std::unique_ptr<TDbServer> server(new TDbServer(kind, dir));
        std::string error;
        if (!server->Initialise(&error) || !server->Start(&error) ||
            !server->MakeDatabase(&error)) {
            *problem = ProblemOf(kind, error, server.get());
            return nullptr;
        }
        return server;
    }

    // The handle on the test program's server of this kind in the instance folder of key:
    // the running one, or one started now (and again when it died).
    std::unique_ptr<TDbServer> OpenShared(TDbKind kind, const std::string &key,
                                          std::string *problem)
    {
        const std::string base = SharedBaseOf(key);
        if (mkdir(base.c_str(), 0711) != 0 && errno != EEXIST) {
            *problem = "cannot create " + base + ": " + std::strerror(errno);
            return nullptr;
        }
        if (std::string wrong = CheckPrivate(base); !wrong.empty()) {
            *problem = wrong;
            return nullptr;
        }
        const int lock = LockInstance(base);
        if (lock < 0) {
            *problem = "cannot lock " + base + "/lock: " + std::strerror(errno);
            return nullptr;
        }
        std::unique_ptr<TDbServer> server(new TDbServer(kind, base + "/" + KindFolder(kind)));
        server->m_shared = true;
        const TState state = ReadState(StateFile(base, kind));
        std::string error;
        bool ok = true;
        if (RunsIn(state.Pid, server->m_dir) && Connects(state.Port)) {
            server->m_port = state.Port;
        } else {
            // None yet, or one that died or no longer answers: a new one in a clean folder.
            error = StopRecorded(base, kind);
            std::error_code ignored;
            fs::remove_all(server->m_dir, ignored);
            if (!error.empty()) {
                ok = false;
            } else if (!MakeOwnedDir(server->m_dir)) {
                error = "cannot create " + server->m_dir;
                ok = false;
            } else {
                ok = server->Initialise(&error) &&
                     server->StartDetached(StateFile(base, kind), &error);
            }
        }
        close(lock);
        if (!ok || !server->MakeDatabase(&error)) {
            *problem = ProblemOf(kind, error, server.get());
            return nullptr;
        }
        return server;
    }
};

namespace {

TSharedServers &Shared()
{
    static TSharedServers shared;
    return shared;
}

}  // namespace

const char *DbTitle(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? "PostgreSQL 15" : "MariaDB 10.11";
}

const char *DbDriverName(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? "PostgreSQL Unicode" : "MariaDB Unicode";
}

const char *DbDriverLibrary(TDbKind kind)
{
    static const std::string pg = std::string(kOdbcDir) + "psqlodbcw.so";
    static const std::string maria = std::string(kOdbcDir) + "libmaodbc.so";
    return (kind == TDbKind::PostgreSql ? pg : maria).c_str();
}

std::string OdbcInstSection(TDbKind kind)
{
    // DontDLClose keeps the driver loaded after its last connection, so that the leak checker
    // still names it as the owner of what it keeps for the process.
    return std::string("[") + DbDriverName(kind) + "]\nDescription=" + DbTitle(kind) +
           " ODBC driver\nDriver=" + DbDriverLibrary(kind) + "\nUsageCount=1\nDontDLClose=1\n\n";
}

std::string DbServerMissing(TDbKind kind)
{
    const std::vector<std::string> needed =
        kind == TDbKind::PostgreSql ? std::vector<std::string>{std::string(kPgBin) + "initdb",
                                                               std::string(kPgBin) + "postgres",
                                                               kPsql, DbDriverLibrary(kind)}
                                    : std::vector<std::string>{kMariaInstall, kMariaServer,
                                                               kMariaClient, DbDriverLibrary(kind)};
    std::string missing;
    for (const std::string &file : needed)
        if (access(file.c_str(), R_OK) != 0)
            missing += (missing.empty() ? "" : ", ") + file;
    return missing;
}

int UnusedLocalPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

TDsnKeys DsnKeys(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? TDsnKeys{"Servername", "Port", "Database", "Username"}
                                       : TDsnKeys{"Server", "Port", "Database", "User"};
}

const char *DsnOtherKeys(TDbKind kind)
{
    return kind == TDbKind::PostgreSql ? "SSLmode=disable" : "";
}

std::string DataSourceSection(TDbKind kind, const std::string &name, int port,
                              const std::string &database)
{
    const TDsnKeys keys = DsnKeys(kind);
    std::string text = "[" + name + "]\nDriver=" + DbDriverName(kind) +
                       "\nDescription=" + DbTitle(kind) + " test server\n" + keys.Host + "=" +
                       TDbServer::kHost + "\n" + keys.Port + "=" + std::to_string(port) + "\n" +
                       keys.Database + "=" + (database.empty() ? kSeed : database) + "\n" +
                       keys.User + "=" + TDbServer::kUser + "\n";
    if (*DsnOtherKeys(kind))
        text += std::string(DsnOtherKeys(kind)) + "\n";
    return text + "\n";
}

TDbServer *TDbServer::Shared(TDbKind kind)
{
    TSharedServers &shared = myr::test::Shared();
    const std::lock_guard lock(shared.Lock);
    const int i = KindIndex(kind);
    if (shared.Tried[i])
        return shared.Servers[i].get();
    shared.Tried[i] = true;
    std::string &problem = shared.Problems[i];
    if (const std::string missing = DbServerMissing(kind); !missing.empty()) {
        problem = std::string(DbTitle(kind)) + " is not installed here (missing " + missing +
                  "); scripts/setup.sh installs it";
        return nullptr;
    }
    const char *key = std::getenv(kSharedVariable);
    shared.Servers[i] =
        key && *key ? shared.OpenShared(kind, key, &problem) : shared.StartOwn(kind, &problem);
    return shared.Servers[i].get();
}

std::string TDbServer::Problem(TDbKind kind)
{
    TSharedServers &shared = myr::test::Shared();
    const std::lock_guard lock(shared.Lock);
    return shared.Problems[KindIndex(kind)];
}

std::unique_ptr<TDbServer> TDbServer::Own(TDbKind kind, std::string *problem)
{
    if (const std::string missing = DbServerMissing(kind); !missing.empty()) {
        *problem = std::string(DbTitle(kind)) + " is not installed here (missing " + missing +
                   "); scripts/setup.sh installs it";
        return nullptr;
    }
    TSharedServers &shared = myr::test::Shared();
    const std::lock_guard lock(shared.Lock);
    return shared.StartOwn(kind, problem);
}

TDbServer::TDbServer(TDbKind kind, std::string dir) : m_kind(kind), m_dir(std::move(dir))
{
}

TDbServer::~TDbServer()
{
    if (m_shared) {
        DropDatabase();
        return;
    }
    Stop();
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
}

std::string TDbServer::DataSourceSection(const std::string &name, const std::string &database) const
{
    return myr::test::DataSourceSection(m_kind, name, m_port,
                                        database.empty() ? m_database : database);
}

bool TDbServer::Initialise(std::string *error)
{
    const std::string log = m_dir + "/setup.log";
    if (m_kind == TDbKind::PostgreSql) {
        const std::string pw = m_dir + "/pw";
        const std::string createDb = m_dir + "/createdb.sql";
        const std::string createTable = m_dir + "/table.sql";
        // The single-user backend runs one statement per line.
        if (!WriteOwned(pw, std::string(kPassword) + "\n") ||
            !WriteOwned(createDb, std::string("CREATE DATABASE ") + kSeed + ";\n") ||
            !WriteOwned(createTable,
                        "CREATE TABLE items (id integer PRIMARY KEY, name varchar(40));\n"
                        "INSERT INTO items VALUES (1, 'one'), (2, 'two'), (3, 'three');\n")) {
            *error = "cannot write its set-up files in " + m_dir;
            return false;
        }
        const std::string data = m_dir + "/data";
        const std::string postgres = std::string(kPgBin) + "postgres";
        if (!Run({std::string(kPgBin) + "initdb", "-D", data, "-U", kUser, "--pwfile=" + pw, "-A",
                  "scram-sha-256", "--no-sync", "--locale=C", "-E", "UTF8"},
                 m_dir, log) ||
            !Run({postgres, "--single", "-D", data, "-F", "postgres"}, m_dir, log, createDb) ||
            !Run({postgres, "--single", "-D", data, "-F", kSeed}, m_dir, log, createTable)) {
            *error = "its database was not created";
            return false;
        }
        return true;
    }
    // MariaDB runs this file at every start: the user.
    const std::string init = std::string("CREATE USER IF NOT EXISTS '") + kUser +
                             "'@'%' IDENTIFIED BY '" + kPassword + "';\n" +
                             "GRANT ALL PRIVILEGES ON *.* TO '" + kUser + "'@'%';\n";
    if (!WriteOwned(m_dir + "/init.sql", init) || !MakeOwnedDir(m_dir + "/tmp")) {
        *error = "cannot write its set-up files in " + m_dir;
        return false;
    }
    if (!Run({kMariaInstall, "--no-defaults", "--datadir=" + m_dir + "/data", "--skip-test-db",
              "--skip-name-resolve", "--innodb-flush-log-at-trx-commit=0",
              "--tmpdir=" + m_dir + "/tmp"},
             m_dir, log)) {
        *error = "mariadb-install-db failed";
        return false;
    }
    return true;
}

std::vector<std::string> TDbServer::ServerArgs(int port) const
{
    if (m_kind == TDbKind::PostgreSql)
        return {std::string(kPgBin) + "postgres",
                "-D",
                m_dir + "/data",
                "-k",
                m_dir,
                "-h",
                kHost,
                "-p",
                std::to_string(port),
                "-F",
                "-c",
                "max_connections=40",
                "-c",
                "shared_buffers=16MB",
                "-c",
                "logging_collector=off"};
    return {kMariaServer,
            "--no-defaults",
            "--datadir=" + m_dir + "/data",
            "--socket=" + m_dir + "/mysqld.sock",
            "--port=" + std::to_string(port),
            "--bind-address=" + std::string(kHost),
            "--skip-name-resolve",
            "--init-file=" + m_dir + "/init.sql",
            "--pid-file=" + m_dir + "/mysqld.pid",
            "--tmpdir=" + m_dir + "/tmp",
            "--innodb-buffer-pool-size=16M",
            "--innodb-flush-log-at-trx-commit=0",
            "--skip-log-bin",
            "--max-connections=40"};
}

// Waits until the server pid accepts connections on port. child: pid is this process's child
// (else its supervisor's, which reaps it: gone when it ended). exited is set when it ended.
bool TDbServer::WaitReady(pid_t pid, int port, bool child, bool *exited, std::string *error)
{
    *exited = false;
    const auto end = Clock::now() + kStartLimit;
    while (Clock::now() < end) {
        int status = 0;
        if (child ? waitpid(pid, &status, WNOHANG) == pid : kill(pid, 0) != 0 && errno == ESRCH) {
            *exited = true;
            *error = "the server exited while starting";
            return false;
        }
        bool ready = false;
        if (m_kind == TDbKind::PostgreSql) {
            // Line 8 of postmaster.pid is "ready" once it accepts connections.
            std::istringstream lines(ReadAll(m_dir + "/data/postmaster.pid"));
            std::string line;
            for (int n = 0; n < 8 && std::getline(lines, line); ++n) {
            }
            ready = line.rfind("ready", 0) == 0;
        } else {
            ready = Connects(port);
        }
        if (ready)
            return true;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    if (child)
        waitpid(pid, nullptr, 0);
    *error = "not ready within " + std::to_string(kStartLimit.count()) + " s";
    return false;
}

bool TDbServer::Start(std::string *error)
{
    if (m_shared) {
        *error = "only a server of Own may be started again";
        return false;
    }
    if (m_pid > 0)
        return true;
    // A port free a moment ago may be taken before the server binds it: then another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = m_port ? m_port : UnusedLocalPort();
        // Postgres shuts down at once on SIGQUIT, taking its children with it.
        const pid_t pid = Spawn(ServerArgs(port), m_dir, m_dir + "/server.log", {},
                                m_kind == TDbKind::PostgreSql ? SIGQUIT : SIGKILL);
        if (pid <= 0) {
            *error = "cannot start " + ServerArgs(port)[0];
            return false;
        }
        bool exited = false;
        if (WaitReady(pid, port, true, &exited, error)) {
            m_pid = pid;
            m_port = port;
            return true;
        }
        if (!exited || m_port)
            return false;  // too slow, or its port is given
    }
    return false;
}

bool TDbServer::StartDetached(const std::string &stateFile, std::string *error)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = UnusedLocalPort();
        // Kept before it is ready, so that a case killed meanwhile leaves it to be stopped.
        const pid_t pid = SpawnSupervised(ServerArgs(port), m_dir, m_dir + "/server.log", getppid(),
                                          StopSignal(m_kind));
        if (pid <= 0 || !WriteState(stateFile, {pid, port})) {
            *error = "cannot start " + ServerArgs(port)[0];
            return false;
        }
        bool exited = false;
        if (WaitReady(pid, port, false, &exited, error)) {
            m_port = port;
            return true;
        }
        if (!exited)
            return false;
    }
    return false;
}

void TDbServer::Stop()
{
    if (m_shared) {
        ADD_FAILURE() << "only a server of Own may be stopped: the test program shares this one";
        return;
    }
    if (m_pid <= 0)
        return;
    kill(m_pid, StopSignal(m_kind));
    if (!WaitFor(m_pid, std::chrono::seconds(30)))
        waitpid(m_pid, nullptr, WNOHANG);
    m_pid = -1;
}

// Runs sql on the server as kUser with its command-line client; true when it succeeded within
// limitSeconds.
bool TDbServer::Client(const std::string &sql, int limitSeconds)
{
    const std::string port = std::to_string(m_port);
    const bool pg = m_kind == TDbKind::PostgreSql;
    const std::vector<std::string> argv =
        pg ? std::vector<std::string>{kPsql, "-X",  "-q",       "-v", "ON_ERROR_STOP=1",
                                      "-h",  kHost, "-p",       port, "-U",
                                      kUser, "-d",  "postgres", "-c", sql}
           : std::vector<std::string>{kMariaClient,
                                      "--no-defaults",
                                      "--protocol=TCP",
                                      "-h",
                                      kHost,
                                      "-P",
                                      port,
                                      "-u",
                                      kUser,
                                      "-e",
                                      sql};
    const pid_t pid = Spawn(argv, m_dir, m_dir + "/client.log", {}, 0,
                            {std::string(pg ? "PGPASSWORD=" : "MYSQL_PWD=") + kPassword});
    return pid > 0 && WaitFor(pid, std::chrono::seconds(limitSeconds));
}

bool TDbServer::MakeDatabase(std::string *error)
{
    // Of this process, unique on the server: the pid and a random part (pids are used again).
    char name[40];
    std::snprintf(name, sizeof name, "myr_%d_%08x", int(getpid()),
                  static_cast<unsigned>(std::random_device{}()));
    const std::string db = name;
    const bool made =
        m_kind == TDbKind::PostgreSql
            ? Client("CREATE DATABASE " + db + " TEMPLATE " + kSeed, int(kStartLimit.count()))
            : Client("CREATE DATABASE " + db + "; CREATE TABLE " + db +
                         ".items (id INT PRIMARY KEY, name VARCHAR(40)); INSERT INTO " + db +
                         ".items VALUES (1, 'one'), (2, 'two'), (3, 'three');",
                     int(kStartLimit.count()));
    if (!made) {
        *error = "its database " + db + " was not created";
        return false;
    }
    m_database = db;
    return true;
}

void TDbServer::DropDatabase()
{
    // A database of PostgreSQL takes some megabytes, one of MariaDB a few kilobytes: only the
    // first are removed, closing what this process left open of it.
    if (m_kind == TDbKind::PostgreSql && !m_database.empty() && m_port)
        Client("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)", 30);
}

std::string TDbServer::LogTail() const
{
    std::string text;
    for (const char *name : {"/setup.log", "/server.log", "/client.log"})
        text += ReadAll(m_dir + name);
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

std::string CleanSharedInstance(const std::string &key)
{
    const std::string base = SharedBaseOf(key);
    struct stat st {};
    if (lstat(base.c_str(), &st) != 0)
        return errno == ENOENT ? std::string()
                               : "cannot read " + base + ": " + std::strerror(errno);
    if (std::string wrong = CheckPrivate(base); !wrong.empty())
        return wrong;
    const int lock = LockInstance(base);
    if (lock < 0)
        return "cannot lock " + base + "/lock: " + std::strerror(errno);
    std::string problems;
    for (TDbKind kind : kDbKinds)
        if (std::string problem = StopRecorded(base, kind); !problem.empty())
            problems += problem + "\n";
    std::error_code error;
    if (problems.empty())
        fs::remove_all(base, error);
    close(lock);
    if (error)
        problems += "cannot remove " + base + ": " + error.message() + "\n";
    return problems;
}

TStalledListener::TStalledListener()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(m_listen, 64) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
        pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") +
                                 std::strerror(errno));
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] {
        for (;;) {
            std::array<pollfd, 2> fds{{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}}};
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
            if (fds[0].revents & POLLIN) {
                const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    const std::lock_guard lock(m_lock);
                    m_connections.push_back(fd);
                    ++m_accepted;
                }
            }
        }
    });
}

void TStalledListener::DropConnections()
{
    const std::lock_guard lock(m_lock);
    for (int fd : m_connections)
        close(fd);
    m_connections.clear();
}

TStalledListener::~TStalledListener()
{
    const char byte = 0;
    if (write(m_wake[1], &byte, 1) != 1)
        std::abort();
    m_thread.join();
    for (int fd : m_connections)
        close(fd);
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
}

}  // namespace myr::test
