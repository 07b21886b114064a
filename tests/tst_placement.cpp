/*
 * Checks where windows are put when the stored place may not suit the present screens.
 * Placement::fit takes and returns the whole window with its frame and may change the size, while
 * Placement::onScreen takes and returns the client area and only moves it. Both test suites run
 * tables of input, screens and expected rectangle against the same frame and screens, so the
 * expected numbers follow from those constants.
 */
#include "helix/placement.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

namespace {

// The designed frame: 3 and 4 pixels at the sides, a 30-pixel title bar.
const QMargins Frame(3, 30, 4, 4);
const QRect Screen(0, 0, 1280, 1024);
// Joins the right edge of Screen and ends at x = 3200. It is 1080 high, so its bottom lies lower
// than that of Screen.
const QRect RightScreen(1280, 0, 1920, 1080);
// The designed client area, and the window it makes with the frame.
const QSize Designed(319, 403);

// Both rectangles include the frame, which adds 3 + 4 = 7 to the client's width and 30 + 4 = 34 to
// its height. The designed client of 319 x 403 thus gives the 326 x 437 seen in many rows.
struct FitCase
{
    const char *name;
    QRect stored;
    QList<QRect> screens;
    QRect fitted;
    // The default QSize() is invalid, -1 by -1, so it sets no lower limit in rows that leave it
    // out.
    QSize windowSystemLeast = QSize(); // the window system's own smallest client
};

void PrintTo(const FitCase &row, std::ostream *out)
{
    *out << row.name;
}

class PlacementFit : public ::testing::TestWithParam<FitCase>
{
};

// A stored or default place is moved as little as needed onto a screen there
// is now, its title bar whole on it; a client too small to use takes the
// designed size where it is.
TEST_P(PlacementFit, movesTheWindowOnlyAsFarAsNeeded)
{
    EXPECT_EQ(Placement::fit(GetParam().stored, Frame, Designed, GetParam().screens, GetParam().windowSystemLeast),
              GetParam().fitted);
}

// At the right edge, x becomes 1280 - 326 = 954. While a row of the title bar still shows, the
// window rises only until 130 rows are in view: 1024 - 130 = 894. One pixel lower, at y = 1024, it
// comes up whole: 1024 - 437 = 587. A client needs 64 pixels each way, so 63 takes the designed
// size and 64 stays. Size is settled before place: the tiny window at (1270, 1020) first grows to
// 326 x 437, then moves to (954, 894).
INSTANTIATE_TEST_SUITE_P(
        Placement, PlacementFit,
        ::testing::Values(
                FitCase { "onTheScreenStaysPut", QRect(100, 200, 400, 450), { Screen }, QRect(100, 200, 400, 450) },
                FitCase { "titleBarAboveTheScreenComesDown", QRect(314, -137, 326, 437), { Screen },
                          QRect(314, 0, 326, 437) },
                FitCase { "offTheLeftComesBack", QRect(-300, 50, 326, 437), { Screen }, QRect(0, 50, 326, 437) },
                FitCase { "offTheRightComesBack", QRect(1200, 50, 326, 437), { Screen }, QRect(954, 50, 326, 437) },
                FitCase { "partlyBelowTheBottomKeepsAHandsBreadth", QRect(100, 900, 326, 437), { Screen },
                          QRect(100, 894, 326, 437) },
                // A title bar off every screen: the whole window comes onto the nearest.
                FitCase { "farBelowComesWhollyOn", QRect(100, 5000, 326, 437), { Screen },
                          QRect(100, 587, 326, 437) },
                FitCase { "storedTopOf32768TwipsComesWhollyOn", QRect(100, 32768 / 15, 326, 437), { Screen },
                          QRect(100, 587, 326, 437) },
                FitCase { "titleBarJustBelowComesWhollyOn", QRect(100, 1024, 326, 437), { Screen },
                          QRect(100, 587, 326, 437) },
                FitCase { "lastRowOfTheTitleBarShownKeepsAHandsBreadth", QRect(100, 1023, 326, 437), { Screen },
                          QRect(100, 894, 326, 437) },
                FitCase { "farRightAndBelowComesWhollyOn", QRect(9000, 9000, 326, 437), { Screen },
                          QRect(954, 587, 326, 437) },
                FitCase { "belowTheRightScreenComesWhollyOntoIt", QRect(2000, 1500, 326, 437),
                          { Screen, RightScreen }, QRect(2000, 643, 326, 437) },
                FitCase { "tallerThanTheScreenFromBelowKeepsItsTop", QRect(100, 3000, 326, 1500), { Screen },
                          QRect(100, 0, 326, 1024) },
                FitCase { "monitorGoneMovesToTheNearestScreen", QRect(3500, 400, 326, 437), { Screen, RightScreen },
                          QRect(2874, 400, 326, 437) },
                FitCase { "nearestScreenIsTheOneUnderThePlace", QRect(1300, 100, 326, 437), { Screen, RightScreen },
                          QRect(1300, 100, 326, 437) },
                FitCase { "noClientAreaTakesTheDesignedSize", QRect(100, 100, 7, 34), { Screen },
                          QRect(100, 100, 326, 437) },
                FitCase { "negativeSizeTakesTheDesignedSize", QRect(100, 100, -50, -50), { Screen },
                          QRect(100, 100, 326, 437) },
                FitCase { "onePixelClientTakesTheDesignedSize", QRect(100, 100, 8, 35), { Screen },
                          QRect(100, 100, 326, 437) },
                FitCase { "sliverTakesTheDesignedSize", QRect(100, 100, 3 + 7, 430 + 34), { Screen },
                          QRect(100, 100, 326, 437) },
                FitCase { "bareTitleBarTakesTheDesignedSize", QRect(500, 300, 430 + 7, 1 + 34), { Screen },
                          QRect(500, 300, 326, 437) },
                FitCase { "narrowerThanUsableTakesTheDesignedSize", QRect(100, 100, 63 + 7, 500 + 34), { Screen },
                          QRect(100, 100, 326, 437) },
                FitCase { "lowerThanUsableTakesTheDesignedSize", QRect(100, 100, 500 + 7, 63 + 34), { Screen },
                          QRect(100, 100, 326, 437) },
                FitCase { "justUsableStays", QRect(100, 100, 64 + 7, 64 + 34), { Screen },
                          QRect(100, 100, 64 + 7, 64 + 34) },
                FitCase { "belowTheWindowSystemsLeastTakesTheDesignedSize", QRect(100, 100, 90 + 7, 200 + 34),
                          { Screen }, QRect(100, 100, 326, 437), QSize(120, 50) },
                FitCase { "atTheWindowSystemsLeastStays", QRect(100, 100, 120 + 7, 200 + 34), { Screen },
                          QRect(100, 100, 120 + 7, 200 + 34), QSize(120, 50) },
                FitCase { "tinyInTheCornerGrowsOntoTheScreen", QRect(1270, 1020, 8, 35), { Screen },
                          QRect(954, 894, 326, 437) },
                FitCase { "tinyWithoutScreensTakesTheDesignedSize", QRect(-45, -450, 8, 35), {},
                          QRect(-45, -450, 326, 437) },
                FitCase { "largerThanTheScreenShrinksToIt", QRect(0, 0, 66667, 437), { Screen },
                          QRect(0, 0, 1280, 437) },
                FitCase { "noScreensLeavesThePlace", QRect(-45, -450, 326, 437), {}, QRect(-45, -450, 326, 437) }),
        rowName);

// Unlike in FitCase, both rectangles are client areas without the frame, so a window touching the
// screen's top left corner has its client at (3, 30), not (0, 0).
struct OnScreenCase
{
    const char *name;
    QRect client;
    QList<QRect> screens;
    QRect placed;
};

void PrintTo(const OnScreenCase &row, std::ostream *out)
{
    *out << row.name;
}

class PlacementOnScreen : public ::testing::TestWithParam<OnScreenCase>
{
};

// A dialog is seen whole: moved as little as needed for its client area and
// frame to lie on one screen, its size kept.
TEST_P(PlacementOnScreen, movesTheWholeWindowOnlyAsFarAsNeeded)
{
    EXPECT_EQ(Placement::onScreen(GetParam().client, Frame, GetParam().screens), GetParam().placed);
}

// The frame's margins enter each limit: at the bottom 1080 - 4 - 676 = 400, at the right 1280 - 4
// - 509 = 767. A client too large for the screen keeps its size and lines up at the top left,
// running over the right and bottom edges. The one across two screens has 80 columns on Screen and
// 429 on RightScreen, so it goes to the latter, at 1280 + 3 = 1283. Past the last screen the limit
// is 3200 - 4 - 509 = 2687.
INSTANTIATE_TEST_SUITE_P(
        Placement, PlacementOnScreen,
        ::testing::Values(
                OnScreenCase { "onTheScreenStaysPut", QRect(184, 250, 509, 338), { Screen }, QRect(184, 250, 509, 338) },
                // Twice as large at 192 dots per inch, on a 1920 x 1080 screen.
                OnScreenCase { "belowTheBottomComesUpJustEnough", QRect(368, 500, 1018, 676), { QRect(0, 0, 1920, 1080) },
                               QRect(368, 400, 1018, 676) },
                OnScreenCase { "pastTheRightComesLeftJustEnough", QRect(1000, 100, 509, 338), { Screen },
                               QRect(767, 100, 509, 338) },
                OnScreenCase { "aboveTheTopComesDown", QRect(100, -100, 509, 338), { Screen }, QRect(100, 30, 509, 338) },
                OnScreenCase { "largerThanTheScreenKeepsItsTitleBarOnIt", QRect(200, 200, 1400, 1100), { Screen },
                               QRect(3, 30, 1400, 1100) },
                OnScreenCase { "acrossTwoScreensGoesWhollyOntoTheOneItIsMostOn", QRect(1200, 100, 509, 338),
                               { Screen, RightScreen }, QRect(1283, 100, 509, 338) },
                OnScreenCase { "offEveryScreenGoesToTheNearest", QRect(3500, 100, 509, 338), { Screen, RightScreen },
                               QRect(2687, 100, 509, 338) },
                OnScreenCase { "noScreensLeavesThePlace", QRect(-45, -450, 509, 338), {}, QRect(-45, -450, 509, 338) }),
        rowName);

} // namespace
