// Small text helpers of the engine: case-insensitive names, lines, name rules.
#pragma once

#include "platform/textcodec.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko {

// ASCII upper case: the key under which a name is looked up.
inline std::string UpperKey(std::string_view text)
{
    return myr::UpperAscii(text);
}
using myr::EqualNoCase;

// A name in double quotes, as messages show it.
inline std::string Quoted(const std::string &s)
{
    return "\"" + s + "\"";
}
using myr::LessNoCase;

// Lines of a NUL-terminated input text, split at "\n" with an optional "\r" before it removed.
// A final empty line (after the last "\n") is dropped; NULL gives no lines.
std::vector<std::string> SplitLines(const char *text);

// NAME=VALUE: the name is the text before the first "=". hasEquals tells whether there was one.
struct NameValue {
    std::string name;
    std::string value;
    bool hasEquals = false;
};
NameValue SplitNameValue(std::string_view line);

// Well-formed UTF-8 (NUL included: HasControlChar refuses it where names and values are checked).
using myr::IsValidUtf8;
bool HasControlChar(std::string_view text);

// Copies text into a caller's buffer of size bytes, NUL-terminated, cut on a character boundary
// to fit; nothing for a NULL or empty buffer.
void CopyCut(const std::string &text, char *buf, size_t size);

// The name rules for aliases and drivers; an empty string when the name is fine, otherwise
// the reason, phrased to follow "Alias \"NAME\" ".
std::string CheckObjectName(std::string_view name);

}  // namespace velko
