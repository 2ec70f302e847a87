#include "savedfile.h"

#include "livemark.h"

#include "platform/checksum.h"

#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velko {

namespace {

// The record's name in the runtime directory: one per file, named by the CRC-64 of its path
// (the record holds the path too, so two paths of the same sum never pass for each other).
std::string RecordName(const std::string &file)
{
    char name[32];
    std::snprintf(name, sizeof name, "saved-%016" PRIx64, myr::Crc64(file));
    return name;
}

std::string RecordText(const std::string &file, const myr::FileStamp &stamp, uint64_t size,
                       uint64_t crc)
{
    char line[160];
    std::snprintf(line, sizeof line,
                  "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %016" PRIx64 "\n",
                  uint64_t(stamp.dev), uint64_t(stamp.ino), size, stamp.mtimeNs, stamp.ctimeNs,
                  crc);
    return line + file + "\n";
}

}  // namespace

void RecordSavedFile(const std::string &file, const myr::FileStamp &stamp, uint64_t size,
                     uint64_t crc)
{
    const int dirFd = LiveMark::OpenDirectory(nullptr, nullptr, nullptr);
    if (dirFd < 0)
        return;
    const std::string name = RecordName(file);
    const std::string text = RecordText(file, stamp, size, crc);
    // A reader that meets the record half-written finds no match and waits, as without one.
    const int fd = openat(dirFd, name.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        if (!whole)
            unlinkat(dirFd, name.c_str(), 0);
    }
    close(dirFd);
}

bool IsRecordedSave(const std::string &file, const myr::FileStamp &stamp, uint64_t size,
                    uint64_t crc)
{
    const int dirFd = LiveMark::OpenDirectory(nullptr, nullptr, nullptr);
    if (dirFd < 0)
        return false;
    const std::string expected = RecordText(file, stamp, size, crc);
    const int fd =
        openat(dirFd, RecordName(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dirFd);
    if (fd < 0)
        return false;
    std::string text(expected.size() + 1, '\0');
    const ssize_t n = read(fd, text.data(), text.size());
    close(fd);
    return n == ssize_t(expected.size()) && text.compare(0, expected.size(), expected) == 0;
}

}  // namespace velko
