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
    if (const char* dir = std::getenv("MYR_ENGINE_RUNTIME_DIR"); dir && *dir)
        return dir;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
        return std::string(dir) + "/myr-engine";
    return "/tmp/myr-engine-" + std::to_string(getuid());
}

bool LiveMark::Acquire(std::string* error)
{
    if (m_fd >= 0)
        return true;
    const std::string dir = Directory();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    m_path = dir + "/live-" + std::to_string(getpid()) + ".lock";
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0 || flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = "cannot lock " + m_path + ": " + std::strerror(errno);
        if (m_fd >= 0)
            close(m_fd);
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
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool alive = false;
    while (dirent* e = readdir(d)) {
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
            // Nobody holds it: the process died without cleaning up.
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
