/*
 * Checks the drawing surface pixel by pixel, reading results back through pixel(), image() and
 * drawnRect(). Strokes on a small surface come first, then sweeps that compare each pixel with a
 * plain reference: Plain::line for pens of width 1 and Plain::inPen for wide dots. A dot here is a
 * segment one step right and down. Batches must match the same segments drawn one at a time, and a
 * surface created again must match a fresh one. Last, the surface's own counters bound the work
 * one shape may cost.
 */
#include "platform/display/surface.h"
#include "tests/plaindrawing.h"
#include "tests/rowname.h"

#include <QFont>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// All channels are full, so it differs from the 0 that pixel() gives for black.
constexpr ColorValue White = makeColorValue(255, 255, 255);

// Each test gets its own 20 by 10 surface, so valid pixels run from (0, 0) to (19, 9). The tests
// that draw across an edge depend on that size.
class SurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override { surface.create(20, 10); }

    // Counts each pixel that is not 0, whatever its colour. After checks of a few expected pixels,
    // this total catches strays elsewhere.
    int litPixels() const
    {
        int count = 0;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                count += surface.pixel(x, y) != 0;
        return count;
    }

    Surface surface;
};

TEST_F(SurfaceTest, startsBlackAndFillsBlack)
{
    // Nothing has been drawn yet, so this holds only if create() leaves the pixels black.
    EXPECT_EQ(litPixels(), 0);
    surface.setPixel(3, 4, White);
    EXPECT_EQ(surface.pixel(3, 4), White);
    // The rectangle reaches past the surface, so the fill has to clip itself.
    surface.fillBlack(-5, -5, 100, 100);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(SurfaceTest, thinSegmentLeavesOutItsEndPoint)
{
    surface.segment(2, 5, 7, 5, 1, White);
    for (int x = 2; x < 7; ++x)
        EXPECT_EQ(surface.pixel(x, 5), White) << x;
    // From x = 2 to 7 the pixels 2, 3, 4, 5 and 6 are lit, which makes the five counted below.
    EXPECT_EQ(surface.pixel(7, 5), 0u);
    EXPECT_EQ(litPixels(), 5);
}

TEST_F(SurfaceTest, oneStepDiagonalInAThinPenIsOnePixel)
{
    surface.segment(4, 4, 5, 5, 1, White);
    EXPECT_EQ(surface.pixel(4, 4), White);
    EXPECT_EQ(litPixels(), 1);
}

TEST_F(SurfaceTest, widePenPaintsARoundDotSymmetricAboutTheStroke)
{
    surface.segment(8, 4, 9, 5, 3, White);
    // Both ends are painted and the dot is symmetric about its middle.
    EXPECT_EQ(surface.pixel(8, 4), White);
    EXPECT_EQ(surface.pixel(9, 5), White);
    // Mirroring about the stroke's middle takes x to 17 - x and y to 9 - y, so (8, 4) lands on (9,
    // 5). Columns 18 and 19 are skipped because their mirrors, -1 and -2, lie off the surface.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(surface.pixel(x, y), surface.pixel(17 - x, 9 - y)) << x << "," << y;
    // Round, not square: the far corners of the bounding box stay black.
    EXPECT_EQ(surface.pixel(7, 6), 0u);
    EXPECT_EQ(surface.pixel(10, 3), 0u);
    // The box from (7, 3) to (10, 6) holds 16 pixels. The loose bounds leave the rim some freedom
    // but fail for a bare 3 by 3 block.
    EXPECT_GT(litPixels(), 9);
    EXPECT_LT(litPixels(), 20);
}

TEST_F(SurfaceTest, widerPensPaintMore)
{
    int previous = 0;
    for (int width : { 1, 2, 3, 5, 10 }) {
        // Without this, each count would cover all dots so far and not the current pen alone.
        surface.fillBlack(0, 0, 20, 10);
        surface.segment(9, 4, 10, 5, width, White);
        EXPECT_GT(litPixels(), previous) << width;
        previous = litPixels();
    }
}

TEST_F(SurfaceTest, drawingOutsideIsClippedWithoutError)
{
    surface.segment(-30, -3, 50, 3, 1, White);
    // The pen is centred outside the corner but reaches (0, 0), which the check below relies on.
    // The segment after it lies wholly to the right of the surface.
    surface.segment(-1, -1, 0, 0, 10, White);
    surface.segment(1000, 1000, 2000, -2000, 1, White);
    surface.segment(19, 9, 30, 30, 7, White);
    surface.setPixel(-1, 0, White);
    surface.setPixel(20, 10, White);
    EXPECT_EQ(surface.pixel(0, 0), White);
    EXPECT_EQ(surface.pixel(19, 9), White);
}

TEST_F(SurfaceTest, copyOfTheImageIsNotDrawnInto)
{
    surface.setPixel(1, 1, White);
    // QImage copies share their pixels until one of them detaches, so drawing on the surface must
    // not write into memory this copy still uses.
    const QImage copy = surface.image();
    surface.segment(0, 5, 10, 5, 1, White);
    surface.drawText(0, 0, QStringLiteral("I"), QFont(), White);
    surface.segment(0, 7, 10, 7, 1, White);
    // QImage::pixel() returns alpha in the top byte; the mask leaves only the colour.
    EXPECT_EQ(copy.pixel(5, 5) & 0xffffff, 0u);
    EXPECT_EQ(copy.pixel(5, 7) & 0xffffff, 0u);
    EXPECT_EQ(copy.pixel(1, 1) & 0xffffff, 0xffffffu);
    EXPECT_EQ(surface.pixel(5, 5), White);
    EXPECT_EQ(surface.pixel(5, 7), White);
}

TEST_F(SurfaceTest, textKeepsTheBackgroundAroundTheGlyphs)
{
    surface.create(60, 20);
    // A marker far from the text, which would vanish if drawing text repainted the whole surface.
    surface.setPixel(59, 19, White);
    QFont font;
    font.setPixelSize(16);
    surface.drawText(0, 0, QStringLiteral("II"), font, makeColorValue(192, 192, 0));
    EXPECT_EQ(surface.pixel(59, 19), White);
    // Glyph shapes depend on the installed font, so the test asks only for some lit pixel on the
    // left.
    bool drawn = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            drawn |= surface.pixel(x, y) != 0;
    EXPECT_TRUE(drawn);
}

// Bresenham's line from (x0, y0), its last point left out, as a mask of the
// width x height pixels it visits.
std::vector<bool> lineMask(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int width, int height)
{
    std::vector<bool> lit(std::size_t(width) * height);
    // Both coordinates are tested before the index is formed. Without the x test, a point at x =
    // width would light the first pixel of the next row.
    Plain::line(x0, y0, x1, y1, [&](std::int64_t x, std::int64_t y) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            lit[std::size_t(y * width + x)] = true;
    });
    return lit;
}

// Round dots of every width up to beyond the surface's size, inside, across
// each edge and corner and off it: exactly the pixels the pen reaches.
TEST(SurfacePen, diagonalPenPaintsExactlyThePixelsItReaches)
{
    for (const QSize size : { QSize(40, 30), QSize(97, 120) }) {
        Surface surface;
        surface.create(size.width(), size.height());
        const int w = size.width();
        const int h = size.height();
        // Starts such as -60 are out of reach of narrow pens, while the widest pens on the 97 by
        // 120 surface reach back in from there.
        const int xs[] = { -60, -7, -1, 0, 3, w / 2, w - 2, w - 1, w + 5, w + 60 };
        const int ys[] = { -45, -5, 0, 2, h / 2 + 1, h - 1, h + 4, h + 45 };
        // Widths run 2, 3 and so on to 24, then 31, 38 and on in sevens. For 40 by 30 the limit is
        // 86, so the last is 80.
        for (int penWidth = 2; penWidth <= 2 * std::max(w, h) + 6; penWidth += penWidth < 24 ? 1 : 7) {
            for (int x0 : xs) {
                for (int y0 : ys) {
                    surface.fillBlack();
                    surface.segment(x0, y0, x0 + 1, y0 + 1, penWidth, White);
                    // The reference takes the pixel relative to the stroke's start. Comparing for
                    // equality catches missing pixels as well as strays.
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(surface.pixel(x, y) == White, Plain::inPen(x - x0, y - y0, 1, 1, penWidth))
                                    << size.width() << "x" << size.height() << " pen " << penWidth << " at "
                                    << x0 << "," << y0 << ": pixel " << x << "," << y;
                }
            }
        }
    }
}

// The coordinates are 64-bit for lineMask(), but the test narrows them to int for segment(), so
// each must fit an int.
struct LineCase
{
    const char *name;
    std::int64_t x0;
    std::int64_t y0;
    std::int64_t x1;
    std::int64_t y1;
};

// GoogleTest finds this by argument type and names the row in its messages; otherwise it would
// print raw bytes.
void PrintTo(const LineCase &row, std::ostream *os)
{
    *os << row.name;
}

class SurfaceLine : public ::testing::TestWithParam<LineCase> {};

// Lines inside, across the edges and far beyond them visit exactly
// Bresenham's pixels, their end point left out.
TEST_P(SurfaceLine, visitsBresenhamsPixels)
{
    const LineCase &c = GetParam();
    Surface surface;
    surface.create(40, 30);
    surface.segment(int(c.x0), int(c.y0), int(c.x1), int(c.y1), 1, White);
    // The mask must be as large as the surface, since the index y * 40 + x below assumes a width
    // of 40.
    const std::vector<bool> lit = lineMask(c.x0, c.y0, c.x1, c.y1, 40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(surface.pixel(x, y) == White, bool(lit[std::size_t(y * 40 + x)])) << x << "," << y;
}

// "nothing" starts on its own left-out end and lights no pixel, while "onePixel" lights (3, 3)
// alone. "tooLongForFixedPoint" climbs 8 rows in 120,000,000 steps: with 16 fraction bits that
// slope rounds to 0, and the line would stay on row 11 where it should have reached row 15 by x =
// 0.
INSTANTIATE_TEST_SUITE_P(
        Lines, SurfaceLine,
        ::testing::Values(LineCase { "shallowRight", 1, 2, 37, 13 }, LineCase { "shallowLeftUp", 38, 27, 2, 19 },
                          LineCase { "steepDown", 5, 0, 11, 29 }, LineCase { "steepUpLeft", 30, 29, 21, 1 },
                          LineCase { "diagonal", 0, 0, 29, 29 }, LineCase { "antiDiagonal", 39, 0, 10, 29 },
                          LineCase { "vertical", 7, 3, 7, 25 }, LineCase { "verticalUp", 7, 25, 7, 3 },
                          LineCase { "flatLeft", 30, 4, 3, 4 }, LineCase { "onePixel", 3, 3, 4, 4 },
                          LineCase { "nothing", 3, 3, 3, 3 }, LineCase { "acrossEverything", -13, -40, 55, 71 },
                          LineCase { "inFromTheLeft", -1000, 3, 20, 17 }, LineCase { "outAtTheBottom", 20, 10, 31, 400 },
                          LineCase { "diagonalAcrossACorner", -5, 10, 30, -25 }, LineCase { "missesTheCorner", -5, 3, 3, -6 },
                          LineCase { "oddSteps", -7, 31, 47, -3 }, LineCase { "farOffAbove", -500, -1, 900, -2 },
                          LineCase { "tooLongForFixedPoint", -60000000, 11, 60000000, 19 },
                          LineCase { "tooLongAndSteep", 17, -40000000, 23, 40000000 }),
        rowName);

// A batch of segments draws what they draw one by one, in turn: lines of
// every slope and direction, inside and clipped, over and under dots that
// keep one pen for a while, as a frame's atoms do.
TEST(SurfaceBatch, segmentsDrawWhatEachSegmentDrawsInTurn)
{
    std::vector<Surface::Segment> batch;
    unsigned seed = 12345;
    // The fixed seed repeats the batch from run to run. The shift drops the low bits, which in
    // such a generator have short periods.
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(range));
    };
    int dotPen = 2;
    for (int i = 0; i < 400; ++i) {
        // Gives -20 to 119 against a width of 97, so ends fall off both sides.
        const int x0 = next(140) - 20;
        const int y0 = next(120) - 20;
        const bool dot = i % 3 == 0;
        const int x1 = dot ? x0 + 1 : next(140) - 20;
        const int y1 = dot ? y0 + 1 : next(120) - 20;
        // Every third segment is a dot, so ten dots in a row share a pen of 2 to 13.
        if (i % 30 == 0)
            dotPen = 2 + next(12);
        batch.push_back({ x0, y0, x1, y1, dot ? dotPen : 1, makeColorValue(next(256), next(256), i % 256) });
    }
    Surface one;
    Surface all;
    one.create(97, 80);
    all.create(97, 80);
    for (const Surface::Segment &s : batch)
        one.segment(s.x0, s.y0, s.x1, s.y1, s.penWidth, s.color);
    all.segments(batch.data(), batch.size());
    // Later segments cover earlier ones, so a batch drawn in another order could show here.
    EXPECT_EQ(one.image(), all.image());
    EXPECT_EQ(one.drawnRect(), all.drawnRect());
}

// A surface made anew with longer or shorter scanlines draws a dot whose
// shape it cached before as a fresh surface draws it.
TEST(SurfaceBatch, shapeCachedForOtherScanlinesIsRemade)
{
    const Surface::Segment dot { 40, 40, 41, 41, 9, makeColorValue(255, 128, 0) };
    Surface remade;
    remade.create(97, 80);
    remade.segments(&dot, 1);
    Surface fresh;
    // One width is shorter and one longer than the 97 the dot was first drawn at. The dot fits
    // inside both, so only the distance between its rows in memory changes.
    for (const int width : { 61, 130 }) {
        SCOPED_TRACE(width);
        remade.create(width, 80);
        remade.segments(&dot, 1);
        fresh.create(width, 80);
        fresh.segment(dot.x0, dot.y0, dot.x1, dot.y1, dot.penWidth, dot.color);
        EXPECT_EQ(remade.image(), fresh.image());
    }
}

// However wide the pen or long the line, one shape writes no more pixels
// than the surface has, and its cached shape no more rows.
TEST(SurfaceWork, everyShapeIsBoundedByTheSurface)
{
    Surface surface;
    surface.create(319, 403);
    const std::uint64_t area = 319 * 403;
    // Going from -reach to reach spans 2^29, which still fits an int.
    const int reach = 1 << 28;
    const struct
    {
        int x0, y0, x1, y1, penWidth;
    } shapes[] = { { 160, 200, 161, 201, 32767 }, { -20000, 300, -19999, 301, 40001 },
                   { 0, 0, 1, 1, reach }, { -reach, -reach, reach, reach, 1 }, { -reach, 5, reach, 5, 1 },
                   { 300, -reach, 17, reach, 1 }, { 10, 10, 200, 300, 30000 }, { 150, 150, 151, 151, 402 } };
    for (const auto &s : shapes) {
        // The counter runs on across shapes, so each shape is judged by the difference.
        const std::uint64_t before = surface.pixelsWritten();
        surface.segment(s.x0, s.y0, s.x1, s.y1, s.penWidth, White);
        EXPECT_LE(surface.pixelsWritten() - before, area) << s.x0 << "," << s.y0 << " pen " << s.penWidth;
    }
    // This total covers all eight shapes: at most 8 * 403 = 3,224 rows.
    EXPECT_LE(surface.stampRows(), std::size(shapes) * 403);
}

} // namespace
