// Loading shared libraries by their Windows names, and entry points by name or by ordinal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace myr {

using ModuleHandle = void *;
enum class LoadFailure { None, NotFound, NoMemory, Other };

// "VELKO32.DLL"->"libvelko32.so.4", "odbc32.dll"->"libodbc.so.2", "db2cli.dll"->"libdb2.so",
// "LIBSYBDB.DLL"->"libsybdb.so.5"; a name with '/' is returned unchanged.
std::string MapLibraryName(std::string_view windowsName);

// dlopen(RTLD_NOW|RTLD_LOCAL) of the mapped name; nullptr with *failure and *message on failure.
ModuleHandle LoadModule(const std::string &nameOrPath, LoadFailure *failure = nullptr,
                        std::string *message = nullptr);
// The module when it is already loaded, without keeping a reference (as GetModuleHandle).
ModuleHandle FindLoadedModule(const std::string &nameOrPath);
bool FreeModule(ModuleHandle module);
void *ProcByName(ModuleHandle module, const char *name);
// Through the module's own MyrExportTable (never one of a library it depends on).
void *ProcByOrdinal(ModuleHandle module, uint16_t ordinal);
// The directories of a list split at ';' or ':', empty entries dropped. A relative entry is
// taken relative to `base` (dropped when base is empty): the current directory never takes part.
std::vector<std::string> PathListDirectories(const std::string &pathList, const std::string &base);
// The first directory of the list (PathListDirectories) holding the file, as its full path.
std::optional<std::string> SearchPath(const std::string &pathList, const std::string &fileName,
                                      const std::string &base = {});
// Full path of a loaded module; "" when unknown.
std::string ModulePath(ModuleHandle module);

}  // namespace myr
