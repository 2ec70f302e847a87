// Another user's hand in tests of files and folders where others can write: runs a step as the
// unprivileged user "nobody" when the tests run as root, as this same user otherwise (the step
// then shows the fault without crossing users).
#pragma once

#include <cerrno>
#include <functional>
#include <grp.h>
#include <string>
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

// Runs `step` in a child process as the other user; true when it returned true.
inline bool AsOtherUser(const std::function<bool()> &step)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (RunningAsRoot() &&
            (setgroups(0, nullptr) != 0 || setresgid(kNogroupGid, kNogroupGid, kNogroupGid) != 0 ||
             setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0))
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

}  // namespace myr::test
