// Small text helpers of the engine: case-insensitive names, lines, name rules.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velko {

// ASCII upper case: the key under which a name is looked up.
std::string UpperKey(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);
bool LessNoCase(std::string_view a, std::string_view b);

// Lines of a NUL-terminated input text, split at "\n" with an optional "\r" before it removed.
// A final empty line (after the last "\n") is dropped; NULL gives no lines.
std::vector<std::string> SplitLines(const char* text);

// NAME=VALUE: the name is the text before the first "=". hasEquals tells whether there was one.
struct NameValue {
    std::string name;
    std::string value;
    bool hasEquals = false;
};
NameValue SplitNameValue(std::string_view line);

// Well-formed UTF-8 without NUL.
bool IsValidUtf8(std::string_view text);
bool HasControlChar(std::string_view text);

// The name rules for aliases and drivers; an empty string when the name is fine, otherwise
// the reason, phrased to follow "Alias \"NAME\" ".
std::string CheckObjectName(std::string_view name);


}  // namespace velko
