#include "platform/codepage.h"

#include <cstring>

namespace myr {

size_t Utf8FitLength(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    size_t end = maxBytes;
    // Step back over continuation bytes to the lead byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

std::string AnsiToOem(std::string_view text)
{
    return std::string(text);
}

std::string OemToAnsi(std::string_view text)
{
    return std::string(text);
}

static void CopyFitting(const char *src, char *dst, size_t size)
{
    if (!dst || size == 0)
        return;
    if (!src) {
        dst[0] = '\0';
        return;
    }
    // Never read past what can be copied: src need not be terminated beyond size bytes.
    const size_t srcLen = strnlen(src, size);
    const size_t n = Utf8FitLength(std::string_view(src, srcLen), size - 1);
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

void AnsiToOemBuff(const char *src, char *dst, size_t size)
{
    CopyFitting(src, dst, size);
}

void OemToAnsiBuff(const char *src, char *dst, size_t size)
{
    CopyFitting(src, dst, size);
}

}  // namespace myr
