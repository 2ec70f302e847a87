#include "platform/fileversion.h"

namespace myr {

std::optional<FileVersion> ParsePeVersion(const uint8_t*, size_t, std::string* error)
{
    if (error)
        *error = "not implemented";
    return std::nullopt;
}

std::optional<FileVersion> ParseElfVersion(const uint8_t*, size_t, std::string* error)
{
    if (error)
        *error = "not implemented";
    return std::nullopt;
}

std::optional<FileVersion> ReadFileVersion(const std::string&, std::string* error)
{
    if (error)
        *error = "not implemented";
    return std::nullopt;
}

std::optional<std::string> ReadVersionString(const std::string&, const std::string&)
{
    return std::nullopt;
}

std::string FormatVersion(const FileVersion& v)
{
    return std::to_string(v.part[0]) + "." + std::to_string(v.part[1]) + "." + std::to_string(v.part[2]) + "." +
           std::to_string(v.part[3]);
}

}  // namespace myr
