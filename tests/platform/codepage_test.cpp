/*
 * Checks the text helpers: that the ANSI/OEM pair leaves UTF-8 text unchanged, that UTF-8 prefixes
 * and bounded copies end on a character boundary and are terminated, that an 8-bit codec maps two
 * code pages to and from UTF-8 and refuses what a page cannot hold, and the UTF-8 validity and
 * ASCII-only case rules.
 */
#include "platform/codepage.h"
#include "platform/textcodec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace myr {
namespace {

// Both conversions give back their input, so the pair round-trips any UTF-8 text, with accented
// letters, a three-byte sign and CJK characters alike.
TEST(CodePage, ConversionPairIsTheIdentity)
{
    const std::string text = "C:\\Daten\\Größe € 日本";
    EXPECT_EQ(AnsiToOem(text), text);
    EXPECT_EQ(OemToAnsi(AnsiToOem(text)), text);
}

TEST(CodePage, FitLengthStopsOnACharacterBoundary)
{
    const std::string text = "aé€😀";  // 1 + 2 + 3 + 4 bytes
    // Each pair is (max, expected), and the result is the longest prefix of at most max bytes that
    // ends on a boundary; the boundaries are 0, 1, 3, 6 and 10, so max 5 gives 3.
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3},   {5, 3},
                                               {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {100, 10}};
    for (const auto &[max, expected] : cases)
        EXPECT_EQ(Utf8FitLength(text, max), expected) << max;
}

TEST(CodePage, BufferFormsHonourTheSizeAndTerminate)
{
    const char *src = "ab€d";  // € is three bytes at offset 2
    // Size counts the terminator: size 6 leaves five bytes, enough for "ab" and the three-byte
    // character; size 5 leaves four, which would cut it, so only "ab"; size 1 leaves room for the
    // terminator alone.
    const std::pair<size_t, std::string> cases[] = {{1, ""},    {3, "ab"},   {5, "ab"},
                                                    {6, "ab€"}, {7, "ab€d"}, {64, "ab€d"}};
    for (const auto &[size, expected] : cases) {
        for (auto convert : {&AnsiToOemBuff, &OemToAnsiBuff}) {
            char dst[64];
            // The 'X' fill shows where the terminator went and whether any byte at dst[size] or
            // beyond was written.
            std::memset(dst, 'X', sizeof dst);
            convert(src, dst, size);
            EXPECT_EQ(std::string(dst), expected) << size;
            if (size < sizeof dst) {
                EXPECT_EQ(dst[size], 'X') << "wrote past the buffer at size " << size;
            }
        }
    }
}

TEST(CodePage, BufferFormsWorkInPlace)
{
    char buf[] = "Größe";
    AnsiToOemBuff(buf, buf, 4);  // three bytes: "Gr" and half of "ö", so only "Gr"
    EXPECT_STREQ(buf, "Gr");
}

// The one 8-bit codec: both code pages agree on ASCII and on U+00A0..U+00FF, and differ on
// 0x80..0x9F, where Windows-1252 has printable characters (the euro sign) and holes.
TEST(EightBitCodec, RoundTripsWhatEachCodePageHoldsAndRefusesTheRest)
{
    struct Case {
        EightBitCode code;
        std::string bytes;  // 8-bit
        std::string utf8;
    };
    const Case both[] = {
        {EightBitCode::Latin1, "A\xe9\xff", "A\xc3\xa9\xc3\xbf"},
        {EightBitCode::Windows1252, "A\xe9\xff", "A\xc3\xa9\xc3\xbf"},
        {EightBitCode::Latin1, "\x80", "\xc2\x80"},
        {EightBitCode::Windows1252, "\x80\x9f", "\xe2\x82\xac\xc5\xb8"},
    };
    for (const Case &c : both) {
        EXPECT_EQ(EightBitToUtf8(c.bytes, c.code), c.utf8);
        std::string back;
        EXPECT_TRUE(Utf8ToEightBit(c.utf8, c.code, back));
        EXPECT_EQ(back, c.bytes);
    }
    // Decoding never fails: a byte Windows-1252 leaves without a character still yields the
    // sequence shown, and only encoding refuses.
    EXPECT_EQ(EightBitToUtf8("\x81", EightBitCode::Windows1252), "\xef\xbf\xbd") << "a hole";
    std::string out;
    EXPECT_FALSE(Utf8ToEightBit("\xe2\x82\xac", EightBitCode::Latin1, out)) << "the euro sign";
    EXPECT_FALSE(Utf8ToEightBit("\xe6\x97\xa5", EightBitCode::Windows1252, out));
    EXPECT_FALSE(Utf8ToEightBit("\xc2", EightBitCode::Latin1, out)) << "cut UTF-8";
}

TEST(TextRules, Utf8ValidityAndCaseInsensitiveNames)
{
    EXPECT_TRUE(IsValidUtf8(std::string("a\0b", 3)))
        << "NUL is a character; callers refuse control characters";
    for (const char *bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    EXPECT_TRUE(EqualNoCase("Database Engine", "DATABASE engine"));
    EXPECT_FALSE(EqualNoCase("\xc3\xa9", "\xc3\x89")) << "ASCII letters only";
    EXPECT_TRUE(LessNoCase("abc", "ABD"));
    // Both sides compare as upper-cased bytes, so 'Z' (0x5A) sorts before '_' (0x5F), while 'z'
    // (0x7A) left as it was would sort after it.
    EXPECT_TRUE(LessNoCase("Z", "_")) << "upper-cased byte order";
    // Only ASCII letters change; the bytes of the two-byte letter pass through.
    EXPECT_EQ(UpperAscii("paradox_1\xc3\xa9"), "PARADOX_1\xc3\xa9");
}

}  // namespace
}  // namespace myr
