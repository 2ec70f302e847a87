/*
 * Converts text between UTF-8, UTF-16LE and two 8-bit code pages, and compares names without
 * regard to ASCII case. DecodeUtf8 is the one validator: IsValidUtf8, Utf8ToUtf16Le and
 * Utf8ToEightBit step through text by the length it returns. AppendUtf8 is the one encoder for the
 * other direction. DecodeFileText chains these, choosing an encoding from the first bytes.
 */
#include "platform/textcodec.h"

#include <algorithm>
#include <iterator>

namespace myr {

namespace {

// Picks 1 to 4 bytes by the code point's range; U+00E9 gives 0xC3 0xA9 (0xE9 >> 6 = 3, 0xE9 & 0x3F
// = 0x29). Callers pass code points no larger than U+10FFFF.
void AppendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t &cp)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    size_t len;
    uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms (0xC0 0x80 decodes to 0, below min 0x80), values past U+10FFFF and
    // surrogate halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Indexed by byte minus 0x80 for bytes 0x80 to 0x9F; entries of U+FFFD mark bytes the code page
// leaves undefined. Utf8ToEightBit searches it in reverse.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

}  // namespace

std::string Utf16LeToUtf8(const uint8_t *data, size_t size)
{
    std::string out;
    out.reserve(size / 2);
    const size_t units = size / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = data[2 * i] | (data[2 * i + 1] << 8);
        // A high surrogate pairs only with a following low one: 0xD83D then 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600, and ++i skips the low unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t lo = data[2 * i + 2] | (data[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            u = kReplacement;
        AppendUtf8(out, u);
    }
    return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    const auto put = [&](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = DecodeUtf8(text, i, cp);
        // Each invalid byte is replaced on its own, so decoding resumes at the next byte.
        if (len == 0) {
            cp = kReplacement;
            len = 1;
        }
        i += len;
        // Code points above U+FFFF split into a surrogate pair, the reverse of Utf16LeToUtf8:
        // U+1F600 gives 0xD83D, 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

size_t Utf8CharCount(std::string_view text)
{
    size_t n = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx), one per lead byte.
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string EightBitToUtf8(std::string_view text, EightBitCode code)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            AppendUtf8(out,
                       code == EightBitCode::Windows1252 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

bool Utf8ToEightBit(std::string_view text, EightBitCode code, std::string &out)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0)
            return false;
        i += len;
        // Bytes that mean the same code point in both pages are written directly. 0x80 to 0x9F
        // pass only for Latin1.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) ||
            (cp < 0xA0 && code == EightBitCode::Latin1)) {
            out += static_cast<char>(cp);
            continue;
        }
        if (code == EightBitCode::Latin1)
            return false;
        const uint16_t *found = std::find(std::begin(kCp1252High), std::end(kCp1252High), cp);
        // U+FFFD is in the table, but only as the mark of undefined bytes, so it is refused. On
        // false, out keeps what was appended before the failing character.
        if (found == std::end(kCp1252High) || cp == kReplacement)
            return false;
        out += static_cast<char>(0x80 + (found - std::begin(kCp1252High)));
    }
    return true;
}

namespace {
char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
}  // namespace

std::string UpperAscii(std::string_view text)
{
    std::string key(text);
    for (char &c : key)
        c = Upper(c);
    return key;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool LessNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(Upper(a[i]));
        const auto y = static_cast<unsigned char>(Upper(b[i]));
        if (x != y)
            return x < y;
    }
    // A proper prefix orders first, so "ab" precedes "ABC". Upper-casing puts every letter before
    // '_' (0x5F).
    return a.size() < b.size();
}

std::string DecodeFileText(std::string_view bytes)
{
    const auto *u = reinterpret_cast<const uint8_t *>(bytes.data());
    if (bytes.size() >= 2 && u[0] == 0xFF && u[1] == 0xFE)
        return Utf16LeToUtf8(u + 2, bytes.size() - 2);
    // Without a mark, four bytes of non-zero, zero, non-zero, zero, as "AB" is stored (41 00 42
    // 00), are taken for UTF-16LE.
    if (bytes.size() >= 4 && u[0] != 0 && u[1] == 0 && u[2] != 0 && u[3] == 0)
        return Utf16LeToUtf8(u, bytes.size());
    // The UTF-8 mark is stripped. The rest is kept when valid, else read as Windows-1252 so every
    // byte still yields a character.
    if (bytes.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        bytes.remove_prefix(3);
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return EightBitToUtf8(bytes, EightBitCode::Windows1252);
}

}  // namespace myr
