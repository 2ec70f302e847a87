#include "platform/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

// Long runs are summed by folding with carry-less products where the processor has them, short
// ones and the rest with tables: every cut of a text into two runs mixes both ways.
TEST(Crc64, KnownSumsAndSumsContinuedOverRuns)
{
    EXPECT_EQ(myr::Crc64(""), 0u);
    EXPECT_EQ(myr::Crc64("123456789"), 0x995DC9BBDF1939FAull);  // the check value of this CRC
    std::string text(1000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 37 + i / 7);
    ASSERT_EQ(myr::Crc64(text), 0x366A6CBF18C1CDEFull);  // from a bit-by-bit reference
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string_view a = std::string_view(text).substr(0, cut);
        const std::string_view b = std::string_view(text).substr(cut);
        EXPECT_EQ(myr::Crc64(b, myr::Crc64(a)), myr::Crc64(text)) << cut;
        EXPECT_EQ(myr::Crc64Combine(myr::Crc64(a), myr::Crc64(b), b.size()), myr::Crc64(text))
            << cut;
    }
}

// Any run of a text, wherever it starts and ends against the 64 KiB steps, has the sum the
// bytes of the run give.
TEST(Crc64, AnIndexGivesTheSumOfAnyRunOfItsText)
{
    std::mt19937 random(7);
    std::string text(3 * 65536 + 1000, '\0');
    for (char &c : text)
        c = static_cast<char>(random());
    const myr::Crc64Index index(text);
    EXPECT_EQ(index.Size(), text.size());
    EXPECT_EQ(index.Whole(), myr::Crc64(text));
    const size_t step = 65536;
    const struct {
        size_t offset, size;
    } runs[] = {{0, 0},           {0, 1},
                {0, step},        {0, step + 1},
                {step - 1, 2},    {step, step},
                {step + 5, 10},   {100, 2 * step + 17},
                {3 * step, 1000}, {3 * step + 999, 1},
                {0, text.size()}, {text.size(), 0}};
    for (const auto &run : runs)
        EXPECT_EQ(index.Of(text, run.offset, run.size),
                  myr::Crc64(std::string_view(text).substr(run.offset, run.size)))
            << run.offset << "+" << run.size;
    const myr::Crc64Index empty("");
    EXPECT_EQ(empty.Whole(), 0u);
    EXPECT_EQ(empty.Of("", 0, 0), 0u);
}
