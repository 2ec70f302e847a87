#include "platform/atomicfile.h"

#include "platform/fileio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace myr {

std::string ParentDirectory(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

bool WriteAll(int fd, std::string_view content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReplaceFileAtomic(const std::string& path, std::string_view content, std::string* error)
{
    const std::string file = ResolveFile(path);
    const std::string dir = ParentDirectory(file);
    std::string temp = dir + "/." + file.substr(file.rfind('/') + 1) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The new file keeps what others were allowed to do with the old one: its permission bits
    // and its group (an administrators' group on a shared file).
    struct stat old {};
    const bool existed = stat(file.c_str(), &old) == 0;
    bool ok = WriteAll(fd, content) && fchmod(fd, existed ? (old.st_mode & 07777) : 0644) == 0;
    if (ok && existed && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        ok = fchmod(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISGID)) == 0;  // not a member: keep ours
    ok = ok && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(err);
        return false;
    }
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

}  // namespace myr
