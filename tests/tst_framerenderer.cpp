#include "helix/framerenderer.h"
#include "settings/storedsettings.h"
#include "helix/helixmodel.h"
#include "app/runtimeerror.h"
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr ColorValue AtomA = makeColorValue(255, 0, 0);
constexpr ColorValue AtomB = makeColorValue(0, 0, 255);
constexpr ColorValue Rung = makeColorValue(0, 255, 0);
constexpr std::int16_t CenterX = 160;

// The defaults, as start-up leaves them, in the designed 319 x 403 buffer.
class FrameRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HelixOptions options = StoredSettings::defaultOptions();
        options.ColorA = AtomA;
        options.ColorB = AtomB;
        model.storeFields(options);
        model.allocateLines();
        model.SetColors(HelixModel::True);
        model.updateTiltFactor();
        buffer.create(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
    }

    std::set<int> litRowsInColumn(int x) const
    {
        std::set<int> rows;
        for (int y = 0; y < buffer.height(); ++y)
            if (buffer.pixel(x, y) != 0)
                rows.insert(y);
        return rows;
    }

    int litPixels() const
    {
        int count = 0;
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x)
                count += buffer.pixel(x, y) != 0;
        return count;
    }

    HelixModel model;
    Surface buffer;
};

TEST_F(FrameRendererTest, rungHeightsKeepTheMiddleOfTheStackFixed)
{
    // No width and one-pixel atoms: every rung is one dot on the axis.
    model.setDNAWidth(0);
    model.setAtom(1);
    FrameRenderer::renderFrame(model, buffer, CenterX);
    const std::set<int> rows = litRowsInColumn(CenterX);
    EXPECT_EQ(rows.size(), 51u);
    EXPECT_EQ(*rows.begin(), 144);
    EXPECT_TRUE(rows.count(146));
    EXPECT_TRUE(rows.count(195));
    EXPECT_EQ(*rows.rbegin(), 246);
    EXPECT_EQ(buffer.pixel(CenterX, 195), AtomB);
    EXPECT_EQ(litPixels(), 51);
}

TEST_F(FrameRendererTest, frameAdvancesEveryPhaseOnceAndWrapsAt360)
{
    model.setFart(1.5);
    model.Lines()[0].Phase = 359;
    model.Lines()[1].Phase = 100;
    FrameRenderer::renderFrame(model, buffer, CenterX);
    EXPECT_DOUBLE_EQ(model.Lines()[0].Phase, 0.5);
    EXPECT_DOUBLE_EQ(model.Lines()[1].Phase, 101.5);
}

TEST_F(FrameRendererTest, rungLineRunsFromBToAWithoutItsEndPixel)
{
    model.setAtom(1);
    FrameRenderer::drawLine(model, buffer, CenterX, 90, 200, Rung);
    // Phase 90: atom A 50 pixels right of the axis, B 50 pixels left.
    EXPECT_EQ(buffer.pixel(210, 200), AtomA);
    EXPECT_EQ(buffer.pixel(209, 200), Rung);
    EXPECT_EQ(buffer.pixel(110, 200), Rung);
    EXPECT_EQ(buffer.pixel(109, 200), 0u);
    EXPECT_EQ(buffer.pixel(211, 200), 0u);
    EXPECT_EQ(litPixels(), 101);
}

TEST_F(FrameRendererTest, atomBIsDrawnOverAtomA)
{
    model.setAtom(10);
    model.setDNAWidth(2);
    FrameRenderer::drawLine(model, buffer, CenterX, 90, 200, Rung);
    // The dots overlap around the axis; B, drawn second, covers A there.
    EXPECT_EQ(buffer.pixel(CenterX, 196), AtomB);
    EXPECT_EQ(buffer.pixel(CenterX + 6, 200), AtomA);
}

struct FoldCase
{
    const char *name;
    double degrees;
    int ax; // atom A, offset from the axis and from y
    int ay;
    int bx;
    int by;
};

void PrintTo(const FoldCase &row, std::ostream *os)
{
    *os << row.name;
}

class IndexFoldingTest : public FrameRendererTest, public ::testing::WithParamInterface<FoldCase> {};

// The phase picks table rows by rounding with ties to even; B's row, the
// phase plus 180, folds back only above 360.
TEST_P(IndexFoldingTest, atomsSitAtTheirTableRows)
{
    const FoldCase &c = GetParam();
    model.setAtom(1);
    model.setAngle(0); // flat tables: atoms on the rung's own row
    FrameRenderer::drawLine(model, buffer, CenterX, c.degrees, 200, 0);
    if (c.bx == c.ax && c.by == c.ay) {
        // Both on one pixel: B is drawn last.
        EXPECT_EQ(buffer.pixel(CenterX + c.bx, 200 + c.by), AtomB);
        return;
    }
    EXPECT_EQ(buffer.pixel(CenterX + c.ax, 200 + c.ay), AtomA);
    EXPECT_EQ(buffer.pixel(CenterX + c.bx, 200 + c.by), 0u); // the black rung line starts on B
}

INSTANTIATE_TEST_SUITE_P(Folding, IndexFoldingTest,
                         ::testing::Values(FoldCase { "halfRoundsToZero", 0.5, 0, 0, 0, 0 },
                                           FoldCase { "oneAndHalfRoundsToTwo", 1.5, 2, 0, -2, 0 },
                                           FoldCase { "twoAndHalfRoundsToTwo", 2.5, 2, 0, -2, 0 },
                                           FoldCase { "halfTurnUsesRow360ForB", 180, 0, 0, 0, 0 },
                                           FoldCase { "roundsUpTo360", 359.6, 0, 0, 0, 0 },
                                           FoldCase { "quarter", 90, 50, 0, -50, 0 }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FrameRendererTest, tiltedTablesPlaceAtomsAboveAndBelow)
{
    model.setAtom(1);
    // 0.5 and 359.6 use rows 0 and 360: A below the rung's centre, B above.
    for (double degrees : { 0.5, 180.0, 359.6 }) {
        buffer.fillBlack(0, 0, buffer.width(), buffer.height());
        FrameRenderer::drawLine(model, buffer, CenterX, degrees, 200, Rung);
        const int aRow = degrees == 180.0 ? 200 - 35 : 200 + 35;
        const int bRow = degrees == 180.0 ? 200 + 35 : 200 - 35;
        EXPECT_EQ(buffer.pixel(CenterX, aRow), AtomA) << degrees;
        EXPECT_EQ(buffer.pixel(CenterX, bRow), Rung) << degrees;
        EXPECT_EQ(buffer.pixel(CenterX, (aRow + bRow) / 2), Rung) << degrees;
    }
}

TEST_F(FrameRendererTest, phaseOutsideTheTablesIsAnError)
{
    EXPECT_THROW(FrameRenderer::drawLine(model, buffer, CenterX, 360.6, 200, Rung), RuntimeError);
    EXPECT_THROW(FrameRenderer::drawLine(model, buffer, CenterX, -0.6, 200, Rung), RuntimeError);
}

TEST_F(FrameRendererTest, tallestHelixIsClippedAtTheBottomEdge)
{
    model.setNumberOfLines(300);
    model.setAngle(0);
    FrameRenderer::renderFrame(model, buffer, CenterX);
    // Flat: rung i at y = 20 + 7 i, so rung 54 (y 398) is the last one visible.
    EXPECT_NE(buffer.pixel(CenterX, 20), 0u);
    bool nearBottom = false;
    for (int x = 0; x < buffer.width(); ++x)
        nearBottom |= buffer.pixel(x, 398) != 0;
    EXPECT_TRUE(nearBottom);
    for (int x = 0; x < buffer.width(); ++x)
        for (int y = 0; y < 18; ++y)
            ASSERT_EQ(buffer.pixel(x, y), 0u);
}

TEST_F(FrameRendererTest, endOnHelixBelowTheBufferShowsNothing)
{
    model.setNumberOfLines(300);
    model.setAngle(30); // tilt 90: every rung at y = 1050 + 20
    FrameRenderer::renderFrame(model, buffer, CenterX);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(FrameRendererTest, defaultFrameIsCentredOnColumn160)
{
    FrameRenderer::renderFrame(model, buffer, CenterX);
    int left = buffer.width();
    int right = -1;
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            if (buffer.pixel(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Radius 50 plus the atoms' round dots.
    EXPECT_GE(left, 160 - 52);
    EXPECT_LE(right, 160 + 53);
    EXPECT_LE(left, 160 - 48);
    EXPECT_GE(right, 160 + 48);
}

} // namespace
