#include "text.h"

#include <cstring>

namespace velko {

namespace {
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string UpperKey(std::string_view text)
{
    std::string key(text);
    for (char& c : key)
        c = Upper(c);
    return key;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool LessNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(Upper(a[i]));
        const unsigned char y = static_cast<unsigned char>(Upper(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

std::vector<std::string> SplitLines(const char* text)
{
    std::vector<std::string> lines;
    if (!text)
        return lines;
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        const char* stop = end ? end : p + std::strlen(p);
        const char* trimmed = (stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        lines.emplace_back(p, trimmed);
        if (!end)
            break;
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

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            return false;
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > text.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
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

}  // namespace velko
