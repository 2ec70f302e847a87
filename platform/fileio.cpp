#include "platform/fileio.h"

#include "platform/atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return {true, st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileStamp StampFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

std::optional<std::string> ReadWholeFile(const std::string &path, FileStamp *stamp, bool *missing,
                                         std::string *error)
{
    if (stamp)
        *stamp = {};
    if (missing)
        *missing = false;
    const auto fail = [&](int err, const char *why) -> std::optional<std::string> {
        if (error)
            *error = why ? why : std::strerror(err);
        return std::nullopt;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (missing)
                *missing = true;
            return std::nullopt;
        }
        return fail(errno, nullptr);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        close(fd);
        return fail(err, S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file");
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(st.st_size) + 1);  // one more: the end is seen without growing
    size_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() + 65536);  // the file grew while it was read
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            return fail(err, nullptr);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    close(fd);
    if (stamp)
        *stamp = StampOf(st);
    return bytes;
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

bool FileLock::Take(const std::string &path, bool wait, std::string *error)
{
    Release();
    const std::string name = LockFileOf(path);
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = "cannot create the lock file " + name + ": " + std::strerror(errno);
        return false;
    }
    int rc;
    while ((rc = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (error && wait)
            *error = "cannot lock " + name + ": " + std::strerror(errno);
        close(fd);
        return false;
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
