// The ANSI/OEM conversion pair; both code pages are UTF-8 here, so the pair is the identity
// and what remains is honouring buffer sizes without cutting a character in half.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace myr {

std::string AnsiToOem(std::string_view text);
std::string OemToAnsi(std::string_view text);
// Copy at most size-1 bytes, never cutting a UTF-8 character in half, always NUL-terminate (size > 0).
void AnsiToOemBuff(const char *src, char *dst, size_t size);
void OemToAnsiBuff(const char *src, char *dst, size_t size);
// Longest prefix <= maxBytes on a character boundary.
size_t Utf8FitLength(std::string_view text, size_t maxBytes);

}  // namespace myr
