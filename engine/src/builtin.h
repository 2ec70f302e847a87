// The engine's built-in knowledge: default drivers and settings, the one-line description of
// every setting, the closed value lists the engine enforces, and its language drivers.
#pragma once

#include "cfgtree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velko {

// The configuration used while no configuration file is in use.
const CfgTree &BuiltinDefaults();

// Description of setting name in a section whose last path component is sectionName
// ("INIT", "DB OPEN", "TABLE CREATE", "DATE", ...); nullptr when the engine has none.
const std::string *SettingDescription(std::string_view sectionName, std::string_view name);

// The values a setting with a closed value list accepts (compared without regard to case; an
// empty value is always accepted, it clears); nullptr for a setting without such a list.
const std::vector<std::string> *ClosedValues(std::string_view name);

// The whole numbers a numeric setting accepts, bounds included.
struct NumberRange {
    int64_t min;
    int64_t max;
};
// The range of a setting that takes a whole number (a name means the same in every section);
// nullptr for any other setting.
const NumberRange *SettingRange(std::string_view name);

// The STANDARD family: the native drivers whose aliases share the "STANDARD" type.
bool IsStandardFamily(std::string_view driver);
// "STANDARD" and the templates ODBC and OLE: names under \DRIVERS that are not drivers.
bool IsTemplateName(std::string_view name);
// Native drivers whose second section is TABLE CREATE rather than DB OPEN.
bool UsesTableCreate(std::string_view driver);

struct LangDriver {
    const char *name;         // symbolic name stored in LANGDRIVER, at most 19 bytes
    const char *description;  // at most 19 bytes
    uint16_t type;
};
const std::vector<LangDriver> &LangDrivers();

}  // namespace velko
