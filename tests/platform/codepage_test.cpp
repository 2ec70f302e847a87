#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace myr {
namespace {

TEST(CodePage, ConversionPairIsTheIdentity)
{
    const std::string text = "C:\\Daten\\Größe € 日本";
    EXPECT_EQ(AnsiToOem(text), text);
    EXPECT_EQ(OemToAnsi(AnsiToOem(text)), text);
}

TEST(CodePage, FitLengthStopsOnACharacterBoundary)
{
    const std::string text = "aé€😀";  // 1 + 2 + 3 + 4 bytes
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6},
                                               {7, 6}, {8, 6}, {9, 6}, {10, 10}, {100, 10}};
    for (const auto& [max, expected] : cases)
        EXPECT_EQ(Utf8FitLength(text, max), expected) << max;
}

TEST(CodePage, BufferFormsHonourTheSizeAndTerminate)
{
    const char* src = "ab€d";  // € is three bytes at offset 2
    const std::pair<size_t, std::string> cases[] = {{1, ""}, {3, "ab"}, {5, "ab"}, {6, "ab€"}, {7, "ab€d"}, {64, "ab€d"}};
    for (const auto& [size, expected] : cases) {
        for (auto convert : {&AnsiToOemBuff, &OemToAnsiBuff}) {
            char dst[64];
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

}  // namespace
}  // namespace myr
