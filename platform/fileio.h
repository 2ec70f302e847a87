#pragma once

// Files shared between processes: one name per file, reading a whole file, telling whether it
// changed on disk, and an advisory lock that serialises its writers. Used for registry hives and
// engine configuration files alike; atomic replacement is in atomicfile.h.

#include <cstdint>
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
// changes it. exists is false for a file that is not there.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp StampOf(const struct stat &st);
// The stamp of the file a path reaches (links followed); exists false when there is none.
FileStamp StampFile(const std::string &path);

// The bytes of a regular file. nullopt when it does not exist (*missing true) or cannot be read
// (*missing false, *error says why). *stamp (may be NULL) is the status of the file
// as it was read.
std::optional<std::string> ReadWholeFile(const std::string &path, FileStamp *stamp, bool *missing,
                                         std::string *error);

// An exclusive advisory lock (flock) on the hidden file ".<name>.lock" beside the file a path
// reaches (ResolveFile), held until the object is destroyed. The lock file stays; it holds no
// data. Every writer of the file, whatever path it was given, meets on the same lock.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Waits for the lock; false with *error when the lock file cannot be created or locked.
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
