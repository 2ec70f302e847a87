#include "livemark.h"

#include "platform/fileio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velko {

namespace {

constexpr const char *kLivePrefix = "live-";
constexpr const char *kStagingPrefix = "new-";
constexpr const char *kSuffix = ".lock";

// Empty when no folder above dir lets another user rename or replace it: each must belong to
// root or to this user and be closed to writes by group and others, or have the sticky bit
// (such as /tmp). Otherwise why, naming the folder.
std::string ParentProblem(const std::string &dir)
{
    const std::string resolved = myr::ResolveFile(dir);
    for (size_t slash = resolved.rfind('/'); slash != std::string::npos && slash > 0;
         slash = resolved.rfind('/', slash - 1)) {
        const std::string parent = resolved.substr(0, slash);
        struct stat st {};
        if (stat(parent.c_str(), &st) != 0)
            continue;  // made below, private
        if (st.st_uid != 0 && st.st_uid != geteuid())
            return "is inside " + parent + ", which belongs to user " + std::to_string(st.st_uid);
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return "is inside " + parent + ", which others can write (mode " +
                   myr::ModeText(st.st_mode) + ", not sticky)";
    }
    return {};
}

// The directory opened without following a link in its last part, and why it is not private
// (empty when it is). Anyone else able to write in it could plant a link under the name of a
// mark, or remove the mark of a live process; anyone able to write in a folder above it could
// put another directory in its place.
int OpenPrivate(const std::string &dir, std::string *why)
{
    if (*why = ParentProblem(dir); !why->empty())
        return -1;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = "cannot be created: " + std::string(std::strerror(errno));
        return -1;
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        *why = lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "is a symbolic link"
               : err == ENOTDIR                                    ? "is not a directory"
                                : "cannot be opened: " + std::string(std::strerror(err));
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0)
        *why = "cannot be examined: " + std::string(std::strerror(errno));
    else if (st.st_uid != geteuid())
        *why = "belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
               std::to_string(geteuid()) + ")";
    else if ((st.st_mode & 077) != 0)
        *why = "is open to others (mode " + myr::ModeText(st.st_mode) + "; 0700 is needed)";
    if (!why->empty()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Creates a folder and the folders above it that are missing, private (0700).
void MakeFolders(const std::string &dir)
{
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        mkdir(dir.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            return;
    }
}

bool StartsWith(const std::string &s, const char *prefix)
{
    return s.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The process id in a staging mark's name; 0 when there is none.
pid_t StagingPid(const std::string &name)
{
    const size_t start = std::strlen(kStagingPrefix);
    const std::string digits = name.substr(start, name.size() - start - std::strlen(kSuffix));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
}

enum class MarkState { Held, Removed, Other };

// A mark nobody holds belongs to a process that died: it is removed, but only while its name
// still means the file locked (a new process may have taken the name meanwhile). Staging marks
// are unlocked for an instant after their creation, so one is removed only once its process is
// gone. Never follows a link, never blocks on a FIFO.
MarkState Examine(int dirFd, const std::string &name)
{
    const bool staging = StartsWith(name, kStagingPrefix);
    if (staging) {
        const pid_t pid = StagingPid(name);
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH)
            return MarkState::Other;
    }
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return MarkState::Other;
    MarkState state = MarkState::Other;
    struct stat held {
    }, named{};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
            unlinkat(dirFd, name.c_str(), 0) == 0)
            state = MarkState::Removed;
    } else if (errno == EWOULDBLOCK && !staging) {
        state = MarkState::Held;
    }
    close(fd);
    return state;
}

// Walks the marks of the directory: removes those of dead processes and, when stopAtLive, stops
// at the first live one other than `own`. Returns whether a live one was met.
bool Sweep(int dirFd, const std::string &own, bool stopAtLive)
{
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR *d = fdopendir(listFd);
    if (!d) {
        close(listFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if ((StartsWith(name, kLivePrefix) || StartsWith(name, kStagingPrefix)) &&
            EndsWith(name, kSuffix) && name != own)
            names.push_back(name);
    }
    closedir(d);
    bool alive = false;
    for (const std::string &name : names) {
        if (Examine(dirFd, name) == MarkState::Held) {
            alive = true;
            if (stopAtLive)
                break;
        }
    }
    return alive;
}

}  // namespace

int LiveMark::OpenDirectory(std::string *path, std::string *error, std::string *warning)
{
    struct Candidate {
        std::string dir;
        std::string source;
    };
    std::vector<Candidate> candidates;
    if (const char *dir = std::getenv("MYR_ENGINE_RUNTIME_DIR"); dir && *dir)
        candidates.push_back({dir, "MYR_ENGINE_RUNTIME_DIR"});
    if (const char *dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
        candidates.push_back({std::string(dir) + "/myr-engine", "XDG_RUNTIME_DIR"});
    const char *tmp = std::getenv("TMPDIR");
    candidates.push_back({std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/myr-engine-" +
                              std::to_string(geteuid()),
                          {}});
    // Last, a folder under the user's home: kept private there when the temporary folder's
    // name is taken by someone else.
    std::string state, from;
    if (const char *dir = std::getenv("XDG_STATE_HOME"); dir && *dir == '/')
        state = dir, from = "XDG_STATE_HOME";
    else if (const char *home = std::getenv("HOME"); home && *home == '/')
        state = std::string(home) + "/.local/state", from = "HOME";
    if (!state.empty()) {
        MakeFolders(state);
        candidates.push_back({state + "/myr", from});
    }
    std::string passedOver;
    for (const Candidate &c : candidates) {
        std::string why;
        const int fd = OpenPrivate(c.dir, &why);
        if (fd >= 0) {
            if (path)
                *path = c.dir;
            if (warning && !passedOver.empty())
                *warning = passedOver + "; live marks are kept in " + c.dir;
            return fd;
        }
        if (!passedOver.empty())
            passedOver += "; ";
        passedOver += "the runtime directory " + c.dir +
                      (c.source.empty() ? std::string() : " (from " + c.source + ")") + " " + why;
    }
    if (error)
        *error = passedOver + "; no private runtime directory is left for the live marks";
    return -1;
}

bool LiveMark::Acquire(std::string *error, std::string *warning)
{
    if (m_fd >= 0)
        return true;
    std::string dir;
    const int dirFd = OpenDirectory(&dir, error, warning);
    if (dirFd < 0)
        return false;
    // The mark is locked before it gets its visible name, so no other process can ever find it
    // unlocked and take it for the mark of a process that died. A staging name left by a dead
    // process of this same id is this process's to remove.
    const std::string pid = std::to_string(getpid());
    const std::string staging = kStagingPrefix + pid + kSuffix;
    const std::string name = kLivePrefix + pid + kSuffix;
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = openat(dirFd, staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno == EEXIST)
            unlinkat(dirFd, staging.c_str(), 0);
        else if (fd < 0)
            break;
    }
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        renameat(dirFd, staging.c_str(), dirFd, name.c_str()) != 0) {
        if (error)
            *error =
                "cannot create the live mark " + dir + "/" + name + ": " + std::strerror(errno);
        if (fd >= 0) {
            unlinkat(dirFd, staging.c_str(), 0);
            close(fd);
        }
        close(dirFd);
        return false;
    }
    m_dirFd = dirFd;
    m_fd = fd;
    m_dir = dir;
    m_name = name;
    Sweep(m_dirFd, m_name, false);  // marks of processes that died, left since the last start
    return true;
}

void LiveMark::Release()
{
    if (m_fd < 0)
        return;
    unlinkat(m_dirFd, m_name.c_str(), 0);
    close(m_fd);
    close(m_dirFd);
    m_fd = m_dirFd = -1;
    m_dir.clear();
    m_name.clear();
}

bool LiveMark::OthersAlive(std::string *why) const
{
    if (why)
        why->clear();
    bool alive = false;
    std::string error;
    if (m_dirFd >= 0) {
        alive = Sweep(m_dirFd, m_name, true);
    } else if (const int dirFd = OpenDirectory(nullptr, &error, nullptr); dirFd >= 0) {
        alive = Sweep(dirFd, {}, true);
        close(dirFd);
    } else {
        // Without the marks nothing shows whether others run: taken as if they did.
        if (why)
            *why = "The active configuration cannot change: without a private runtime directory "
                   "no other running MYR engine application can be seen (" +
                   error + ")";
        return true;
    }
    if (alive && why)
        *why = "The active configuration cannot change while other MYR engine applications are "
               "running";
    return alive;
}

}  // namespace velko
