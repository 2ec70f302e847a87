#include "platform/fileversion.h"

#include <gtest/gtest.h>

namespace myr {
namespace {

TEST(FormatVersion, FourPartsJoinedByDots)
{
    EXPECT_EQ(FormatVersion(FileVersion{{5, 1, 0, 2}, {}}), "5.1.0.2");
    EXPECT_EQ(FormatVersion(FileVersion{{65535, 0, 0, 65535}, {}}), "65535.0.0.65535");
}

}  // namespace
}  // namespace myr
