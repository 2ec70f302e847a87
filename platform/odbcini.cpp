/*
 * Reads the ODBC driver manager's ini files directly and builds the lists of data sources and
 * drivers from them. ReadOdbcIniFile turns one file into sections holding their entries. The path
 * functions choose the user and system files from ODBCINI, ODBCSYSINI, ODBCINSTINI, the password
 * database and HOME. AppendNewSections merges files through a seen set shared across its calls,
 * keeping the first section of each case-folded name. The listing functions call it user before
 * system for data sources and system before user for drivers, and that order decides which
 * duplicate survives.
 */
#include "platform/odbcini.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <strings.h>
#include <unordered_set>
#include <unistd.h>

namespace myr {

namespace {

bool IsBlank(char c)
{
    // The cast keeps bytes above 127 from reaching isspace as negative values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Trims both ends and returns a copy; an all-blank input gives "".
std::string Trimmed(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Checked only on the first character of a trimmed line, so a '#' or ';' later in a line stays
// part of its value.
bool IsComment(char c)
{
    return c == '#' || c == ';';
}

std::string Lowered(const std::string &text)
{
    // Used as the key of the seen set, so "MyDSN" and "mydsn" count as one name.
    std::string lower = text;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Environment(const char *name)
{
    // An unset variable and an empty one both give "".
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Appends the sections of path whose names (ASCII case ignored) are not in seen yet, skipping
// the section named skip.
void AppendNewSections(const std::string &path, const char *skip,
                       std::unordered_set<std::string> &seen, std::vector<OdbcIniSection> &out)
{
    for (OdbcIniSection &section : ReadOdbcIniFile(path)) {
        // The skipped section is dropped before the seen check, so it never takes a name in the
        // set.
        if (strcasecmp(section.name.c_str(), skip) == 0)
            continue;
        // insert(...).second is true only for a name not met before; later duplicates are dropped,
        // including those in the same file.
        if (seen.insert(Lowered(section.name)).second)
            out.push_back(std::move(section));
    }
}

}  // namespace

std::string OdbcIniSection::Value(const std::string &key) const
{
    // Linear scan in file order; the first match wins. An entry written without '=' has an empty
    // value and reads the same as a missing key.
    for (const auto &[entryName, value] : entries)
        if (strcasecmp(entryName.c_str(), key.c_str()) == 0)
            return value;
    return {};
}

std::vector<OdbcIniSection> ReadOdbcIniFile(const std::string &path)
{
    std::vector<OdbcIniSection> sections;
    // Binary mode keeps a '\r' at each line end, and Trimmed removes it because isspace counts
    // '\r'.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return sections;
    std::string line;
    while (std::getline(file, line)) {
        const std::string text = Trimmed(line);
        if (text.empty() || IsComment(text.front()))
            continue;
        if (text.front() == '[') {
            // Without a ']' the rest of the line becomes the name; with one, anything after it is
            // ignored. Example: "[ My DSN ] x" gives "My DSN".
            const size_t close = text.find(']', 1);
            const std::string_view inner = std::string_view(text).substr(
                1, close == std::string::npos ? std::string::npos : close - 1);
            sections.push_back({Trimmed(inner), {}});
            continue;
        }
        // Text before the first section makes the file unreadable for the driver manager.
        if (sections.empty())
            return {};
        // Split at the first '=', so a value may itself contain '='; a line with no '=' is kept as
        // a key with an empty value.
        const size_t equal = text.find('=');
        if (equal == std::string::npos)
            sections.back().entries.emplace_back(text, std::string());
        else
            sections.back().entries.emplace_back(Trimmed(std::string_view(text).substr(0, equal)),
                                                 Trimmed(std::string_view(text).substr(equal + 1)));
    }
    return sections;
}

std::string OdbcUserIniPath()
{
    const std::string named = Environment("ODBCINI");
    if (!named.empty())
        return named;
    // "/home" is used only when the password lookup fails or gives no home folder.
    std::string home = "/home";
    // Room for the strings that getpwuid_r writes; if it is too small the call fails and the
    // "/home" default is used.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        home = found->pw_dir;
    return home + "/.odbc.ini";
}

std::string OdbcSystemIniFolder()
{
    // An ODBCSYSINI that is set but empty counts as set, giving paths such as "/odbc.ini".
    const char *folder = std::getenv("ODBCSYSINI");
    return folder ? std::string(folder) : std::string("/etc");
}

std::string OdbcSystemIniPath()
{
    return OdbcSystemIniFolder() + "/odbc.ini";
}

std::string OdbcSystemInstIniPath()
{
    const char *name = std::getenv("ODBCINSTINI");
    // ODBCINSTINI gives a file name joined to the system folder, not a full path.
    return OdbcSystemIniFolder() + "/" + (name ? std::string(name) : std::string("odbcinst.ini"));
}

std::string OdbcUserInstIniPath()
{
    // Unlike OdbcUserIniPath, this reads HOME rather than the password database.
    const char *home = std::getenv("HOME");
    return (home ? std::string(home) : std::string("/home")) + "/.odbcinst.ini";
}

std::vector<OdbcDataSourceInfo> ListOdbcDataSources()
{
    std::unordered_set<std::string> seen;
    std::vector<OdbcIniSection> sections;
    AppendNewSections(OdbcUserIniPath(), "ODBC Data Sources", seen, sections);
    AppendNewSections(OdbcSystemIniPath(), "ODBC Data Sources", seen, sections);
    std::vector<OdbcDataSourceInfo> sources;
    sources.reserve(sections.size());
    for (const OdbcIniSection &section : sections) {
        // Description is used only when a data source has no Driver entry or an empty one.
        std::string driver = section.Value("Driver");
        if (driver.empty())
            driver = section.Value("Description");
        sources.push_back({section.name, std::move(driver)});
    }
    return sources;
}

std::vector<std::string> ListOdbcDrivers()
{
    std::unordered_set<std::string> seen;
    std::vector<OdbcIniSection> sections;
    // System before user, so a driver named in both files is listed once, in the system file's
    // place.
    AppendNewSections(OdbcSystemInstIniPath(), "ODBC", seen, sections);
    AppendNewSections(OdbcUserInstIniPath(), "ODBC", seen, sections);
    std::vector<std::string> drivers;
    drivers.reserve(sections.size());
    for (OdbcIniSection &section : sections)
        drivers.push_back(std::move(section.name));
    return drivers;
}

}  // namespace myr
