#include "tests/support/dbservers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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
constexpr const char *kOdbcDir = "/usr/lib/x86_64-linux-gnu/odbc/";
constexpr auto kStartLimit = std::chrono::seconds(90);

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

// Starts argv[0] as the server's account in folder dir, output to log, input from stdinFile
// (/dev/null when empty). The child gets deathSignal when the calling thread ends; with
// deathSignal 0 the program runs in a process group of its own, all of which is killed then
// (a set-up script leaves children of its own).
pid_t Spawn(const std::vector<std::string> &argv, const std::string &dir, const std::string &log,
            const std::string &stdinFile, int deathSignal)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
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
                execv(args[0], args.data());
                _exit(127);
            }
            int status = 0;
            while (step > 0 && waitpid(step, &status, 0) < 0 && errno == EINTR) {
            }
            _exit(step > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    close(in);
    close(out);
    return pid;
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
         const std::string &stdinFile = {})
{
    const pid_t pid = Spawn(argv, dir, log, stdinFile, 0);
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

// A folder for the servers of this program, which their account may pass through. Folders that
// test programs killed before they could remove theirs are removed (their names hold the pid).
std::string MakeBaseDir()
{
    const char *tmp = std::getenv("TMPDIR");
    const std::string parent = tmp && *tmp ? tmp : "/tmp";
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

struct TShared {
    std::mutex Lock;
    pid_t Owner = getpid();
    std::string Base;  // the folder all servers live in, removed at exit
    std::unique_ptr<TDbServer> Servers[2];
    std::string Problems[2];
    bool Tried[2] = {false, false};
    ~TShared()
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
};

TShared &Shared()
{
    static TShared shared;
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
        kind == TDbKind::PostgreSql
            ? std::vector<std::string>{std::string(kPgBin) + "initdb",
                                       std::string(kPgBin) + "postgres", DbDriverLibrary(kind)}
            : std::vector<std::string>{kMariaInstall, kMariaServer, DbDriverLibrary(kind)};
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

std::string DataSourceSection(TDbKind kind, const std::string &name, int port,
                              const std::string &database)
{
    const std::string db = database.empty() ? TDbServer::kDatabase : database;
    std::string text = "[" + name + "]\nDriver=" + DbDriverName(kind) +
                       "\nDescription=" + DbTitle(kind) + " test server\n";
    if (kind == TDbKind::PostgreSql)
        text += std::string("Servername=") + TDbServer::kHost + "\nPort=" + std::to_string(port) +
                "\nDatabase=" + db + "\nUsername=" + TDbServer::kUser + "\nSSLmode=disable\n";
    else
        text += std::string("Server=") + TDbServer::kHost + "\nPort=" + std::to_string(port) +
                "\nDatabase=" + db + "\nUser=" + TDbServer::kUser + "\n";
    return text + "\n";
}

TDbServer *TDbServer::Shared(TDbKind kind)
{
    TShared &shared = myr::test::Shared();
    const std::lock_guard lock(shared.Lock);
    const int i = kind == TDbKind::PostgreSql ? 0 : 1;
    if (shared.Tried[i])
        return shared.Servers[i].get();
    shared.Tried[i] = true;
    std::string &problem = shared.Problems[i];
    if (const std::string missing = DbServerMissing(kind); !missing.empty()) {
        problem = std::string(DbTitle(kind)) + " is not installed here (missing " + missing +
                  "); scripts/setup.sh installs it";
        return nullptr;
    }
    if (shared.Base.empty())
        shared.Base = MakeBaseDir();
    if (shared.Base.empty()) {
        problem = "cannot create a temporary folder for the database servers";
        return nullptr;
    }
    const std::string dir = shared.Base + (kind == TDbKind::PostgreSql ? "/pg" : "/maria");
    if (!MakeOwnedDir(dir)) {
        problem = "cannot create " + dir;
        return nullptr;
    }
    std::unique_ptr<TDbServer> server(new TDbServer(kind, dir));
    std::string error;
    if (!server->Initialise(&error) || !server->Start(&error)) {
        problem =
            std::string(DbTitle(kind)) + " did not start: " + error + "\n" + server->LogTail();
        return nullptr;
    }
    shared.Servers[i] = std::move(server);
    return shared.Servers[i].get();
}

std::string TDbServer::Problem(TDbKind kind)
{
    TShared &shared = myr::test::Shared();
    const std::lock_guard lock(shared.Lock);
    return shared.Problems[kind == TDbKind::PostgreSql ? 0 : 1];
}

TDbServer::TDbServer(TDbKind kind, std::string dir) : m_kind(kind), m_dir(std::move(dir))
{
}

TDbServer::~TDbServer()
{
    Stop();
}

std::string TDbServer::DataSourceSection(const std::string &name, const std::string &database) const
{
    return myr::test::DataSourceSection(m_kind, name, m_port, database);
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
            !WriteOwned(createDb, std::string("CREATE DATABASE ") + kDatabase + ";\n") ||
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
            !Run({postgres, "--single", "-D", data, "-F", kDatabase}, m_dir, log, createTable)) {
            *error = "its database was not created";
            return false;
        }
        return true;
    }
    // MariaDB runs this file at every start: the user and the database.
    const std::string init =
        std::string("CREATE DATABASE IF NOT EXISTS ") + kDatabase + ";\n" +
        "CREATE USER IF NOT EXISTS '" + kUser + "'@'%' IDENTIFIED BY '" + kPassword + "';\n" +
        "GRANT ALL PRIVILEGES ON *.* TO '" + kUser + "'@'%';\n" + "CREATE TABLE IF NOT EXISTS " +
        kDatabase + ".items (id INT PRIMARY KEY, name VARCHAR(40));\n" + "INSERT IGNORE INTO " +
        kDatabase + ".items VALUES (1, 'one'), (2, 'two'), (3, 'three');\n";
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

bool TDbServer::Start(std::string *error)
{
    if (m_pid > 0)
        return true;
    const std::string log = m_dir + "/server.log";
    // A port free a moment ago may be taken before the server binds it: then another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = m_port ? m_port : UnusedLocalPort();
        std::vector<std::string> argv;
        if (m_kind == TDbKind::PostgreSql)
            argv = {std::string(kPgBin) + "postgres",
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
        else
            argv = {kMariaServer,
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
        // Postgres shuts down at once on SIGQUIT, taking its children with it.
        const pid_t pid =
            Spawn(argv, m_dir, log, {}, m_kind == TDbKind::PostgreSql ? SIGQUIT : SIGKILL);
        if (pid <= 0) {
            *error = "cannot start " + argv[0];
            return false;
        }
        const auto end = Clock::now() + kStartLimit;
        bool exited = false;
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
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
            if (ready) {
                m_pid = pid;
                m_port = port;
                return true;
            }
            usleep(50000);
        }
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            *error = "not ready within " + std::to_string(kStartLimit.count()) + " s";
            return false;
        }
        *error = "the server exited while starting";
        if (m_port)
            return false;  // its port is given
    }
    return false;
}

void TDbServer::Stop()
{
    if (m_pid <= 0)
        return;
    // Postgres: SIGINT is the fast shutdown (clients are disconnected); MariaDB: SIGTERM.
    kill(m_pid, m_kind == TDbKind::PostgreSql ? SIGINT : SIGTERM);
    if (!WaitFor(m_pid, std::chrono::seconds(30)))
        waitpid(m_pid, nullptr, WNOHANG);
    m_pid = -1;
}

std::string TDbServer::LogTail() const
{
    std::string text;
    for (const char *name : {"/setup.log", "/server.log"})
        text += ReadAll(m_dir + name);
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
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
