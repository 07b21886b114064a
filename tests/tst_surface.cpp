#include "platform/surface.h"

#include <QFont>
#include <QString>

#include <gtest/gtest.h>

namespace {

constexpr ColorValue White = makeColorValue(255, 255, 255);

class SurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override { surface.create(20, 10); }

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
    EXPECT_EQ(litPixels(), 0);
    surface.setPixel(3, 4, White);
    EXPECT_EQ(surface.pixel(3, 4), White);
    surface.fillBlack(-5, -5, 100, 100);
    EXPECT_EQ(litPixels(), 0);
}

TEST_F(SurfaceTest, thinSegmentLeavesOutItsEndPoint)
{
    surface.segment(2, 5, 7, 5, 1, White);
    for (int x = 2; x < 7; ++x)
        EXPECT_EQ(surface.pixel(x, 5), White) << x;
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
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(surface.pixel(x, y), surface.pixel(17 - x, 9 - y)) << x << "," << y;
    // Round, not square: the far corners of the bounding box stay black.
    EXPECT_EQ(surface.pixel(7, 6), 0u);
    EXPECT_EQ(surface.pixel(10, 3), 0u);
    EXPECT_GT(litPixels(), 9);
    EXPECT_LT(litPixels(), 20);
}

TEST_F(SurfaceTest, widerPensPaintMore)
{
    int previous = 0;
    for (int width : { 1, 2, 3, 5, 10 }) {
        surface.fillBlack(0, 0, 20, 10);
        surface.segment(9, 4, 10, 5, width, White);
        EXPECT_GT(litPixels(), previous) << width;
        previous = litPixels();
    }
}

TEST_F(SurfaceTest, drawingOutsideIsClippedWithoutError)
{
    surface.segment(-30, -3, 50, 3, 1, White);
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
    const QImage copy = surface.image();
    surface.segment(0, 5, 10, 5, 1, White);
    surface.drawText(0, 0, QStringLiteral("I"), QFont(), White);
    surface.segment(0, 7, 10, 7, 1, White);
    EXPECT_EQ(copy.pixel(5, 5) & 0xffffff, 0u);
    EXPECT_EQ(copy.pixel(5, 7) & 0xffffff, 0u);
    EXPECT_EQ(copy.pixel(1, 1) & 0xffffff, 0xffffffu);
    EXPECT_EQ(surface.pixel(5, 5), White);
    EXPECT_EQ(surface.pixel(5, 7), White);
}

TEST_F(SurfaceTest, textKeepsTheBackgroundAroundTheGlyphs)
{
    surface.create(60, 20);
    surface.setPixel(59, 19, White);
    QFont font;
    font.setPixelSize(16);
    surface.drawText(0, 0, QStringLiteral("II"), font, makeColorValue(192, 192, 0));
    EXPECT_EQ(surface.pixel(59, 19), White);
    bool drawn = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            drawn |= surface.pixel(x, y) != 0;
    EXPECT_TRUE(drawn);
}

} // namespace
