#include "platform/fileio.h"

#include "platform/atomicfile.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace myr {

namespace {

std::string RealPath(const std::string &path)
{
    char *full = realpath(path.c_str(), nullptr);
    if (!full)
        return {};
    std::string out(full);
    std::free(full);
    return out;
}

std::string BaseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Absolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

}  // namespace

std::string ResolveFile(const std::string &path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {  // the system's own limit of links in a row
        if (std::string full = RealPath(current); !full.empty())
            return full;
        // Not there (yet): a dangling link names its target; otherwise the folder is resolved.
        struct stat st {};
        if (lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
            if (n > 0) {
                const std::string to(target, static_cast<size_t>(n));
                current = to[0] == '/' ? to : ParentDirectory(current) + "/" + to;
                continue;
            }
        }
        const std::string dir = RealPath(ParentDirectory(current));
        if (dir.empty())
            return Absolute(current);
        return (dir == "/" ? dir : dir + "/") + BaseName(current);
    }
    return Absolute(current);
}

FileStamp StampOf(const struct stat &st)
{
    return {true,
            st.st_dev,
            st.st_ino,
            static_cast<int64_t>(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

FileStamp StampFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string NotRegularReason(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return {};
    case S_IFDIR:
        return "it is a directory";
    case S_IFIFO:
        return "it is a FIFO";
    case S_IFSOCK:
        return "it is a socket";
    case S_IFCHR:
        return "it is a character device";
    case S_IFBLK:
        return "it is a block device";
    default:
        return "it is not a regular file";
    }
}

namespace {

constexpr int kReadAttempts = 6;

bool RecentlyChanged(const FileStamp &stamp)
{
    constexpr int64_t kWindowNs = 1000000000;  // well above any file system's time granularity
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    return nowNs - std::max(stamp.mtimeNs, stamp.ctimeNs) < kWindowNs;  // also one in the future
}

// One pass over the open file: its bytes from the start, the status before and after, and
// whether the two agree with each other and with the count of bytes read.
enum class Pass { Whole, Changed, Failed };

Pass ReadPass(int fd, std::string &bytes, FileStamp &stamp, std::string &why)
{
    struct stat before {
    }, after{};
    if (fstat(fd, &before) != 0) {
        why = std::strerror(errno);
        return Pass::Failed;
    }
    if (std::string reason = NotRegularReason(before.st_mode); !reason.empty()) {
        why = reason;
        return Pass::Failed;
    }
    const auto tooLarge = [&](int64_t size) {
        why = "it is larger than " + std::to_string(kMaxReadFileBytes >> 20) + " MiB (" +
              std::to_string(size) + " bytes)";
        return Pass::Failed;
    };
    if (before.st_size > kMaxReadFileBytes)
        return tooLarge(before.st_size);
    bytes.resize(static_cast<size_t>(before.st_size) + 1);  // one more: a growing file is seen
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (static_cast<int64_t>(done) > kMaxReadFileBytes)
                return tooLarge(static_cast<int64_t>(done));
            bytes.resize(bytes.size() + 65536);
        }
        const ssize_t n =
            pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = std::strerror(errno);
            return Pass::Failed;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    if (fstat(fd, &after) != 0) {
        why = std::strerror(errno);
        return Pass::Failed;
    }
    stamp = StampOf(before);
    if (!(stamp == StampOf(after)) || static_cast<int64_t>(done) != before.st_size)
        return Pass::Changed;
    return Pass::Whole;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string &path, FileStamp *stamp, bool *missing,
                                         std::string *error)
{
    if (stamp)
        *stamp = {};
    if (missing)
        *missing = false;
    const auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer; fstat refuses it next.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            if (missing)
                *missing = true;
            return std::nullopt;
        }
        if (err == ELOOP)
            return fail("it is a link loop (too many levels of symbolic links)");
        return fail(std::strerror(err));
    }
    std::string bytes, previous;
    FileStamp read, previousStamp;
    std::string why;
    bool whole = false, havePrevious = false;
    for (int attempt = 0; attempt < kReadAttempts && !whole; ++attempt) {
        const Pass pass = ReadPass(fd, bytes, read, why);
        if (pass == Pass::Failed) {
            close(fd);
            return fail(why);
        }
        if (pass == Pass::Changed) {
            havePrevious = false;
            continue;
        }
        // A file changed within the last moments may have been written again within the
        // granularity of its time stamps; it is taken once two reads agree.
        whole =
            !RecentlyChanged(read) || (havePrevious && previousStamp == read && previous == bytes);
        if (!whole) {
            previous.swap(bytes);
            previousStamp = read;
            havePrevious = true;
        }
    }
    close(fd);
    if (!whole)
        return fail("it kept changing while it was read (" + std::to_string(kReadAttempts) +
                    " tries)");
    if (stamp)
        *stamp = read;
    return bytes;
}

std::string TrustProblem(const std::string &path)
{
    const std::string file = ResolveFile(path);
    const uid_t self = geteuid();
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || (self != 0 && st.st_uid == self))
        return {};  // nothing there to be read, or this user's own
    const auto problem = [&](const std::string &name, const struct stat &s,
                             bool folder) -> std::string {
        const char *what = folder ? "the folder " : "";
        if (s.st_uid != 0 && s.st_uid != self)
            return std::string(what) + name + " belongs to user " + std::to_string(s.st_uid) +
                   ", not to root" + (self ? " or this user" : "");
        const bool sticky = folder && (s.st_mode & S_ISVTX);
        if ((s.st_mode & (S_IWGRP | S_IWOTH)) && !sticky) {
            return std::string(what) + name + " is writable by " +
                   ((s.st_mode & S_IWOTH) ? "others" : "its group") + " (mode " +
                   ModeText(s.st_mode) + ")";
        }
        return {};
    };
    if (std::string why = problem(file, st, S_ISDIR(st.st_mode)); !why.empty())
        return why;
    // The folders above the file, and above the name it was given by when that is a link:
    // whoever may replace the link chooses the file.
    for (const std::string &start : {ParentDirectory(file), ParentDirectory(Absolute(path))}) {
        for (std::string dir = start;; dir = ParentDirectory(dir)) {
            struct stat ds {};
            if (stat(dir.c_str(), &ds) == 0) {
                if (std::string why = problem(dir, ds, true); !why.empty())
                    return why;
            }
            if (dir == "/" || dir == ".")
                break;
        }
    }
    return {};
}

namespace {

// The parts of a path, last part first (a stack).
std::vector<std::string> PartsReversed(const std::string &path)
{
    std::vector<std::string> parts;
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
    return parts;
}

}  // namespace

std::string LinkProblem(const std::string &path)
{
    const uid_t self = geteuid();
    struct stat reached {};
    const bool exists = stat(path.c_str(), &reached) == 0;
    // Walks the path as the system does: a link's target takes the place of the link.
    std::vector<std::string> pending = PartsReversed(Absolute(path));
    std::string at;  // resolved so far, without a trailing slash; empty for the root
    for (int links = 0; !pending.empty();) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            at = at.empty() ? at : ParentDirectory(at) == "/" ? std::string() : ParentDirectory(at);
            continue;
        }
        const std::string next = at + "/" + part;
        struct stat ls {};
        if (lstat(next.c_str(), &ls) != 0)
            return {};  // nothing further exists: no link left to follow
        if (!S_ISLNK(ls.st_mode)) {
            at = next;
            continue;
        }
        if (++links > 40)
            return {};  // a loop: the system refuses it on its own
        const std::string folder = at.empty() ? "/" : at;
        struct stat fs {};
        if (stat(folder.c_str(), &fs) != 0)
            return {};
        const bool othersWrite = (fs.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool othersOwn = fs.st_uid != 0 && fs.st_uid != self;
        const bool trusted =
            ls.st_uid == 0 || ls.st_uid == self || (exists && ls.st_uid == reached.st_uid);
        if ((othersWrite || othersOwn) && !trusted)
            return "the symbolic link " + next + " belongs to user " + std::to_string(ls.st_uid) +
                   " and its folder " +
                   (othersWrite ? "is writable by others (mode " + ModeText(fs.st_mode) + ")"
                                : "belongs to user " + std::to_string(fs.st_uid)) +
                   "; it is not followed";
        char target[PATH_MAX];
        const ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return {};
        const std::string to(target, static_cast<size_t>(n));
        if (to[0] == '/')
            at.clear();
        for (std::string &p : PartsReversed(to))
            pending.push_back(std::move(p));
    }
    return {};
}

std::string ResolveForWrite(const std::string &path, std::string *error)
{
    if (std::string why = LinkProblem(path); !why.empty()) {
        if (error)
            *error = std::move(why);
        return {};
    }
    return ResolveFile(path);
}

int OpenFolderNoLinks(const std::string &dir)
{
    if (dir.empty() || dir[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> parts = PartsReversed(dir);
    while (fd >= 0 && !parts.empty()) {
        const int next =
            openat(fd, parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        close(fd);
        fd = next;
        errno = err;
        parts.pop_back();
    }
    return fd;
}

std::string FileLock::LockFileOf(const std::string &path)
{
    const std::string file = ResolveFile(path);
    return ParentDirectory(file) + "/." + BaseName(file) + ".lock";
}

bool FileLock::Acquire(const std::string &path, std::string *error)
{
    return Take(path, true, error);
}

bool FileLock::TryAcquire(const std::string &path)
{
    return Take(path, false, nullptr);
}

namespace {

LockWaitObserver &Observer()
{
    static LockWaitObserver observer;
    return observer;
}

// The permission bits of a file's lock file: read and write for the owner, and for the group
// and others only where they may write the file itself.
mode_t LockModeFor(mode_t file)
{
    return 0600 | ((file & S_IWGRP) ? 0060 : 0) | ((file & S_IWOTH) ? 0006 : 0);
}

// Brings a lock file this process may change to the file's owner, group and LockModeFor (a new
// one: this user's, 0600). A user who is not root gives it the group at least.
void TightenLockFile(int fd, const struct stat &lock, const std::string &file)
{
    const uid_t self = geteuid();
    if (lock.st_uid != self && self != 0)
        return;
    struct stat of {};
    const bool exists = stat(file.c_str(), &of) == 0 && S_ISREG(of.st_mode);
    const uid_t owner = exists ? of.st_uid : lock.st_uid;
    const gid_t group = exists ? of.st_gid : lock.st_gid;
    if ((lock.st_uid != owner || lock.st_gid != group) && fchown(fd, owner, group) != 0 &&
        lock.st_gid != group && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
        // not a member of the file's group: the lock stays in this user's group
    }
    const mode_t mode = exists ? LockModeFor(of.st_mode) : 0600;
    if ((lock.st_mode & 07777) != mode)
        fchmod(fd, mode);
}

// A real-time signal with a handler that does nothing, installed without SA_RESTART so that it
// ends a blocking flock with EINTR. Taken only where nothing else handles it; -1 otherwise.
int WakeSignal()
{
    static const int signo = [] {
        const int s = SIGRTMIN + 7;
        struct sigaction old {};
        if (s > SIGRTMAX || sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
            old.sa_handler != SIG_DFL)
            return -1;
        struct sigaction act {};
        act.sa_handler = [](int) {};
        sigemptyset(&act.sa_mask);
        return sigaction(s, &act, nullptr) == 0 ? s : -1;
    }();
    return signo;
}

// While it lives, sends the signal to this thread every tenth of a second (a tick that comes
// before the call blocks is followed by the next). Not armed for -1 or a signal this thread
// blocks, which would never end the call.
class WakeTimer {
public:
    explicit WakeTimer(int signo)
    {
        sigset_t blocked;
        if (signo < 0 || pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 ||
            sigismember(&blocked, signo))
            return;
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signo;
        event._sigev_un._tid = gettid();
        if (timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
            return;
        const itimerspec tick{{0, 100'000'000}, {0, 100'000'000}};
        m_armed = timer_settime(m_timer, 0, &tick, nullptr) == 0;
        if (!m_armed)
            timer_delete(m_timer);
    }
    ~WakeTimer()
    {
        if (m_armed)
            timer_delete(m_timer);
    }
    WakeTimer(const WakeTimer &) = delete;
    WakeTimer &operator=(const WakeTimer &) = delete;
    bool Armed() const { return m_armed; }

private:
    timer_t m_timer{};
    bool m_armed = false;
};

std::string SecondsText(int64_t ms)
{
    return ms % 1000 ? std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s"
                     : std::to_string(ms / 1000) + " s";
}

}  // namespace

int64_t LockWaitLimitMs()
{
    constexpr int64_t kDefaultMs = 10000;
    const char *text = std::getenv("MYR_LOCK_WAIT");
    if (!text || !*text)
        return kDefaultMs;
    char *end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(text, &end, 10);
    if (*end || errno || seconds < 0 || seconds > 86400)
        return kDefaultMs;
    return seconds * 1000;
}

void SetLockWaitObserver(LockWaitObserver observer)
{
    Observer() = std::move(observer);
}

std::string LockHolder(const struct stat &st)
{
    FILE *locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return {};
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
    // number. The device is the one the kernel knows the inode by, which a stacked file system
    // may show differently: a line of the same inode on another device is taken when no line
    // names this device.
    char line[512];
    long sameDevice = 0, sameInode = 0;
    while (std::fgets(line, sizeof line, locks)) {
        char type[16] = {}, id[16] = {};
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long ino = 0;
        if (std::sscanf(line, "%15s %15s %*s %*s %ld %x:%x:%llu", id, type, &pid, &major, &minor,
                        &ino) != 6 ||
            std::strcmp(type, "FLOCK") != 0 || pid <= 0 || ino != st.st_ino)
            continue;
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev))
            sameDevice = pid;
        else
            sameInode = pid;
    }
    std::fclose(locks);
    const long pid = sameDevice ? sameDevice : sameInode;
    if (!pid)
        return {};
    std::string name;
    if (FILE *comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
        char text[64] = {};
        if (std::fgets(text, sizeof text, comm))
            name = text;
        std::fclose(comm);
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
    }
    // Whose process it is: on a shared machine that is whom to ask.
    std::string user;
    struct stat proc {};
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &proc) == 0) {
        passwd entry{}, *found = nullptr;
        std::vector<char> buffer(4096);
        user = getpwuid_r(proc.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
                       found && entry.pw_name
                   ? entry.pw_name
                   : std::to_string(proc.st_uid);
    }
    std::string about = name;
    if (!user.empty())
        about += (about.empty() ? "user " : ", user ") + user;
    return "process " + std::to_string(pid) + (about.empty() ? "" : " (" + about + ")");
}

bool FileLock::Take(const std::string &path, bool wait, std::string *error)
{
    Release();
    const std::string file = ResolveFile(path);
    const std::string name = LockFileOf(file);
    const auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    // Opened through its folder, never through a link and never waiting on a FIFO: in a folder
    // others can write, a link under this name would otherwise make this process create or
    // open a file wherever the link points. Made new only by this call (O_EXCL).
    const int dirFd = OpenFolderNoLinks(ParentDirectory(name));
    int fd = -1;
    for (int attempt = 0; dirFd >= 0 && fd < 0 && attempt < 4; ++attempt) {
        fd = openat(dirFd, BaseName(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = openat(dirFd, BaseName(name).c_str(),
                        O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && errno != ENOENT)
            break;
    }
    const int err = errno;
    if (dirFd >= 0)
        close(dirFd);
    if (fd < 0)
        return fail(err == ELOOP
                        ? "the lock file " + name +
                              " is a symbolic link; it is not followed (remove it)"
                        : "cannot create the lock file " + name + ": " + std::strerror(err));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail("the lock file " + name +
                    " is not a regular file: " + NotRegularReason(st.st_mode) + " (remove it)");
    }
    TightenLockFile(fd, st, file);
    const int64_t limit = LockWaitLimitMs();
    const auto start = std::chrono::steady_clock::now();
    std::string holder;
    for (int round = 0;; ++round) {
        int taken;
        {
            // After a first try, a blocking flock: the kernel hands a released lock to a waiter,
            // so a writer that saves again and again cannot starve this one. The timer ends the
            // call every tenth of a second to check the bound and the observer.
            const WakeTimer timer(round > 0 && wait ? WakeSignal() : -1);
            taken = flock(fd, LOCK_EX | (timer.Armed() ? 0 : LOCK_NB));
        }
        if (taken == 0)
            break;
        const int why = errno;
        if (why != EINTR && (why != EWOULDBLOCK || !wait)) {
            close(fd);
            return why == EWOULDBLOCK || !error
                       ? false
                       : fail("cannot lock " + name + ": " + std::strerror(why));
        }
        const int64_t waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
        if (round % 10 == 0)
            holder = LockHolder(st);
        const std::string held = "the lock file " + name + " is held by " +
                                 (holder.empty() ? "another program" : holder);
        if (waited >= limit) {
            close(fd);
            return fail(held + "; gave up after " + SecondsText(limit) + " (MYR_LOCK_WAIT)");
        }
        if (Observer() && !Observer()(name, holder, waited, limit)) {
            close(fd);
            return fail(held + "; the wait was cancelled");
        }
        if (why != EINTR)  // no timer: polled
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::min<int64_t>(round < 10 ? 20 : 100, limit - waited)));
    }
    m_fd = fd;
    return true;
}

void FileLock::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

}  // namespace myr
