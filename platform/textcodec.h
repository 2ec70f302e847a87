// Conversions between UTF-8 (the program's text), UTF-16LE (Windows files and resources) and
// the Windows-1252 code page of legacy 8-bit files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace myr {

// UTF-16LE bytes (odd trailing byte ignored) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* data, size_t size);
// UTF-8 to UTF-16LE bytes, without terminator; invalid sequences become U+FFFD.
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);
bool IsValidUtf8(std::string_view text);
// Number of characters (code points) of UTF-8 text.
size_t Utf8CharCount(std::string_view text);
// Windows-1252 bytes to UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace myr
