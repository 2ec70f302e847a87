// Version information of a library or program file: Windows PE version resources and the ELF
// version note that our own libraries carry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace myr {

struct FileVersion {
    uint16_t part[4];
    std::map<std::string, std::string> strings;  // key "040904E4\\Incr" etc.
};

// Reads a PE VS_VERSIONINFO (fixed info + StringFileInfo) or the ELF version note of our own libraries.
std::optional<FileVersion> ReadFileVersion(const std::string &path, std::string *error = nullptr);
// subBlock "\\StringFileInfo\\040904E4\\Incr"; lookup without regard to case.
std::optional<std::string> ReadVersionString(const std::string &path, const std::string &subBlock);
// "1.2.3.4"; callers show "N/A" when nullopt.
std::string FormatVersion(const FileVersion &v);

// Parsers of file contents already in memory (used by ReadFileVersion and the fuzzers).
std::optional<FileVersion> ParsePeVersion(const uint8_t *data, size_t size,
                                          std::string *error = nullptr);
std::optional<FileVersion> ParseElfVersion(const uint8_t *data, size_t size,
                                           std::string *error = nullptr);

}  // namespace myr
