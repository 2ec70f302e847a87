// Another user's hand in tests of files and folders where others can write: runs a step as the
// unprivileged user "nobody" when the tests run as root, as this same user otherwise (the step
// then shows the fault without crossing users).
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace myr::test {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNogroupGid = 65534;

inline bool RunningAsRoot()
{
    return geteuid() == 0;
}

// The name of the user a step of AsOtherUser runs as.
inline std::string OtherUserName()
{
    const passwd *entry = getpwuid(RunningAsRoot() ? kNobodyUid : geteuid());
    return entry ? entry->pw_name : std::to_string(RunningAsRoot() ? kNobodyUid : geteuid());
}

// In a child process: becomes the other user (when root); false when that fails.
inline bool BecomeOtherUser()
{
    return !RunningAsRoot() ||
           (setgroups(0, nullptr) == 0 && setresgid(kNogroupGid, kNogroupGid, kNogroupGid) == 0 &&
            setresuid(kNobodyUid, kNobodyUid, kNobodyUid) == 0);
}

// Runs `step` in a child process as the other user; true when it returned true.
inline bool AsOtherUser(const std::function<bool()> &step)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (!BecomeOtherUser())
            _exit(2);
        _exit(step() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder anyone may write in, without the sticky bit: the system's protection of links in
// sticky folders (fs.protected_symlinks) does not apply there, so a planted link is followed
// unless the code itself refuses it. Its parent is opened for others to pass through.
inline bool MakeOpenFolder(const std::string &path)
{
    const std::string parent = path.substr(0, path.rfind('/'));
    return chmod(parent.c_str(), 0755) == 0 &&
           (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) && chmod(path.c_str(), 0777) == 0;
}

// Another user's process (as AsOtherUser) that opened a lock file while it could (one made 0644
// by an earlier save) and holds a shared lock on it until the object ends, as `flock -s` would.
class ForeignLockHolder {
public:
    explicit ForeignLockHolder(const std::string &lock)
    {
        int ready[2], end[2];
        if (pipe(ready) != 0 || pipe(end) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(end[1]);
            if (!BecomeOtherUser())
                _exit(2);
            const int fd = open(lock.c_str(), O_RDONLY);
            const char ok = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1)
                _exit(3);
            char byte;
            while (read(end[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(end[0]);
        m_end = end[1];
        char ok = 'n';
        m_holds = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~ForeignLockHolder()
    {
        if (m_end >= 0)
            close(m_end);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    bool Holds() const { return m_holds; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_end = -1;
    bool m_holds = false;
};

}  // namespace myr::test
