#pragma once

// Files shared between processes: one name per file, reading a whole file, telling whether it
// changed on disk, and an advisory lock that serialises its writers. Used for registry hives and
// engine configuration files alike; atomic replacement is in atomicfile.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace myr {

// The one name of the file a path reaches: symbolic links (of the file and of its folders) and
// "." and ".." resolved as the system resolves them, also when the file does not exist yet
// (then its folder is resolved, and a dangling link names its target). Two paths that reach
// the same file give the same name, so locks, stamps and replacements of either meet.
std::string ResolveFile(const std::string &path);

// What the status of a file says about its content: a save by anyone (atomic or in place)
// changes it. exists is false for a file that is not there. ctime also moves when a writer
// sets mtime back, so the pair catches what either alone would miss.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp StampOf(const struct stat &st);
// The stamp of the file a path reaches (links followed); exists false when there is none.
FileStamp StampFile(const std::string &path);

// The largest file ReadWholeFile takes: hives and configuration files are text, tens of MB at
// 100,000 aliases. A larger file is refused before a byte of it is read.
constexpr int64_t kMaxReadFileBytes = int64_t(256) << 20;

// The bytes of a regular file. nullopt when it does not exist (*missing true) or cannot be read
// (*missing false, *error says why, without the path: "it is a FIFO", "it is a directory",
// "it is larger than 256 MiB ...", "it is a link loop ..."). Never blocks on a FIFO or device.
// A file written in place while it is read is read again (a few times) and otherwise refused
// ("it kept changing while it was read"), so the bytes are never half of one version and half
// of another. *stamp (may be NULL) is the status of the file the bytes are, unchanged from
// before to after the read.
std::optional<std::string> ReadWholeFile(const std::string &path, FileStamp *stamp, bool *missing,
                                         std::string *error);

// The permission bits of a mode as four octal digits ("0644").
std::string ModeText(mode_t mode);

// Why a file of this mode is not a regular file ("it is a FIFO", "it is a directory" ...);
// empty for a regular file.
std::string NotRegularReason(mode_t mode);

// Empty when a file may be trusted to hold what its owner put there; otherwise why not, naming
// the file or folder at fault. Checked only when this process runs as root or the file belongs
// to another user (a user's own file in a folder of their own is theirs to trust): then the
// file and every folder above it must belong to root or to this user and must not be writable
// by group or others, except a folder with the sticky bit (such as /tmp), where others cannot
// replace what is not theirs. A missing file is nothing to trust: empty. A folder is judged
// the same way as a file.
std::string TrustProblem(const std::string &path);

// Empty when no symbolic link on the way to the file a path reaches (the file's own name or a
// folder's) may have been placed there by another user; otherwise why not, naming the link. A
// link in a folder that others can write (write permission for its group or others, sticky or
// not, or a folder of a user other than root and this one) is followed only when it belongs to
// root, to this user or to the owner of the file it leads to: the rule the system applies to
// sticky folders when fs.protected_symlinks is on, here applied in every folder.
std::string LinkProblem(const std::string &path);

// ResolveFile for a file about to be written: empty, with *error, when a link on the way may
// have been placed there by another user (LinkProblem).
std::string ResolveForWrite(const std::string &path, std::string *error);

// The folder a path names, opened one part after the other from the root without following
// any link (O_NOFOLLOW | O_DIRECTORY), so that a link swapped in for one of its parts after the
// path was resolved is met as an error, never followed. The path must be absolute and resolved
// (ResolveFile). -1 with errno set (ELOOP or ENOTDIR for a link) otherwise.
int OpenFolderNoLinks(const std::string &dir);

// How long FileLock::Acquire waits for a lock that another process holds: MYR_LOCK_WAIT seconds
// (a whole number, 0 for no wait), 10 s when it is not set or not a number.
int64_t LockWaitLimitMs();

// Called about ten times a second while FileLock::Acquire waits, with the lock file, who holds
// it (LockHolder; may be empty) and the time waited; returning false gives up at once. One per
// process (a window shows the wait and offers to cancel it); an empty function removes it.
using LockWaitObserver = std::function<bool(const std::string &lockFile, const std::string &holder,
                                            int64_t waitedMs, int64_t limitMs)>;
void SetLockWaitObserver(LockWaitObserver observer);

// Who holds a lock (flock) on the file of this status, as the system tells in /proc/locks:
// "process 1234 (myrcfg, user ann)"; empty when it does not tell.
std::string LockHolder(const struct stat &st);

// An exclusive advisory lock (flock) on the hidden file ".<name>.lock" beside the file a path
// reaches (ResolveFile), held until the object is destroyed. The lock file stays; it holds no
// data. Every writer of the file, whatever path it was given, meets on the same lock. The lock
// file belongs to the file's owner and group and may be opened only by those who may write the
// file (0600, with the group's and others' read and write where they may write the file), so
// that nobody else can hold it; one this process may change is brought to that.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Waits for the lock, at most LockWaitLimitMs() (or until the LockWaitObserver gives up);
    // false with *error when the lock file cannot be created or locked, naming the lock file
    // and, where the system tells, the process that holds it.
    bool Acquire(const std::string &path, std::string *error);
    // Takes the lock only when no one holds it; false otherwise (no error then).
    bool TryAcquire(const std::string &path);
    void Release();
    bool Held() const { return m_fd >= 0; }
    // The name of the lock file of a path.
    static std::string LockFileOf(const std::string &path);

private:
    bool Take(const std::string &path, bool wait, std::string *error);
    int m_fd = -1;
};

}  // namespace myr
