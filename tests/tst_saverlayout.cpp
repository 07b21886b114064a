// Where the saver's pictures go: the zoom each monitor's height allows and
// one centred picture on each monitor a window covers.
#include "saver/saverlayout.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const QSize Picture(319, 403);
// The upper bound handed to the layout: 20000 rows would allow 24 times the picture's height
// within their half, but the expected zoom is 8.
constexpr int MostZoom = 8;

// The rows sit on both sides of a change of zoom: half of 1612 is 806, exactly 2 x 403, while half
// of 1611 is 805.5 and leaves 1. The result is never below 1, even where half the height is less
// than the picture, as at 768 (384 rows), or where there is no height at all.
struct ZoomCase
{
    const char *name;
    int monitorHeight;
    int zoom;
};

// GoogleTest finds this through the argument's type, so it has to stay in the type's namespace;
// failures then show the row's name.
void PrintTo(const ZoomCase &c, std::ostream *os) { *os << c.name; }

class AutomaticZoomTest : public ::testing::TestWithParam<ZoomCase>
{
};

// The largest N with N x 403 within half the monitor's height.
TEST_P(AutomaticZoomTest, keepsThePictureWithinHalfTheMonitor)
{
    const ZoomCase &c = GetParam();
    EXPECT_EQ(SaverLayout::automaticZoom(Picture, c.monitorHeight, MostZoom), c.zoom);
}

INSTANTIATE_TEST_SUITE_P(
    SaverLayout, AutomaticZoomTest,
    ::testing::Values(ZoomCase{ "smallerThanThePicture", 300, 1 }, ZoomCase{ "lines768", 768, 1 },
                      ZoomCase{ "lines1080", 1080, 1 }, ZoomCase{ "lines1440", 1440, 1 },
                      ZoomCase{ "justBelowTwo", 1611, 1 }, ZoomCase{ "exactlyTwo", 1612, 2 },
                      ZoomCase{ "lines2160", 2160, 2 }, ZoomCase{ "lines2880", 2880, 3 },
                      ZoomCase{ "lines4320", 4320, 5 }, ZoomCase{ "hugeStopsAtEight", 20000, 8 },
                      ZoomCase{ "noHeight", 0, 1 }),
    rowName);

using SaverLayout::Place;

struct LayoutCase
{
    const char *name;
    // In the same desktop coordinates as the monitors.
    QRect window;
    QList<QRect> monitors;
    int zoom; // 0: each monitor's own
    // Relative to the window's top left corner, not the desktop's, and in the order of the
    // monitors that the window covers. A window at x = 1920 that fills the second monitor
    // therefore expects x = 800, not 2720.
    QList<Place> places;
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

// A window lying inside a monitor gets its picture centred in the window but zoomed for the
// monitor: 400 x 300 on a 2160-row monitor takes zoom 2, so 638 x 806 starts at (200 - 319, 150 -
// 403) = (-119, -253) and runs over the edges. A window that meets no monitor, or has none to go
// by, still gets one picture at its own centre.
TEST_P(LayoutTest, centresOnePictureOnEachCoveredMonitor)
{
    const LayoutCase &c = GetParam();
    const QList<Place> places = SaverLayout::places(Picture, c.window, c.monitors, c.zoom, MostZoom);
    // Fatal, because the loop reads both lists by the same index; it also catches a picture placed
    // for a monitor the window does not touch.
    ASSERT_EQ(places.size(), c.places.size());
    for (qsizetype i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].zoom, c.places[i].zoom) << "picture " << i;
        EXPECT_EQ(places[i].rect, c.places[i].rect) << "picture " << i << " at " << places[i].rect.x() << ","
                                                    << places[i].rect.y();
    }
}

// Centred as the main window centres: half the room less half the picture,
// rounded half to even (1920/2 - 159.5 = 800.5 gives 800).
INSTANTIATE_TEST_SUITE_P(
    SaverLayout, LayoutTest,
    ::testing::Values(
        LayoutCase{ "oneMonitor1080", QRect(0, 0, 1920, 1080), { QRect(0, 0, 1920, 1080) }, 0,
                    { { 1, QRect(800, 338, 319, 403) } } },
        LayoutCase{ "oneMonitor2160", QRect(0, 0, 3840, 2160), { QRect(0, 0, 3840, 2160) }, 0,
                    { { 2, QRect(1601, 677, 638, 806) } } },
        LayoutCase{ "zoomGiven", QRect(0, 0, 1920, 1080), { QRect(0, 0, 1920, 1080) }, 2,
                    { { 2, QRect(641, 137, 638, 806) } } },
        LayoutCase{ "sideBySide",
                    QRect(0, 0, 3840, 1080),
                    { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) },
                    0,
                    { { 1, QRect(800, 338, 319, 403) }, { 1, QRect(2720, 338, 319, 403) } } },
        LayoutCase{ "mixedSizesEachItsZoom",
                    QRect(0, 0, 5760, 2160),
                    { QRect(0, 0, 3840, 2160), QRect(3840, 0, 1920, 1080) },
                    0,
                    { { 2, QRect(1601, 677, 638, 806) }, { 1, QRect(4640, 338, 319, 403) } } },
        LayoutCase{ "stacked",
                    QRect(0, 0, 1280, 2048),
                    { QRect(0, 0, 1280, 1024), QRect(0, 1024, 1280, 1024) },
                    0,
                    { { 1, QRect(480, 310, 319, 403) }, { 1, QRect(480, 1334, 319, 403) } } },
        LayoutCase{ "rootWithAGap",
                    QRect(0, 0, 2944, 1080),
                    { QRect(0, 312, 1024, 768), QRect(1024, 0, 1920, 1080) },
                    0,
                    { { 1, QRect(352, 494, 319, 403) }, { 1, QRect(1824, 338, 319, 403) } } },
        LayoutCase{ "daemonsWindowOnTheSecondMonitor",
                    QRect(1920, 0, 1920, 1080),
                    { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) },
                    0,
                    { { 1, QRect(800, 338, 319, 403) } } },
        LayoutCase{ "previewInsideAMonitor", QRect(700, 400, 320, 240), { QRect(0, 0, 1920, 1080) }, 0,
                    { { 1, QRect(0, -82, 319, 403) } } },
        LayoutCase{ "previewOnAHighMonitorTakesItsZoom", QRect(100, 100, 400, 300), { QRect(0, 0, 3840, 2160) }, 0,
                    { { 2, QRect(-119, -253, 638, 806) } } },
        LayoutCase{ "overNoMonitor", QRect(5000, 5000, 500, 600), { QRect(0, 0, 1920, 1080) }, 0,
                    { { 1, QRect(90, 98, 319, 403) } } },
        LayoutCase{ "noMonitorsKnown", QRect(0, 0, 500, 600), {}, 3, { { 3, QRect(-228, -304, 957, 1209) } } }),
    rowName);

} // namespace
