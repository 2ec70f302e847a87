#pragma once

// Replacing a file's content so that a crash leaves either the old or the new content, never a
// mix. Used for registry hives and engine configuration files alike.

#include <string>
#include <string_view>

namespace myr {

// The directory part of a path ("." when there is none, "/" for a file in the root).
std::string ParentDirectory(const std::string& path);

// Writes content to a temporary file beside the target, gives it the target's permission bits
// and group (a new file: 0644), fsyncs it, renames it over the target and fsyncs the directory.
// The path is resolved first (ResolveFile), so a link stays a link. On failure the target is unchanged and
// *error says what and where.
bool ReplaceFileAtomic(const std::string& path, std::string_view content, std::string* error);

}  // namespace myr
