/*
 * Checks how a helix model turns its width, tilt, step, rung count and colour scheme into offset
 * tables, rung phases and rung colours. The fixture takes a model through its start-up calls;
 * tests then change a setting and read the derived values straight back, so a setter that failed
 * to recompute them would show. The expected numbers rest on the defaults: a width of 50, a tilt
 * factor of 50 times the sine of 45 degrees, a step of 10 degrees and 51 rungs. The scheme cases
 * build a model of their own and look only at colours.
 */
#include "helix/helixmodel.h"
#include "settings/storedsettings.h"
#include "app/runtimeerror.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A model as start-up leaves it with the defaults: rungs allocated and
// seeded, tables built.
class HelixModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The options go in before the rungs are allocated and the tables computed, since both are
        // derived from them.
        model.storeFields(StoredSettings::defaultOptions());
        model.allocateLines();
        model.SetColors(HelixModel::True);
        model.updateTiltFactor();
    }

    HelixModel model;
};

TEST_F(HelixModelTest, defaultTables)
{
    // 50 times the sine of 45 degrees is 35.355, which the vertical table below rounds to 35.
    EXPECT_NEAR(model.TiltFactor(), 35.355, 0.001);
    EXPECT_EQ(model.XOffset(0), 0);
    // Horizontal offsets are the width times the sine of the angle, vertical ones the tilt factor
    // times the cosine.
    EXPECT_EQ(model.XOffset(90), 50);
    EXPECT_EQ(model.XOffset(270), -50);
    // sin of 180 and 360 through the ten-place factor is a tiny non-zero.
    EXPECT_EQ(model.XOffset(180), 0);
    EXPECT_EQ(model.XOffset(360), 0);
    EXPECT_EQ(model.YOffset(0), 35);
    EXPECT_EQ(model.YOffset(90), 0);
    EXPECT_EQ(model.YOffset(180), -35);
    EXPECT_EQ(model.YOffset(360), 35);
}

TEST_F(HelixModelTest, degreeUsesTheTenPlaceFactor)
{
    // The comparison is exact on purpose: the product is 3.14159265, about 4e-9 short of pi, so a
    // factor taken from std::numbers::pi would fail both checks.
    EXPECT_EQ(HelixModel::Degree(180), 180 * 0.0174532925);
    EXPECT_NE(HelixModel::Degree(180), std::numbers::pi);
}

// Both 0 and 360 are valid, which makes 361 entries. The first index past either end throws
// instead of wrapping round.
TEST_F(HelixModelTest, tablesRejectIndicesOutside0To360)
{
    EXPECT_THROW(model.XOffset(361), RuntimeError);
    EXPECT_THROW(model.YOffset(-1), RuntimeError);
}

// The sine of 0 makes the tilt factor 0, and with it every vertical offset. Horizontal offsets
// don't depend on the tilt and keep their 50.
TEST_F(HelixModelTest, tiltZeroFlattensTheVerticalOffsets)
{
    model.setAngle(0);
    EXPECT_EQ(model.Tilt(), 0);
    for (int d = 0; d <= 360; ++d)
        ASSERT_EQ(model.YOffset(d), 0) << d;
    EXPECT_EQ(model.XOffset(90), 50);
}

// The setter takes a third of the tilt, so 10/3 gives a tilt of 10 degrees, and it refreshes the
// tilt factor without a separate updateTiltFactor call.
TEST_F(HelixModelTest, angleIsAThirdOfTheTilt)
{
    model.setAngle(10.0 / 3);
    EXPECT_DOUBLE_EQ(model.Tilt(), 10);
    EXPECT_DOUBLE_EQ(model.Angle(), 10.0 / 3);
    EXPECT_NEAR(model.TiltFactor(), std::sin(HelixModel::Degree(10)) * 50, 1e-12);
}

// The width scales both tables: 150 times the sine of 45 degrees is 106.07, stored as 106.
TEST_F(HelixModelTest, widthRebuildsTheTables)
{
    model.setDNAWidth(150);
    EXPECT_EQ(model.XOffset(90), 150);
    EXPECT_EQ(model.YOffset(0), 106);
}

// Rung i starts at (i + 1) * 10 modulo 360: rung 35 reaches 360 and wraps to 0, rung 50 reaches
// 510 and wraps to 150. A count of 50 gives 51 rungs, as both ends are included.
TEST_F(HelixModelTest, phasesFollowTheStepModulo360)
{
    const auto &lines = model.Lines();
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[0].Phase, 10);
    EXPECT_EQ(lines[1].Phase, 20);
    EXPECT_EQ(lines[35].Phase, 0);
    EXPECT_EQ(lines[50].Phase, 150);
}

TEST_F(HelixModelTest, gradientEndsAndTiedMiddle)
{
    model.setNumberOfLines(20);
    const auto &lines = model.Lines();
    ASSERT_EQ(lines.size(), 21u);
    // Red sits in the lowest byte, so 255 is pure red and 16711680, which is 255 * 65536, is pure
    // blue.
    EXPECT_EQ(lines[0].Color, 255u);
    EXPECT_EQ(lines[20].Color, 16711680u);
    // a = b = 127.5: both round to the even 128, so the two add up to 256.
    EXPECT_EQ(lines[10].Color, makeColorValue(128, 0, 128));
}

struct StepCase
{
    const char *name;
    std::int16_t degrees;
};

// googletest finds this through the argument's namespace, so it must stay beside the type;
// otherwise failures print the row as raw bytes.
void PrintTo(const StepCase &row, std::ostream *os)
{
    *os << row.name;
}


class PhaseStepTest : public HelixModelTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PhaseStepTest, fullTurnAndNoTurnGiveEveryRungPhaseZero)
{
    model.setDegrees(GetParam().degrees);
    for (const HelixLine &line : model.Lines())
        ASSERT_EQ(line.Phase, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, PhaseStepTest,
                         ::testing::Values(StepCase { "fullTurn", 360 }, StepCase { "none", 0 }),
                         rowName);

// 123.25 is no multiple of the step, so finding it again proves the phases were left alone. Rung 7
// reseeds to 8 * 10 = 80, even when setDegrees is given the step already in force.
TEST_F(HelixModelTest, schemeChangeKeepsPhasesButStepAndCountReseed)
{
    for (HelixLine &line : model.Lines())
        line.Phase = 123.25;
    model.setListIndex(3);
    EXPECT_EQ(model.Lines()[7].Phase, 123.25);
    EXPECT_EQ(model.Lines()[0].Color, 255u);

    model.setDegrees(10);
    EXPECT_EQ(model.Lines()[7].Phase, 80);

    // Spoil the phases again, so that the 80 below can only come from the change of count.
    for (HelixLine &line : model.Lines())
        line.Phase = 123.25;
    model.setNumberOfLines(30);
    EXPECT_EQ(model.Lines().size(), 31u);
    EXPECT_EQ(model.Lines()[7].Phase, 80);
}

TEST_F(HelixModelTest, schemeOutsideTheTableLeavesColours)
{
    model.setListIndex(40);
    model.setNumberOfLines(10);
    // A freshly allocated array stays black.
    for (const HelixLine &line : model.Lines())
        EXPECT_EQ(line.Color, 0u);
    // Scheme 1 puts red on the top rung, so a reset to black by the index of -1 would be noticed.
    model.setListIndex(1);
    const ColorValue top = model.Lines()[0].Color;
    model.setListIndex(-1);
    EXPECT_EQ(model.Lines()[0].Color, top);
}

// Only indices 0 and 1 hold a colour. Writing to index 2 must not disturb them, and reading
// outside them gives 0.
TEST_F(HelixModelTest, atomColoursByIndex)
{
    model.SetColor(0x123456, 0);
    model.SetColor(0x654321, 1);
    model.SetColor(0x999999, 2);
    EXPECT_EQ(model.GetColor(0), 0x123456u);
    EXPECT_EQ(model.GetColor(1), 0x654321u);
    EXPECT_EQ(model.GetColor(2), 0u);
    EXPECT_EQ(model.GetColor(-1), 0u);
}

TEST_F(HelixModelTest, countOfZeroDividesByZero)
{
    try {
        model.setNumberOfLines(0);
        FAIL() << "no error";
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.kind(), RuntimeError::DivisionByZero);
    }
}

struct SchemeCase
{
    const char *name;
    std::int16_t index;
    ColorValue top;
    ColorValue bottom;
};

void PrintTo(const SchemeCase &row, std::ostream *os)
{
    *os << row.name;
}


// Not derived from HelixModelTest: setListIndex alone has to colour the rungs here, without a
// SetColors call before it.
class SchemeTest : public ::testing::TestWithParam<SchemeCase> {};

// The top rung has the first colour of the scheme's name, the bottom rung the second.
TEST_P(SchemeTest, topAndBottomColours)
{
    HelixModel model;
    model.storeFields(StoredSettings::defaultOptions());
    model.allocateLines();
    model.setListIndex(GetParam().index);
    EXPECT_EQ(model.Lines().front().Color, GetParam().top);
    EXPECT_EQ(model.Lines().back().Color, GetParam().bottom);
}

constexpr ColorValue Red = makeColorValue(255, 0, 0);
constexpr ColorValue Green = makeColorValue(0, 255, 0);
constexpr ColorValue Blue = makeColorValue(0, 0, 255);
constexpr ColorValue Yellow = makeColorValue(255, 255, 0);
constexpr ColorValue Lilac = makeColorValue(255, 0, 255);
constexpr ColorValue White = makeColorValue(255, 255, 255);
// Equal to Lilac; the two names only follow the scheme names they appear in.
constexpr ColorValue Pink = makeColorValue(255, 0, 255);
constexpr ColorValue LightBlue = makeColorValue(0, 255, 255);

INSTANTIATE_TEST_SUITE_P(
        Schemes, SchemeTest,
        ::testing::Values(SchemeCase { "RedBlue", 0, Red, Blue }, SchemeCase { "RedGreen", 1, Red, Green },
                          SchemeCase { "RedYellow", 2, Red, Yellow }, SchemeCase { "RedLilac", 3, Red, Lilac },
                          SchemeCase { "RedWhite", 4, Red, White }, SchemeCase { "RedRed", 5, Red, Red },
                          SchemeCase { "BlueRed", 6, Blue, Red }, SchemeCase { "BluePink", 7, Blue, Pink },
                          SchemeCase { "BlueLightBlue", 8, Blue, LightBlue },
                          SchemeCase { "BlueGreen", 9, Blue, Green }, SchemeCase { "BlueWhite", 10, Blue, White },
                          SchemeCase { "BlueBlue", 11, Blue, Blue }, SchemeCase { "GreenYellow", 12, Green, Yellow },
                          SchemeCase { "GreenRed", 13, Green, Red },
                          SchemeCase { "GreenLightBlue", 14, Green, LightBlue },
                          SchemeCase { "GreenBlue", 15, Green, Blue },
                          SchemeCase { "GreenWhite", 16, Green, White },
                          SchemeCase { "GreenGreen", 17, Green, Green }),
        rowName);

} // namespace
