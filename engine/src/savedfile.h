// What a MYR program renamed into place when it last saved a configuration file, kept under the
// file's lock in the user's runtime directory: a reader that finds the file exactly so (status,
// size and CRC-64) knows it was written whole and takes it without waiting for it to settle.
#pragma once

#include "platform/fileio.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velko {

// Records the file (a resolved path, see myr::ResolveFile) as a save left it. Best effort:
// without a runtime directory nothing is recorded, and readers wait as for any other file.
void RecordSavedFile(const std::string &file, const myr::FileStamp &stamp, uint64_t size,
                     uint64_t crc);

// Whether the file (a resolved path) was last written by a save that recorded exactly this
// status, size and CRC-64.
bool IsRecordedSave(const std::string &file, const myr::FileStamp &stamp, uint64_t size,
                    uint64_t crc);

}  // namespace velko
