/*
 * Splits input text into lines and NAME=VALUE pairs, and checks and copies names. CheckObjectName
 * tests its rules in a fixed order and returns the first reason that applies, testing control
 * characters before UTF-8.
 */
#include "text.h"

#include "platform/codepage.h"

#include <cstring>

namespace velko {

std::vector<std::string> SplitLines(const char *text)
{
    std::vector<std::string> lines;
    if (!text)
        return lines;
    const char *p = text;
    while (*p) {
        const char *end = std::strchr(p, '\n');
        const char *stop = end ? end : p + std::strlen(p);
        // Only a "\r" right before the stop is dropped: "a\r\nb" gives "a" and "b", while "a\rb"
        // stays one line.
        const char *trimmed = (stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        lines.emplace_back(p, trimmed);
        if (!end)
            break;
        // After a final "\n", p points at the NUL, so the loop ends without an empty line: "a\n"
        // gives one line.
        p = end + 1;
    }
    return lines;
}

NameValue SplitNameValue(std::string_view line)
{
    NameValue nv;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        nv.name = std::string(line);
        return nv;
    }
    nv.name = std::string(line.substr(0, eq));
    nv.value = std::string(line.substr(eq + 1));
    nv.hasEquals = true;
    return nv;
}

bool HasControlChar(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

std::string CheckObjectName(std::string_view name)
{
    if (name.empty())
        return "has an empty name";
    // The limit counts bytes: 16 two-byte characters (32 bytes) are refused.
    if (name.size() > 31)
        return "is longer than 31 characters";
    if (name.find(':') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return "contains \":\" or \"\\\"";
    if (HasControlChar(name))
        return "contains a control character";
    if (!IsValidUtf8(name))
        return "is not valid UTF-8 text";
    return {};
}

void CopyCut(const std::string &text, char *buf, size_t size)
{
    if (!buf || size == 0)
        return;
    // One byte of size is kept for the NUL; with size 1 only the NUL is written.
    const size_t n = myr::Utf8FitLength(text, size - 1u);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

}  // namespace velko
