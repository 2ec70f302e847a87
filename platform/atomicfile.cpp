#include "platform/atomicfile.h"

#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace myr {

std::string ParentDirectory(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

bool WriteAll(int fd, std::span<const std::string_view> runs)
{
    std::vector<iovec> pending;
    pending.reserve(std::min<size_t>(runs.size(), IOV_MAX));
    size_t next = 0;
    for (;;) {
        for (; next < runs.size() && pending.size() < IOV_MAX; ++next)
            if (!runs[next].empty())
                pending.push_back({const_cast<char *>(runs[next].data()), runs[next].size()});
        if (pending.empty())
            return true;
        ssize_t n = writev(fd, pending.data(), static_cast<int>(pending.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Drops what was written; a run written in part keeps its rest.
        size_t done = 0;
        while (done < pending.size() && static_cast<size_t>(n) >= pending[done].iov_len)
            n -= static_cast<ssize_t>(pending[done++].iov_len);
        if (done < pending.size()) {
            pending[done].iov_base = static_cast<char *>(pending[done].iov_base) + n;
            pending[done].iov_len -= static_cast<size_t>(n);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
    }
}

// Temporaries of a file are ".<name>.save-" and six random letters or digits, beside it.
constexpr std::string_view kTempMark = ".save-";
constexpr size_t kTempRandom = 6;

std::string TempPrefix(const std::string &file)
{
    return "." + file.substr(file.rfind('/') + 1) + std::string(kTempMark);
}

// Test builds only: the step of a replacement that MYR_FAIL_REPLACE names ("write" or "rename")
// fails with EIO, so that tests fail each step of a save deterministically, without special
// rights or timing.
bool InjectedFault(std::string_view step)
{
#ifdef MYR_FAULT_INJECTION
    const char *at = std::getenv("MYR_FAIL_REPLACE");
    if (at && step == at) {
        errno = EIO;
        return true;
    }
#else
    (void)step;
#endif
    return false;
}

}  // namespace

void TestPause(const std::string &step)
{
#ifdef MYR_FAULT_INJECTION
    const char *at = std::getenv("MYR_TEST_PAUSE");
    const std::string pause = at ? at : "";
    if (pause.rfind(step + ":", 0) != 0)
        return;
    const std::string file = pause.substr(step.size() + 1);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    close(fd);
    struct stat st {};
    for (int i = 0; i < 6000 && stat(file.c_str(), &st) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
#else
    (void)step;
#endif
}

std::string WriteProtection(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return path + " is write-protected (mode " + ModeText(st.st_mode) +
               "); it was not replaced";
    }
    if (access(path.c_str(), W_OK) != 0)
        return path + " is not writable: " + std::strerror(errno) + "; it was not replaced";
    return {};
}

size_t RemoveStaleTemporaries(const std::string &path)
{
    const std::string file = ResolveFile(path);
    const std::string dir = ParentDirectory(file);
    const std::string prefix = TempPrefix(file);
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    size_t removed = 0;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + kTempRandom ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string temp = dir + "/" + name;
        const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A save under way holds its temporary locked until it is renamed; one nobody holds
        // belongs to a save that died. Removed only while the name still means the file locked.
        struct stat held {
        }, named{};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            lstat(temp.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino && unlink(temp.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(d);
    return removed;
}

bool ReplaceFileAtomic(const std::string &path, std::string_view content, std::string *error,
                       const FileStamp *expected)
{
    return ReplaceFileAtomic(path, std::span<const std::string_view>(&content, 1), error, nullptr,
                             expected);
}

namespace {

std::function<void(const std::string &)> &BeforeReplaceHook()
{
    static std::function<void(const std::string &)> hook;
    return hook;
}

// Why the name in the folder no longer is the file the save started from (empty when it is);
// *now is its status (st_ino 0 when nothing holds the name).
std::string NameChanged(int dirFd, const std::string &name, const std::string &file,
                        const FileStamp *expected, struct stat *now)
{
    *now = {};
    if (fstatat(dirFd, name.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        *now = {};
        if (err != ENOENT)
            return "cannot examine " + file + ": " + std::strerror(err);
        if (expected && expected->exists)
            return file + " was removed or renamed after it was read";
        return {};
    }
    if (S_ISLNK(now->st_mode))
        return file + " was replaced by a symbolic link after it was read; it is not followed";
    if (!expected)
        return {};
    if (!expected->exists)
        return file + " was created by another program after it was read";
    if (now->st_dev != expected->dev || now->st_ino != expected->ino)
        return file + " was replaced by another file after it was read";
    return {};
}

// A temporary beside the file, of a name no one can guess, made by this call alone (O_EXCL,
// never through a link), and locked: no later save takes it for the leftover of a save that
// died. Another save's cleaning may lock it in the instant between its creation and the lock:
// then it is that save's to remove, and this one takes another. -1 with errno otherwise.
int CreateTemporary(int dirFd, const std::string &file, std::string *temp)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[kTempRandom] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            for (size_t i = 0; i < kTempRandom; ++i)
                random[i] ^= static_cast<unsigned char>(getpid() >> i ^ attempt * 31 ^ i * 7);
        *temp = TempPrefix(file);
        for (unsigned char r : random)
            *temp += kAlphabet[r % (sizeof kAlphabet - 1)];
        const int fd =
            openat(dirFd, temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        struct stat held {
        }, named{};
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        const int err = errno;
        if (locked && fstat(fd, &held) == 0 &&
            fstatat(dirFd, temp->c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;  // locked, and still under its name
        close(fd);
        if (!locked && err != EWOULDBLOCK) {
            errno = err;
            return -1;
        }
    }
    errno = EBUSY;
    return -1;
}

}  // namespace

void SetBeforeReplaceHook(std::function<void(const std::string &file)> hook)
{
    BeforeReplaceHook() = std::move(hook);
}

bool ReplaceFileAtomic(const std::string &path, std::span<const std::string_view> runs,
                       std::string *error, FileStamp *written, const FileStamp *expected)
{
    const auto refuse = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    const auto fail = [&](int err) {
        return refuse("cannot write " + path + ": " + std::strerror(err));
    };
    std::string linked;
    const std::string file = ResolveForWrite(path, &linked);
    if (file.empty())
        return refuse(linked);
    const std::string dir = ParentDirectory(file);
    const std::string name = file.substr(file.rfind('/') + 1);
    if (std::string why = WriteProtection(file); !why.empty())
        return refuse(why);
    RemoveStaleTemporaries(file);
    // Everything from here is done through the folder's descriptor: a link swapped in for the
    // file or for one of its folders is met, never followed.
    const int dirFd = OpenFolderNoLinks(dir);
    if (dirFd < 0)
        return errno == ELOOP || errno == ENOTDIR
                   ? refuse("cannot write " + path + ": a part of the folder " + dir +
                            " was replaced by a symbolic link; it is not followed")
                   : fail(errno);
    struct FolderCloser {
        int fd;
        ~FolderCloser() { close(fd); }
    } closeFolder{dirFd};
    struct stat old {};
    if (std::string why = NameChanged(dirFd, name, file, expected, &old); !why.empty())
        return refuse(why);
    std::string temp;
    const int fd = CreateTemporary(dirFd, file, &temp);
    if (fd < 0)
        return fail(errno);
    // The new file keeps what others were allowed to do with the old one: its permission bits
    // and its group (an administrators' group on a shared file).
    const bool existed = old.st_ino != 0 && S_ISREG(old.st_mode);
    bool ok = !InjectedFault("write") && WriteAll(fd, runs) &&
              fchmod(fd, existed ? (old.st_mode & 07777) : 0644) == 0;
    if (ok && existed && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        ok = fchmod(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISGID)) ==
             0;  // not a member: keep ours
    ok = ok && fsync(fd) == 0;
    int err = errno;
    std::string changed;
    if (ok) {
        if (BeforeReplaceHook())
            BeforeReplaceHook()(file);
        struct stat now {};
        changed = NameChanged(dirFd, name, file, expected, &now);
        if (changed.empty() && existed && (now.st_dev != old.st_dev || now.st_ino != old.st_ino))
            changed = file + " was replaced by another file while it was saved";
        ok = changed.empty();
    }
    if (ok &&
        (InjectedFault("rename") || renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0)) {
        ok = false;
        err = errno;
    }
    if (!ok)
        unlinkat(dirFd, temp.c_str(), 0);
    // Taken after the rename, which moves the file's ctime.
    struct stat now {};
    if (ok && written && fstat(fd, &now) != 0)
        now = {};
    close(fd);  // the lock of the temporary ends only now that it is renamed or removed
    if (!changed.empty())
        return refuse(changed);
    if (!ok)
        return fail(err);
    fsync(dirFd);
    if (written)
        *written = now.st_ino ? StampOf(now) : StampFile(file);
    return true;
}

bool CreateNewFile(const std::string &path, std::string_view content, mode_t mode, bool *taken,
                   std::string *error)
{
    if (taken)
        *taken = false;
    const std::string dir = ParentDirectory(path);
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto fail = [&](int err) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(err);
        return false;
    };
    if (std::string why = LinkProblem(dir); !why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    const int dirFd = OpenFolderNoLinks(ResolveFile(dir));
    if (dirFd < 0)
        return fail(errno);
    // A temporary of a name nobody can guess, made by this call alone (O_EXCL, no link).
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            random ^= static_cast<uint64_t>(getpid()) << 20 ^ static_cast<uint64_t>(attempt);
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
        temp = "." + name + ".new-" + suffix;
        fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode & 0777);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int err = errno;
        close(dirFd);
        return fail(err);
    }
    const std::span<const std::string_view> runs(&content, 1);
    bool ok = WriteAll(fd, runs) && fchmod(fd, mode & 0777) == 0 && fsync(fd) == 0;
    int err = errno;
    close(fd);
    if (ok && linkat(dirFd, temp.c_str(), dirFd, name.c_str(), 0) != 0) {
        ok = false;
        err = errno;
        if (taken && err == EEXIST)
            *taken = true;
    }
    unlinkat(dirFd, temp.c_str(), 0);
    if (ok)
        fsync(dirFd);
    close(dirFd);
    return ok || fail(err);
}

}  // namespace myr
