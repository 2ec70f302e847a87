#pragma once

// Replacing a file's content so that a crash leaves either the old or the new content, never a
// mix. Used for registry hives and engine configuration files alike.

#include "platform/fileio.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace myr {

// The directory part of a path ("." when there is none, "/" for a file in the root).
std::string ParentDirectory(const std::string &path);

// Empty when the file a path names may be replaced (or does not exist); otherwise why not,
// naming it: it has no write permission at all (refused even to root, as editors do), or this
// user may not write it.
std::string WriteProtection(const std::string &path);

// Removes the temporaries that saves of the file left behind when they died, never one that a
// save under way still holds (each is locked while its save lives). Returns how many it removed.
size_t RemoveStaleTemporaries(const std::string &path);

// Writes content to a temporary file beside the target, gives it the target's permission bits
// and group (a new file: 0644), fsyncs it, renames it over the target and fsyncs the directory.
// The path is resolved first (ResolveFile), so a link stays a link, unless another user may have
// placed it (LinkProblem): then nothing is written. Everything after the resolution goes
// through the folder's descriptor, reached without links; just before the rename the name must
// still be the file it was when the save started, and, when expected is given, the file the
// caller read (the same device and inode; nothing there when expected->exists is false): a link
// or another file swapped in meanwhile stops the save with the reason. A write-protected target
// (WriteProtection) is refused; temporaries of dead saves are removed first. On failure the
// target is unchanged and *error says what and where.
bool ReplaceFileAtomic(const std::string &path, std::string_view content, std::string *error,
                       const FileStamp *expected = nullptr);
// The same, the content given as runs of bytes written one after the other, none copied;
// *written (may be NULL) is the status of the new file (its stamp as StampFile gives it now).
bool ReplaceFileAtomic(const std::string &path, std::span<const std::string_view> runs,
                       std::string *error, FileStamp *written = nullptr,
                       const FileStamp *expected = nullptr);

// For tests: called by ReplaceFileAtomic with the resolved file once the new content is written
// and before the name is checked and replaced, so that a test can change what the name holds at
// that point. An empty function removes it.
void SetBeforeReplaceHook(std::function<void(const std::string &file)> hook);

// Test builds only: when MYR_TEST_PAUSE is "STEP:FILE" for this step, creates FILE and waits
// (at most 60 s) until it is removed, so that a test can act between two steps of a save.
// Nothing in other builds.
void TestPause(const std::string &step);

// Creates a file that did not exist, holding content whole or not at all: written to a
// temporary beside it and linked under its name, which fails when anything already holds the
// name (a file, a folder, a link even when dangling), so nothing is ever written through or
// replaced. mode: the permission bits. *taken (may be NULL) says whether the name was held.
bool CreateNewFile(const std::string &path, std::string_view content, mode_t mode, bool *taken,
                   std::string *error);

}  // namespace myr
