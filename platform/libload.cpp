/*
 * Maps Windows library names to Linux shared-object names and wraps dlopen, dlsym, dlclose and
 * dlinfo, so callers can load a library, find one already loaded, and look up entry points by name
 * or by ordinal. Every name passes through MapLibraryName before dlopen, so "ODBC32.DLL" and
 * "libodbc.so.2" reach the same library. Ordinal lookup walks a zero-terminated MyrExport table
 * and accepts it only when it lies in the module that was asked about. The path-list helpers turn
 * a ';' or ':' list into absolute directories and find the first one holding a regular file, while
 * ModulePath turns a handle back into a file path.
 */
#include "platform/libload.h"

#include "platform/exporttable.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace myr {

namespace {

// Casting to unsigned char keeps bytes above 127 out of the negative range that std::tolower does
// not accept.
std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return out;
}

// MapLibraryName compares windowsName against the lower-cased input, so every entry must be
// written in lower case to match.
struct NameMapping {
    std::string_view windowsName;  // lower case
    std::string_view linuxName;
};

// Libraries whose Linux counterpart does not follow the plain "libname.so" rule.
constexpr std::array<NameMapping, 6> kKnownLibraries{{
    {"velko32.dll", "libvelko32.so.4"},  // the engine, by its soname
    {"odbc32.dll", "libodbc.so.2"},
    {"db2cli.dll", "libdb2.so"},
    {"libsybdb.dll", "libsybdb.so.5"},
    {"ntwdblib.dll", "libsybdb.so.5"},  // the DB-Library client; one Linux library serves both
    {"oci.dll", "libclntsh.so"},
}};

// The size check comes first so that substr is never asked for a start beyond the string.
bool EndsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Matches substrings of the dlerror text, which carries the system error wording; any other
// wording, including the fallback text LoadModule builds, becomes Other.
LoadFailure ClassifyDlError(const std::string &message)
{
    if (message.find("Cannot allocate memory") != std::string::npos ||
        message.find("out of memory") != std::string::npos)
        return LoadFailure::NoMemory;
    if (message.find("No such file or directory") != std::string::npos)
        return LoadFailure::NotFound;
    return LoadFailure::Other;
}

// Null for a null handle or when dlinfo fails; the link map identifies a loaded object and carries
// its file name.
struct link_map *LinkMapOf(ModuleHandle module)
{
    struct link_map *map = nullptr;
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0)
        return nullptr;
    return map;
}

}  // namespace

std::string MapLibraryName(std::string_view windowsName)
{
    // A path is used as it stands, with no mapping and no change of case.
    if (windowsName.find('/') != std::string_view::npos)
        return std::string(windowsName);
    // Lower-casing the input makes the table lookup case-insensitive.
    const std::string lower = Lower(windowsName);
    for (const NameMapping &m : kKnownLibraries) {
        if (lower == m.windowsName)
            return std::string(m.linuxName);
    }
    // A name without ".dll" keeps its original case.
    if (!EndsWith(lower, ".dll"))
        return std::string(windowsName);  // already a Linux name ("libodbc.so.2") or a bare name
    // Example: "Foo.DLL" lowers to "foo.dll", base "foo", giving "libfoo.so"; "libxml2.dll"
    // already starts with "lib" and gives "libxml2.so".
    std::string base = lower.substr(0, lower.size() - 4);
    if (base.rfind("lib", 0) != 0)
        base = "lib" + base;
    return base + ".so";
}

ModuleHandle LoadModule(const std::string &nameOrPath, LoadFailure *failure, std::string *message)
{
    // Set first so that a caller reads None after a successful load.
    if (failure)
        *failure = LoadFailure::None;
    if (nameOrPath.empty()) {
        if (failure)
            *failure = LoadFailure::NotFound;
        if (message)
            *message = "No library name given";
        return nullptr;
    }
    const std::string name = MapLibraryName(nameOrPath);
    // Clears any pending error so that the dlerror() after a failed dlopen reports this call.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than at the first call; RTLD_LOCAL keeps
    // this library's symbols out of lookups made for libraries loaded later.
    ModuleHandle handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *err = dlerror();
        // dlerror may return null; the fallback text then classifies as Other.
        const std::string text = err ? err : (name + ": cannot be loaded");
        if (failure)
            *failure = ClassifyDlError(text);
        if (message)
            *message = text;
    }
    return handle;
}

ModuleHandle FindLoadedModule(const std::string &nameOrPath)
{
    if (nameOrPath.empty())
        return nullptr;
    const std::string name = MapLibraryName(nameOrPath);
    // RTLD_NOLOAD returns a handle only when the library is already in the process and loads
    // nothing.
    ModuleHandle handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);  // RTLD_NOLOAD still counts a reference; the caller must not own one
    // The handle stays usable only while some other reference keeps the library loaded.
    return handle;
}

bool FreeModule(ModuleHandle module)
{
    // False both for a null handle and for a dlclose failure.
    return module && dlclose(module) == 0;
}

void *ProcByName(ModuleHandle module, const char *name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(module, name);
}

void *ProcByOrdinal(ModuleHandle module, uint16_t ordinal)
{
    // Ordinal 0 is the table's terminator, so it can never name an entry.
    if (!module || ordinal == 0)
        return nullptr;
    void *symbol = dlsym(module, MYR_EXPORT_TABLE_SYMBOL);
    if (!symbol)
        return nullptr;
    // dlsym also searches the module's dependencies; a table found there belongs to another
    // library and must not answer for this one.
    Dl_info info{};
    struct link_map *owner = nullptr;
    // dladdr1 with RTLD_DL_LINKMAP reports the link map of the object that holds the table;
    // comparing it with the module's own link map rejects a table from a dependency.
    if (dladdr1(symbol, &info, reinterpret_cast<void **>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != LinkMapOf(module))
        return nullptr;
    // A linear scan up to the zero-ordinal terminator; with duplicate ordinals the first entry
    // wins.
    for (const MyrExport *e = static_cast<const MyrExport *>(symbol); e->ordinal != 0; ++e) {
        if (e->ordinal == ordinal)
            return e->address;
    }
    return nullptr;
}

std::vector<std::string> PathListDirectories(const std::string &pathList, const std::string &base)
{
    std::vector<std::string> dirs;
    size_t start = 0;
    // The "<=" also handles the text after the last separator, or the whole string when there is
    // none. Example: "a::/usr/lib/" with base "/opt" gives "/opt/a" and "/usr/lib".
    while (start <= pathList.size()) {
        size_t end = pathList.find_first_of(";:", start);
        if (end == std::string::npos)
            end = pathList.size();
        std::string dir = pathList.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        if (dir[0] != '/') {
            if (base.empty())
                continue;
            // A '/' is added only when base does not already end with one.
            dir = base + (base.back() == '/' ? "" : "/") + dir;
        }
        // Trailing slashes are removed, but "/" itself is kept.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        dirs.push_back(std::move(dir));
    }
    return dirs;
}

std::optional<std::string> SearchPath(const std::string &pathList, const std::string &fileName,
                                      const std::string &base)
{
    // Only bare file names are searched; an empty name or one holding a '/' finds nothing.
    if (fileName.empty() || fileName.find('/') != std::string::npos)
        return std::nullopt;
    for (const std::string &dir : PathListDirectories(pathList, base)) {
        // The root directory is special-cased so the candidate does not start with "//".
        const std::string candidate = dir == "/" ? "/" + fileName : dir + "/" + fileName;
        struct stat st {};
        // stat follows symbolic links; a directory carrying the file's name is passed over.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
    }
    return std::nullopt;
}

std::string ModulePath(ModuleHandle module)
{
    struct link_map *map = LinkMapOf(module);
    if (!map)
        return {};
    std::string name = map->l_name ? map->l_name : "";
    if (name.empty()) {
        // The main program's link map has no name.
        char buf[PATH_MAX];
        // readlink does not terminate the buffer, so only the n bytes it returned are taken; on
        // failure the name stays empty.
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0)
            name.assign(buf, static_cast<size_t>(n));
    } else if (name[0] != '/') {
        // A relative name is resolved against the current directory; if realpath fails, the
        // relative name is returned as it is.
        if (char *full = realpath(name.c_str(), nullptr)) {
            name = full;
            std::free(full);
        }
    }
    return name;
}

}  // namespace myr
