#include "livemark.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velko {

std::string LiveMark::Directory()
{
    if (const char *dir = std::getenv("MYR_ENGINE_RUNTIME_DIR"); dir && *dir)
        return dir;
    if (const char *dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
        return std::string(dir) + "/myr-engine";
    return "/tmp/myr-engine-" + std::to_string(getuid());
}

namespace {

// The fallback directory lies in the shared /tmp: it must be a real directory of this user that
// nobody else can write to, or another user could hide a live process by removing its mark.
bool DirectoryIsPrivate(const std::string &dir, std::string *error)
{
    if (std::getenv("MYR_ENGINE_RUNTIME_DIR") || std::getenv("XDG_RUNTIME_DIR"))
        return true;
    struct stat st {};
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    if (error)
        *error = dir + " is not a private directory of this user";
    return false;
}

}  // namespace

bool LiveMark::Acquire(std::string *error)
{
    if (m_fd >= 0)
        return true;
    const std::string dir = Directory();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (!DirectoryIsPrivate(dir, error))
        return false;
    // The mark is locked before it gets its visible name, so no other process can ever find it
    // unlocked and take it for the mark of a process that died.
    const std::string pid = std::to_string(getpid());
    const std::string staging = dir + "/new-" + pid + ".lock";
    m_path = dir + "/live-" + pid + ".lock";
    m_fd = open(staging.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0 || flock(m_fd, LOCK_EX | LOCK_NB) != 0 ||
        rename(staging.c_str(), m_path.c_str()) != 0) {
        if (error)
            *error = "cannot lock " + m_path + ": " + std::strerror(errno);
        if (m_fd >= 0) {
            unlink(staging.c_str());
            close(m_fd);
        }
        m_fd = -1;
        return false;
    }
    return true;
}

void LiveMark::Release()
{
    if (m_fd < 0)
        return;
    unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
}

bool LiveMark::OthersAlive() const
{
    const std::string dir = Directory();
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool alive = false;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind("live-", 0) != 0)
            continue;
        const std::string path = dir + "/" + name;
        if (path == m_path && m_fd >= 0)
            continue;
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: the process died without cleaning up. Remove it only while the
            // name still means the file we locked (a new process may have taken the name).
            struct stat held {
            }, named{};
            if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                unlink(path.c_str());
        } else if (errno == EWOULDBLOCK) {
            alive = true;
        }
        close(fd);
        if (alive)
            break;
    }
    closedir(d);
    return alive;
}

}  // namespace velko
