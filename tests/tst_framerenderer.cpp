/*
 * Checks the pixels and phases FrameRenderer leaves when it draws a HelixModel into a Surface. The
 * first tests pin single rungs and whole frames with numbers worked out by hand. ReferenceFrame
 * then draws the same frames slowly, on pixels of its own and from a copy of the model, and the
 * two must agree pixel for pixel even when a frame overflows. Last, HelixLoop runs the renderer
 * under AnimationTurn for one second of a simulated clock, to show that the helix turns equally
 * far at different refresh rates.
 */
#include "helix/animationturn.h"
#include "helix/framerenderer.h"
#include "settings/storedsettings.h"
#include "helix/helixmodel.h"
#include "app/rounding.h"
#include "app/runtimeerror.h"
#include "platform/display/surface.h"
#include "tests/plaindrawing.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace {

// Three pure colours, so a pixel's value tells whether atom A, atom B or the rung line was drawn
// there last.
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
    // Rung 0 lies on row 144 and the last on 246, both 51 rows from the middle one on 195, where
    // rung 25 would also be without tilt (20 + 7 * 25). The rungs are about two rows apart (102 /
    // 50), so no two share a row and the set holds all 51.
    const std::set<int> rows = litRowsInColumn(CenterX);
    EXPECT_EQ(rows.size(), 51u);
    EXPECT_EQ(*rows.begin(), 144);
    EXPECT_TRUE(rows.count(146));
    EXPECT_TRUE(rows.count(195));
    EXPECT_EQ(*rows.rbegin(), 246);
    // Atom A's dot lies under B's, and a line of no length draws nothing, so B's colour is left.
    EXPECT_EQ(buffer.pixel(CenterX, 195), AtomB);
    EXPECT_EQ(litPixels(), 51);
}

TEST_F(FrameRendererTest, frameAdvancesEveryPhaseOnceAndWrapsAt360)
{
    model.setFart(1.5);
    // 359 + 1.5 is 360.5, which wraps to 0.5; the second line stays below 360 and is not wrapped.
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
    // The line starts on B and covers its one-pixel dot; it stops at 209, short of A. Columns 110
    // to 209 make 100 pixels, and A's dot brings the count below to 101.
    EXPECT_EQ(buffer.pixel(209, 200), Rung);
    EXPECT_EQ(buffer.pixel(110, 200), Rung);
    EXPECT_EQ(buffer.pixel(109, 200), 0u);
    EXPECT_EQ(buffer.pixel(211, 200), 0u);
    EXPECT_EQ(litPixels(), 101);
}

TEST_F(FrameRendererTest, atomBIsDrawnOverAtomA)
{
    model.setAtom(10);
    // At phase 90 a width of 2 puts A at column 162 and B at 158. Dots 10 pixels wide both reach
    // (160, 196), which is clear of the rung line, so there the order of the atoms alone decides
    // the colour. Column 166 is within reach of A but not of B.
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
    // The line is black: it blots out B, where it starts, and spares A, where it ends, so the two
    // atoms can be told apart.
    FrameRenderer::drawLine(model, buffer, CenterX, c.degrees, 200, 0);
    if (c.bx == c.ax && c.by == c.ay) {
        // Both on one pixel: B is drawn last.
        EXPECT_EQ(buffer.pixel(CenterX + c.bx, 200 + c.by), AtomB);
        return;
    }
    EXPECT_EQ(buffer.pixel(CenterX + c.ax, 200 + c.ay), AtomA);
    EXPECT_EQ(buffer.pixel(CenterX + c.bx, 200 + c.by), 0u); // the black rung line starts on B
}

// 1.5 and 2.5 both round to row 2, where 50 * sin 2° is 1.74 and gives offset 2; B's 181.5 and
// 182.5 both give row 182 and offset -2. At 180 B uses row 360 as it is, while 359.6 makes 540 for
// B, which folds back to 180.
INSTANTIATE_TEST_SUITE_P(Folding, IndexFoldingTest,
                         ::testing::Values(FoldCase { "halfRoundsToZero", 0.5, 0, 0, 0, 0 },
                                           FoldCase { "oneAndHalfRoundsToTwo", 1.5, 2, 0, -2, 0 },
                                           FoldCase { "twoAndHalfRoundsToTwo", 2.5, 2, 0, -2, 0 },
                                           FoldCase { "halfTurnUsesRow360ForB", 180, 0, 0, 0, 0 },
                                           FoldCase { "roundsUpTo360", 359.6, 0, 0, 0, 0 },
                                           FoldCase { "quarter", 90, 50, 0, -50, 0 }),
                         rowName);

TEST_F(FrameRendererTest, tiltedTablesPlaceAtomsAboveAndBelow)
{
    model.setAtom(1);
    // 0.5 and 359.6 use rows 0 and 360: A below the rung's centre, B above.
    for (double degrees : { 0.5, 180.0, 359.6 }) {
        // Without this the line of the phase before would still be there and would satisfy the
        // check of the middle row.
        buffer.fillBlack(0, 0, buffer.width(), buffer.height());
        FrameRenderer::drawLine(model, buffer, CenterX, degrees, 200, Rung);
        // 35 is 50 * sin 45°, the atoms' vertical offset at the default tilt; at a half turn the
        // atoms change places.
        const int aRow = degrees == 180.0 ? 200 - 35 : 200 + 35;
        const int bRow = degrees == 180.0 ? 200 + 35 : 200 - 35;
        EXPECT_EQ(buffer.pixel(CenterX, aRow), AtomA) << degrees;
        EXPECT_EQ(buffer.pixel(CenterX, bRow), Rung) << degrees;
        EXPECT_EQ(buffer.pixel(CenterX, (aRow + bRow) / 2), Rung) << degrees;
    }
}

TEST_F(FrameRendererTest, phaseOutsideTheTablesIsAnError)
{
    // 360.6 rounds to row 361 and -0.6 to row -1, just past the ends of the tables; 359.6 in the
    // test above still rounds to the last row, 360.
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
    // Rung 55 would be at row 405, past the last row, 402. What is cut off at the bottom must not
    // turn up above the first rung.
    for (int x = 0; x < buffer.width(); ++x)
        for (int y = 0; y < 18; ++y)
            ASSERT_EQ(buffer.pixel(x, y), 0u);
}

TEST_F(FrameRendererTest, endOnHelixBelowTheBufferShowsNothing)
{
    // Half the stack is 300 * 7 / 2 = 1050 rows, so even atoms 50 rows above their rung stay far
    // below the last row, 402.
    model.setNumberOfLines(300);
    model.setAngle(30); // tilt 90: every rung at y = 1050 + 20
    FrameRenderer::renderFrame(model, buffer, CenterX);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(FrameRendererTest, defaultFrameIsCentredOnColumn160)
{
    FrameRenderer::renderFrame(model, buffer, CenterX);
    // Starting values that fail the checks below if no pixel is lit: 319 is above 112, and -1 is
    // below 208.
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

// The frame drawn the plain way, one pixel at a time with a bounds test
// each: the whole buffer cleared, then every rung's atoms and line in turn.
// The fast renderer must give exactly these pixels.
class ReferenceFrame
{
public:
    ReferenceFrame(int width, int height)
        : m_width(width), m_height(height), m_pixels(std::size_t(width) * height, Black)
    {
    }

    // Advances the phases of the model it is given, as renderFrame does, so it needs a model of
    // its own: sharing one would turn the helix twice a frame.
    void render(HelixModel &model, std::int16_t centerX)
    {
        std::fill(m_pixels.begin(), m_pixels.end(), Black);
        std::vector<HelixLine> &lines = model.Lines();
        const int n = model.linesUpperBound();
        const double lineSpace = model.LineSpace();
        const std::int16_t half = RoundToInt16(HelixModel::halfStack(n, lineSpace));
        const double s = std::sin(HelixModel::Degree(model.Tilt()));
        // The bound is inclusive: an upper bound of 50 gives 51 rungs.
        for (int i = 0; i <= n; ++i) {
            HelixLine &line = lines[i];
            // The phase is stored before the rung is drawn, so when drawing throws, the rungs
            // after it keep their old phases. One subtraction is enough while the speed is below
            // 360: 359 + 7.3 is 366.3 and becomes 6.3.
            line.Phase += model.Fart();
            if (line.Phase >= 360)
                line.Phase -= 360;
            const std::int16_t y = RoundToInt16(HelixModel::rungRow(half, i, lineSpace, s));
            drawLine(model, centerX, line.Phase, y, line.Color);
        }
    }

    std::uint32_t pixel(int x, int y) const { return m_pixels[std::size_t(y) * m_width + x]; }

private:
    // QImage::pixel includes the alpha byte, so opaque black is this value and not the 0 the other
    // tests compare Surface::pixel with.
    static constexpr std::uint32_t Black = 0xff000000u;

    // Draws one rung in a fixed order, atom A, atom B, then the line from B to A, as later pixels
    // cover earlier ones.
    void drawLine(const HelixModel &model, std::int16_t centerX, double degrees, std::int16_t y, ColorValue color)
    {
        const std::int32_t p = RoundToInt32(degrees);
        std::int16_t o = RoundToInt16(degrees + 180);
        if (o > 360)
            o = addInt16(o, -360);
        const std::int16_t ax = addInt16(model.XOffset(p), centerX);
        const std::int16_t ay = addInt16(model.YOffset(p), y);
        const std::int16_t bx = addInt16(model.XOffset(o), centerX);
        const std::int16_t by = addInt16(model.YOffset(o), y);
        const std::int16_t ax1 = addInt16(ax, 1);
        const std::int16_t ay1 = addInt16(ay, 1);
        segment(ax, ay, ax1, ay1, model.Atom(), model.ColorA());
        // B's end is worked out only after A is drawn: should the sum overflow and throw, A's dot
        // is already in the frame, and the fast renderer has to leave the same pixels.
        const std::int16_t bx1 = addInt16(bx, 1);
        const std::int16_t by1 = addInt16(by, 1);
        segment(bx, by, bx1, by1, model.Atom(), model.ColorB());
        segment(bx, by, ax, ay, 1, color);
    }

    void plot(int x, int y, std::uint32_t value)
    {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
            m_pixels[std::size_t(y) * m_width + x] = value;
    }

    void segment(int x0, int y0, int x1, int y1, int penWidth, ColorValue color)
    {
        const std::uint32_t value = colorToPixel(color);
        if (penWidth <= 1) {
            // The end pixel is left out, so an atom of pen width 1 is the single pixel at (x0,
            // y0), although its segment runs one step right and down.
            Plain::line(x0, y0, x1, y1, [&](std::int64_t x, std::int64_t y) { plot(int(x), int(y), value); });
            return;
        }
        // Every pixel whose centre lies within half the pen's width of the
        // segment; only those inside the buffer are tried.
        const int dx = x1 - x0;
        const int dy = y1 - y0;
        const int reach = int(std::ceil(penWidth / 2.0));
        // These bounds are offsets from (x0, y0), cut to the buffer. Without the cut an atom of
        // 32767 would try about a billion pixels. For a dot wholly outside they cross and the
        // loops do not run: at y0 = 1070 with a pen of 3, top is -2 and bottom is 402 - 1070 =
        // -668.
        const int top = std::max(std::min(0, dy) - reach, -y0);
        const int bottom = std::min(std::max(0, dy) + reach, m_height - 1 - y0);
        const int left = std::max(std::min(0, dx) - reach, -x0);
        const int right = std::min(std::max(0, dx) + reach, m_width - 1 - x0);
        for (int py = top; py <= bottom; ++py) {
            for (int px = left; px <= right; ++px) {
                if (Plain::inPen(px, py, dx, dy, penWidth))
                    plot(x0 + px, y0 + py, value);
            }
        }
    }

    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

struct FrameCase
{
    const char *name;
    double tilt;
    int atom;
    int width;
    double lineSpace;
    int lines;
    int centerX;
};

void PrintTo(const FrameCase &row, std::ostream *os)
{
    *os << row.name;
}

class ReferenceFrameTest : public FrameRendererTest, public ::testing::WithParamInterface<FrameCase>
{
protected:
    void SetUp() override
    {
        // The base set-up comes first so that model.options() carries the test's atom colours. The
        // four calls at the end are then repeated, because the number of lines, the width and the
        // tilt have changed.
        FrameRendererTest::SetUp();
        const FrameCase &c = GetParam();
        HelixOptions options = model.options();
        options.Tilt = c.tilt;
        options.Atom = std::int16_t(c.atom);
        options.DNAWidth = std::int16_t(c.width);
        options.LineSpace = c.lineSpace;
        options.NumberOfLines = std::int16_t(c.lines);
        options.Fart = 7.3; // phases that are not whole degrees, wrapping at 360
        model.storeFields(options);
        model.allocateLines();
        model.SetColors(HelixModel::True);
        model.updateTiltFactor();
    }

    // The first pixel that differs from the reference, if any.
    std::optional<QPoint> firstDifference(const ReferenceFrame &reference) const
    {
        const QImage &image = buffer.image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != reference.pixel(x, y))
                    return QPoint(x, y);
        return std::nullopt;
    }

    // Whether every pixel that changed from before lies in changed.
    bool changesWithin(const QImage &before, const QRect &changed) const
    {
        const QImage &after = buffer.image();
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y) && !changed.contains(x, y))
                    return false;
        return true;
    }
};

// Frame after frame, each on what the last one left, the pixels are those of
// the plain per-pixel drawing on a cleared buffer, and what changed lies in
// the rectangle returned; a frame that overflows stops at the same pixel.
TEST_P(ReferenceFrameTest, framesMatchThePlainDrawing)
{
    const std::int16_t centerX = std::int16_t(GetParam().centerX);
    // Copied before the first frame, so both models start with the same phases and colours, and
    // each then advances by its own renderer.
    HelixModel referenceModel = model;
    ReferenceFrame reference(buffer.width(), buffer.height());
    for (int frame = 0; frame < 4; ++frame) {
        // A deep copy: QImage shares its pixels on plain assignment, and before must not depend on
        // the buffer the renderer is about to write to.
        const QImage before = buffer.image().copy();
        bool threw = false;
        QRect changed;
        try {
            changed = FrameRenderer::renderFrame(model, buffer, centerX);
        } catch (const RuntimeError &) {
            threw = true;
            // No rectangle came back, so a change anywhere in the buffer is accepted.
            changed = buffer.rect();
        }
        bool referenceThrew = false;
        try {
            reference.render(referenceModel, centerX);
        } catch (const RuntimeError &) {
            referenceThrew = true;
        }
        ASSERT_EQ(threw, referenceThrew) << "frame " << frame;
        const std::optional<QPoint> difference = firstDifference(reference);
        // The message is evaluated only when the assertion fails, so difference is read only when
        // it holds a point.
        ASSERT_FALSE(difference.has_value()) << "frame " << frame << " at " << difference->x() << ","
                                             << difference->y();
        ASSERT_TRUE(changesWithin(before, changed)) << "frame " << frame;
        if (threw)
            break;
    }
}

// The last two rows sit on either side of the 16-bit limit: 32000 + 160 = 32160 still fits, 32767
// + 160 = 32927 does not. With the centre at -151 and a width of 150 the atoms' centres stay left
// of column 0, and just their dots, 40 pixels wide, can reach in; with 401 the centres come in as
// far as column 251.
INSTANTIATE_TEST_SUITE_P(
        Options, ReferenceFrameTest,
        ::testing::Values(FrameCase { "defaults", 45, 3, 50, 7, 50, 160 },
                          FrameCase { "tilt0Atom1", 0, 1, 50, 7, 50, 160 },
                          FrameCase { "tilt15Atom2", 15, 2, 150, 1, 300, 160 },
                          FrameCase { "tilt30Atom3", 30, 3, 150, 1, 300, 160 },
                          FrameCase { "tilt45Atom10", 45, 10, 150, 1, 300, 160 },
                          FrameCase { "tilt60Atom10", 60, 10, 150, 1, 300, 160 },
                          FrameCase { "tilt75Atom2", 75, 2, 100, 3, 100, 160 },
                          FrameCase { "tilt75Atom10", 75, 10, 150, 1, 300, 160 },
                          FrameCase { "tilt90Atom10", 90, 10, 150, 1, 300, 160 },
                          FrameCase { "tilt90Atom1", 90, 1, 150, 1, 300, 160 },
                          FrameCase { "widthZero", 45, 3, 0, 7, 50, 160 },
                          FrameCase { "widthZeroAtom10", 90, 10, 0, 0.5, 300, 160 },
                          FrameCase { "lineSpaceBelowOne", 20, 3, 150, 0.3, 300, 160 },
                          FrameCase { "lineSpaceHalf", 60, 10, 150, 0.5, 300, 161 },
                          FrameCase { "largeAtomPartlyOff", 40, 150, 150, 7, 20, 160 },
                          FrameCase { "atomAlmostTheBuffer", 30, 399, 50, 7, 10, 160 },
                          FrameCase { "atomOverTheBuffer", 30, 700, 50, 7, 10, 160 },
                          FrameCase { "atomFarOverTheBuffer", 30, 32767, 50, 7, 10, 160 },
                          FrameCase { "atomsLeftOfTheBuffer", 45, 10, 150, 1, 300, -40 },
                          FrameCase { "negativeCentre", 30, 40, 150, 2, 100, -151 },
                          FrameCase { "oddCentre", 75, 3, 75, 4, 90, 161 },
                          FrameCase { "rightOfTheBuffer", 90, 10, 150, 1, 300, 401 },
                          FrameCase { "longLinesFarOff", 60, 2, 32000, 40, 30, 160 },
                          FrameCase { "overflowMidFrame", 10, 3, 32767, 7, 50, 160 }),
        rowName);

// A small helix after a large one: what the large one drew is cleared.
TEST_F(FrameRendererTest, smallerFrameClearsWhatTheLastOneDrew)
{
    model.setAtom(120);
    model.setDNAWidth(150);
    FrameRenderer::renderFrame(model, buffer, CenterX);
    model.setAtom(1);
    model.setDNAWidth(0);
    // Copied after the large frame, so it has the phases that frame left, and with the small atom
    // and width already set.
    HelixModel referenceModel = model;
    ReferenceFrame reference(buffer.width(), buffer.height());
    const QRect changed = FrameRenderer::renderFrame(model, buffer, CenterX);
    reference.render(referenceModel, CenterX);
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x)
            ASSERT_EQ(buffer.image().pixel(x, y), reference.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(litPixels(), 51);
    // The 51 dots lie in one column; a rectangle this wide shows that the cleared area is reported
    // too.
    EXPECT_GT(changed.width(), 200);
}

// A helix loop on the animation turn, on a screen of a given refresh rate,
// paced by the test's own clock: the event pump moves it to each deadline.
std::chrono::steady_clock::time_point loopClock;

void clockPump(std::chrono::steady_clock::time_point deadline, const AnimationTurn::Clock &,
               const std::function<bool()> &)
{
    // A deadline already past leaves the clock where it is, so time does not run backwards.
    loopClock = std::max(loopClock, deadline);
}

// The target AnimationTurn drives. It never ends and is always seen, so the rate, the limit and
// the sleep decide how many frames it draws; draw() counts them for the test.
class HelixLoop : public AnimationTarget
{
public:
    HelixLoop(double rate, double speed, std::int16_t sleep)
        : m_rate(rate)
    {
        HelixOptions options = StoredSettings::defaultOptions();
        options.Fart = speed;
        options.Sov = sleep;
        model.storeFields(options);
        model.allocateLines();
        model.SetColors(HelixModel::True);
        model.updateTiltFactor();
        buffer.create(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
    }

    // The frames of one second, to the millisecond.
    void runOneSecond()
    {
        // The clock is shared by the loops, so each run sets it back to the same start.
        loopClock = std::chrono::steady_clock::time_point(std::chrono::hours(1));
        // A 60 Hz refresh in whole nanoseconds is 16666666, and sixty of them end 40 ns short of a
        // second. Running to the full 1000 ms would let a 61st frame in; 999 ms lies safely
        // between the refreshes at 983.3 and 1000.
        const auto end = loopClock + std::chrono::milliseconds(999);
        AnimationTurn turn(clockPump, [] { return loopClock; });
        while (loopClock < end)
            turn.turn(*this);
    }

    bool hasEnded() override { return false; }
    bool isSeen() override { return true; }
    double refreshRate() override { return m_rate; }
    void draw(double advance) override
    {
        // advance scales the model's speed for this frame: half a step at 120 Hz, two steps at 30
        // Hz.
        FrameRenderer::renderFrame(model, buffer, CenterX, advance);
        ++frames;
    }
    void present() override {}
    int sleepAfterFrame() override { return model.Sov(); }

    HelixModel model;
    Surface buffer;
    int frames = 0;

private:
    double m_rate;
};

struct RateCase
{
    const char *name;
    double rate;
    double limit; // --max-fps, 0 for none
    std::int16_t sleep;
    int frames;
    // The frames are the design's own, pixel for pixel.
    bool designFrames;
};

void PrintTo(const RateCase &row, std::ostream *out)
{
    *out << row.name;
}

class FrameRateTest : public ::testing::TestWithParam<RateCase>
{
protected:
    // The limit is static and would outlive the test, slowing the loops of later ones; 0 means
    // none.
    void TearDown() override { AnimationTurn::setFrameRateLimit(0); }
};

// After one second the helix stands where it stands after one second at
// 60 Hz with the same sleep, at any refresh rate and frame-rate limit:
// each frame turns it by the speed times 60 / the rate the loop paces to.
// A sleep still means fewer frames and a slower helix, as at 60 Hz.
TEST_P(FrameRateTest, theHelixTurnsAsFarInASecondAtAnyRate)
{
    const RateCase &row = GetParam();
    // Sixty steps of 3.7 make 222 degrees; at 120 Hz, 120 steps of 1.85 must make the same.
    constexpr double Speed = 3.7;
    HelixLoop design(60, Speed, row.sleep);
    design.runOneSecond();
    // Set only once the 60 Hz loop has run, so that the limit applies to the loop under test and
    // not to the one it is measured against.
    AnimationTurn::setFrameRateLimit(row.limit);
    HelixLoop loop(row.rate, Speed, row.sleep);
    loop.runOneSecond();
    EXPECT_EQ(loop.frames, row.frames);
    // At 60 Hz a frame is a sleep or a refresh, whichever is longer.
    const int designFrames = row.sleep > 16 ? 1000 / row.sleep : 60;
    ASSERT_EQ(design.frames, designFrames);
    const auto &lines = loop.model.Lines();
    const auto &designLines = design.model.Lines();
    // A loop that is not run, for the phases the rungs start from.
    const HelixModel start = HelixLoop(60, Speed, row.sleep).model;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // std::remainder drops whole turns, so a phase that wrapped still compares equal. A rung
        // going from 300 by 222 degrees ends at 162: the difference is -138, and -138 - 222 is
        // -360, which leaves 0.
        const double turned = std::remainder(designLines[i].Phase - start.Lines()[i].Phase, 360);
        EXPECT_NEAR(std::remainder(turned - std::fmod(Speed * designFrames, 360), 360), 0, 1e-9) << "rung " << i;
        EXPECT_NEAR(std::remainder(lines[i].Phase - designLines[i].Phase, 360), 0, 1e-9) << "rung " << i;
        if (row.designFrames) {
            // Whole design steps repeat the same additions, so the phases must be exactly equal.
            // Scaled steps add up with other rounding errors, hence the tolerance above.
            EXPECT_EQ(lines[i].Phase, designLines[i].Phase) << "rung " << i;
        }
    }
    if (row.designFrames) {
        EXPECT_EQ(loop.buffer.image(), design.buffer.image());
    }
}

// A sleep of 10 ms at 144 Hz gives 100 frames of 0.6 steps: 100 * 2.22 is 222 degrees, as at 60
// Hz. One of 20 ms gives 50 frames of a whole step, just 185 degrees. At 59.94 Hz whole steps are
// expected too: a step scaled by 60 / 59.94, about 1.001, would fail the exact comparison.
INSTANTIATE_TEST_SUITE_P(
        Rates, FrameRateTest,
        ::testing::Values(RateCase { "at60", 60, 0, 0, 60, true },
                          RateCase { "at120", 120, 0, 0, 120, false },
                          RateCase { "at144", 144, 0, 0, 144, false },
                          RateCase { "at240", 240, 0, 0, 240, false },
                          RateCase { "at75", 75, 0, 0, 75, false },
                          RateCase { "at59_94", 59.94, 0, 0, 60, true },
                          RateCase { "at30", 30, 0, 0, 30, false },
                          RateCase { "noRateCountsAs60", 0, 0, 0, 60, true },
                          RateCase { "at240LimitedTo60", 240, 60, 0, 60, true },
                          RateCase { "at144LimitedTo100", 144, 100, 0, 100, false },
                          RateCase { "at144LimitedTo30", 144, 30, 0, 30, false },
                          RateCase { "limitAboveTheRate", 60, 144, 0, 60, true },
                          RateCase { "sleep10At60", 60, 0, 10, 60, true },
                          RateCase { "sleep10At144", 144, 0, 10, 100, false },
                          RateCase { "sleep20At60", 60, 0, 20, 50, true },
                          RateCase { "sleep20At240", 240, 0, 20, 50, true },
                          RateCase { "sleep40At120", 120, 0, 40, 25, true }),
        rowName);

} // namespace
