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
std::string Utf16LeToUtf8(const uint8_t *data, size_t size);
// UTF-8 to UTF-16LE bytes, without terminator; invalid sequences become U+FFFD.
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);
// Well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF). NUL is a
// character like any other here: callers that refuse control characters check them themselves.
bool IsValidUtf8(std::string_view text);
// Number of characters (code points) of UTF-8 text.
size_t Utf8CharCount(std::string_view text);

// The 8-bit code pages of legacy files: ISO-8859-1 (the engine's WIN31 configuration form) and
// Windows-1252 (8-bit registry files).
enum class EightBitCode { Latin1, Windows1252 };
// 8-bit text to UTF-8; a byte that Windows-1252 leaves undefined becomes U+FFFD.
std::string EightBitToUtf8(std::string_view text, EightBitCode code);
// UTF-8 to 8-bit text, appended to out; false when the text holds a character the code page
// lacks or is not valid UTF-8.
bool Utf8ToEightBit(std::string_view text, EightBitCode code, std::string &out);

// Names compared without regard to case: ASCII letters only, the rule of registry names and of
// the engine's configuration names alike.
std::string UpperAscii(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);
// Order of names without regard to case: byte order of the upper-cased text.
bool LessNoCase(std::string_view a, std::string_view b);
// A text file's bytes as UTF-8: UTF-16LE (with BOM, or recognisable without), UTF-8 (BOM
// optional), else the Windows-1252 code page of older 8-bit files.
std::string DecodeFileText(std::string_view bytes);

}  // namespace myr
