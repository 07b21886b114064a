/*
 * Pins down the numeric edge cases of the rounding, checked addition and colour packing helpers.
 * Two tables of named rows drive the 16-bit rounding tests, one for values that must give a result
 * and one for values that must raise an error. The first table also runs through the 32-bit
 * rounding, so its expected values have to hold for both widths. Plain tests cover the 32-bit
 * limits, the sums and the colours.
 */
#include "app/colorvalue.h"
#include "app/rounding.h"
#include "app/runtimeerror.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct RoundCase
{
    const char *name;
    double value;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type; a failure then shows the row's name instead of its raw bytes.
void PrintTo(const RoundCase &row, std::ostream *os)
{
    *os << row.name;
}


class RoundToInt16Test : public ::testing::TestWithParam<RoundCase> {};

// Ties go to the even neighbour, in both directions.
TEST_P(RoundToInt16Test, roundsHalfToEven)
{
    EXPECT_EQ(RoundToInt16(GetParam().value), GetParam().expected);
    EXPECT_EQ(RoundToInt32(GetParam().value), GetParam().expected);
}

// The smallest row is a tie whose even neighbour is still in range: -32768.5 lies between -32769
// and -32768 and gives -32768.
INSTANTIATE_TEST_SUITE_P(Rounding, RoundToInt16Test,
                         ::testing::Values(RoundCase { "half", 0.5, 0 }, RoundCase { "oneAndHalf", 1.5, 2 },
                                           RoundCase { "twoAndHalf", 2.5, 2 },
                                           RoundCase { "minusHalf", -0.5, 0 },
                                           RoundCase { "minusOneAndHalf", -1.5, -2 },
                                           RoundCase { "justBelowHalf", 0.49999999, 0 },
                                           RoundCase { "ordinary", 127.6, 128 },
                                           RoundCase { "largest", 32767.4, 32767 },
                                           RoundCase { "smallest", -32768.5, -32768 }),
                         rowName);

struct OverflowCase
{
    const char *name;
    double value;
};

void PrintTo(const OverflowCase &row, std::ostream *os)
{
    *os << row.name;
}


class RoundOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

// Out of range, or not a number at all, is the overflow error.
TEST_P(RoundOverflowTest, raisesOverflow)
{
    try {
        RoundToInt16(GetParam().value);
        // Reached only when the call returns normally. An exception of another type is not caught
        // below and fails the test too.
        FAIL() << "no error";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.kind(), RuntimeError::Overflow);
    }
}

// 32767.5 ties between 32767 and 32768; the even one is 32768, one past the limit. -32768.51 is
// beyond the tie and rounds to -32769.
INSTANTIATE_TEST_SUITE_P(Rounding, RoundOverflowTest,
                         ::testing::Values(OverflowCase { "aboveRange", 32767.5 },
                                           OverflowCase { "belowRange", -32768.51 },
                                           OverflowCase { "nan", std::numeric_limits<double>::quiet_NaN() },
                                           OverflowCase { "infinity", std::numeric_limits<double>::infinity() }),
                         rowName);

TEST(Rounding, int32LimitsAndOverflow)
{
    EXPECT_EQ(RoundToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(RoundToInt32(-2147483648.5), std::numeric_limits<std::int32_t>::min());
    // The tie goes to the even 2147483648, which no longer fits, while .4 above still rounds down
    // to the limit.
    EXPECT_THROW(RoundToInt32(2147483647.5), RuntimeError);
    EXPECT_THROW(RoundToInt32(std::nan("")), RuntimeError);
}

TEST(Rounding, checkedAdditionRefusesToWrap)
{
    // Both sums land exactly on a limit; the two after them go one past it.
    EXPECT_EQ(addInt16(32000, 767), 32767);
    EXPECT_EQ(addInt16(-32000, -768), -32768);
    EXPECT_THROW(addInt16(32767, 1), RuntimeError);
    EXPECT_THROW(addInt16(-32768, -1), RuntimeError);
}

TEST(ColorValue, packsRedInTheLowByte)
{
    EXPECT_EQ(makeColorValue(255, 0, 0), 255u);
    EXPECT_EQ(makeColorValue(0, 0, 255), 16711680u);
    EXPECT_EQ(makeColorValue(0x12, 0x34, 0x56), 0x00563412u);
    // A pixel holds red in the high colour byte, so red 0x12 and blue 0x56 trade places. The top
    // byte becomes 0xff on the way to a pixel and is dropped on the way back.
    EXPECT_EQ(colorToPixel(0x00563412u), 0xff123456u);
    EXPECT_EQ(pixelToColor(0xff123456u), 0x00563412u);
}

} // namespace
