/*
 * Checks how a star climbs the picture, wraps at the top and gets its first place and grey. A
 * table of single steps drives StarField::move, and a further test takes two steps through the
 * wrap. The seeding tests depend on the shared sequence behind Platform::Rnd, so each restarts it
 * before calling StarField::seed, which makes the drawn values repeatable.
 */
#include "platform/process/randomgenerator.h"
#include "app/rounding.h"
#include "about/starfield.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct MoveCase
{
    const char *name;
    double y;
    int brightness;
    float bufferHeight;
    double expectedY;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MoveCase; a failing case is then reported by name.
void PrintTo(const MoveCase &c, std::ostream *out)
{
    *out << c.name;
}

// One step subtracts brightness / 100 from y: 100 - 255 / 100 gives 97.45. A result below zero
// becomes the buffer height, so 1 - 1.01 gives 221, while 1 - 1.00 gives 0 and stays.
const std::vector<MoveCase> moveCases = {
    { "DarkStarStandsStill", 100.0, 0, 221, 100.0 },
    { "BrightestRisesTwoAndAHalf", 100.0, 255, 221, 97.45 },
    { "DimRisesAFraction", 10.0, 1, 221, 9.99 },
    // Exactly at the top is still on the picture.
    { "ReachingTheTopStays", 1.0, 100, 221, 0.0 },
    { "PastTheTopComesBackAtTheBottom", 1.0, 101, 221, 221.0 },
    { "ComesBackAtThisBuffersHeight", 0.5, 200, 220, 220.0 },
};

class StarMove : public testing::TestWithParam<MoveCase>
{
};

TEST_P(StarMove, risesByBrightnessOverAHundred)
{
    const MoveCase &c = GetParam();
    Star star;
    star.X = 42.25;
    star.Y = c.y;
    star.Brightness = static_cast<std::uint8_t>(c.brightness);
    star.Color = makeColorValue(c.brightness, c.brightness, c.brightness);
    StarField::move(star, c.bufferHeight);
    EXPECT_DOUBLE_EQ(star.Y, c.expectedY);
    // Only the height changes: the star keeps its column and its grey.
    EXPECT_EQ(star.X, 42.25);
    EXPECT_EQ(star.Brightness, c.brightness);
    EXPECT_EQ(star.Color, makeColorValue(c.brightness, c.brightness, c.brightness));
}

INSTANTIATE_TEST_SUITE_P(AboutStarField, StarMove, testing::ValuesIn(moveCases),
                         rowName);

TEST(AboutStarField, wrappedStarRisesAgainFromTheBottom)
{
    Star star;
    star.Y = 0.5;
    star.Brightness = 100;
    StarField::move(star, 221);
    ASSERT_EQ(star.Y, 221.0);
    StarField::move(star, 221);
    EXPECT_DOUBLE_EQ(star.Y, 220.0);
}

TEST(AboutStarField, seedTakesThreeDrawsPerStarInIndexOrder)
{
    Platform::restartRandomSequence();
    std::vector<double> draws;
    // Three draws for each star plus one more, which shows where the sequence stands after
    // seeding.
    for (int i = 0; i < 3 * (StarField::UpperBound + 1) + 1; ++i)
        draws.push_back(Platform::Rnd());

    Platform::restartRandomSequence();
    StarField::Array stars;
    StarField::seed(stars, 365, 221);
    // Star i owns draws 3i, 3i + 1 and 3i + 2, for X, Y and brightness; the last index catches a
    // drift that the first two would miss.
    for (int i : { 0, 1, StarField::UpperBound }) {
        SCOPED_TRACE(i);
        const Star &star = stars[std::size_t(i)];
        EXPECT_EQ(star.X, draws[std::size_t(3 * i)] * 365);
        EXPECT_EQ(star.Y, draws[std::size_t(3 * i + 1)] * 221);
        EXPECT_EQ(star.Brightness, RoundToInt16(draws[std::size_t(3 * i + 2)] * 255));
    }
    // 903 draws in all: the next one is the helix's.
    EXPECT_EQ(Platform::Rnd(), draws.back());
}

TEST(AboutStarField, seededStarsAreGreyAndInsideThePicture)
{
    Platform::restartRandomSequence();
    StarField::Array stars;
    StarField::seed(stars, 365, 221);
    // Both extremes start at the opposite end, so the first star replaces them.
    int darkest = 255;
    int brightest = 0;
    for (const Star &star : stars) {
        EXPECT_GE(star.X, 0);
        EXPECT_LT(star.X, 365);
        EXPECT_GE(star.Y, 0);
        EXPECT_LT(star.Y, 221);
        EXPECT_EQ(star.Color, makeColorValue(star.Brightness, star.Brightness, star.Brightness));
        darkest = std::min<int>(darkest, star.Brightness);
        brightest = std::max<int>(brightest, star.Brightness);
    }
    // The whole range of greys, not a constant.
    EXPECT_LT(darkest, 10);
    EXPECT_GT(brightest, 245);
}

} // namespace
