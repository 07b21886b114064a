#include "options/dialog.h"
#include "helix/framerenderer.h"
#include "helix/rud.h"
#include "platform/display/screengeometry.h"
#include "tests/testsupport.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

class RUDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        // Frames follow each other at once, unless a test paces them.
        RUD::instance()->setClock(instantClock());
    }
    void TearDown() override
    {
        AnimationTurn::setFrameRateLimit(0);
        delete RUD::instance();
        TestStore::clear();
    }

    static double phaseOfFirstRung() { return RUD::instance()->Lines()[0].Phase; }
    // The loop draws only in a window someone can see.
    static void showWindow()
    {
        RUD::instance()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(RUD::instance()));
    }
};

TEST_F(RUDTest, firstRunPlacesTheWindowWithItsCornerAtTheScreenCentre)
{
    RUD *window = RUD::instance();
    window->startUp();
    EXPECT_EQ(window->CenterX(), 160);
    EXPECT_EQ(window->backBuffer().width(), 319);
    EXPECT_EQ(window->backBuffer().height(), 403);
    EXPECT_EQ(window->width(), 319);
    EXPECT_EQ(window->height(), 403);
    EXPECT_EQ(window->placementWidth(), 4890);
    EXPECT_EQ(window->placementHeight(), 6555);
    EXPECT_EQ(window->placementLeft(), Platform::screenWidthTwips() / 2 - 4890);
    // The test screen is 600 pixels high: the corner at its centre would put
    // the title bar above it, so the window comes down to the screen's top.
    ASSERT_LT(Platform::screenHeightTwips() / 2 - 6555, 0);
    EXPECT_EQ(window->placementTop(), 0);
    EXPECT_EQ(window->linesUpperBound(), 50);
}

TEST_F(RUDTest, storedPlacementIsAppliedAndTheBufferKeepsItsDesignedSize)
{
    TestStore::write("Position", "X", QStringLiteral("1500"));
    TestStore::write("Position", "Y", QStringLiteral("3000"));
    TestStore::write("Position", "Width", QStringLiteral("6105"));
    TestStore::write("Position", "Height", QStringLiteral("7260"));
    RUD *window = RUD::instance();
    window->startUp();
    EXPECT_EQ(window->pos(), QPoint(100, 200));
    EXPECT_EQ(window->size(), QSize(400, 450));
    EXPECT_EQ(window->backBuffer().width(), 319);
    EXPECT_EQ(window->backBuffer().height(), 403);
}

struct TinySizeCase
{
    const char *name;
    const char *width;  // twips, as stored
    const char *height;
    QSize client;       // what the window comes up with
};

void PrintTo(const TinySizeCase &row, std::ostream *out)
{
    *out << row.name;
}

class StoredSizeTest : public RUDTest, public ::testing::WithParamInterface<TinySizeCase>
{
};

// A stored size whose client area could not be used comes up at the
// designed size, where it was stored, and is stored so at the next close.
TEST_P(StoredSizeTest, tooSmallToUseTakesTheDesignedSize)
{
    TestStore::write("Position", "X", QStringLiteral("1500"));
    TestStore::write("Position", "Y", QStringLiteral("3000"));
    TestStore::write("Position", "Width", QString::fromLatin1(GetParam().width));
    TestStore::write("Position", "Height", QString::fromLatin1(GetParam().height));
    RUD *window = RUD::instance();
    window->startUp();
    EXPECT_EQ(window->pos(), QPoint(100, 200));
    EXPECT_EQ(window->size(), GetParam().client);
    EXPECT_EQ(window->placementWidth(), float((GetParam().client.width() + 7) * 15));
    EXPECT_EQ(window->placementHeight(), float((GetParam().client.height() + 34) * 15));
}

INSTANTIATE_TEST_SUITE_P(
        RUD, StoredSizeTest,
        ::testing::Values(TinySizeCase { "widthZero", "0", "7260", QSize(319, 403) },
                          TinySizeCase { "widthMinusOne", "-1", "7260", QSize(319, 403) },
                          TinySizeCase { "widthWithPlusSign", "+5", "7260", QSize(319, 403) },
                          TinySizeCase { "widthFraction", "2.5", "7260", QSize(319, 403) },
                          TinySizeCase { "widthOfTheFrameAlone", "105", "7260", QSize(319, 403) },
                          TinySizeCase { "sliver", "150", "7260", QSize(319, 403) },
                          TinySizeCase { "heightOfTheFrameAlone", "6105", "510", QSize(319, 403) },
                          TinySizeCase { "heightZero", "6105", "0", QSize(319, 403) },
                          TinySizeCase { "justUnderUsable", "1050", "1455", QSize(319, 403) },
                          TinySizeCase { "justUsable", "1065", "1470", QSize(64, 64) }),
        rowName);

TEST_F(RUDTest, bufferStaysCentredWhenTheWindowIsResized)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    window->resize(419, 503);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->OffsetX(), 50);
    EXPECT_EQ(window->OffsetY(), 50);
    window->resize(219, 303);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->OffsetX(), -50);
    EXPECT_EQ(window->OffsetY(), -50);
}

// A frame of the loop turns the helix by the speed at the design's 60
// frames a second, and by twice the speed at half that rate (--max-fps 30,
// on any screen that refreshes faster).
TEST_F(RUDTest, aFrameAtHalfTheFrameRateTurnsTwiceAsFar)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->setFart(1.5);
    showWindow();
    AnimationTurn::setFrameRateLimit(30);
    const double before = phaseOfFirstRung();
    window->loopTurn();
    EXPECT_DOUBLE_EQ(std::fmod(phaseOfFirstRung() - before + 360, 360), 3.0);
}

TEST_F(RUDTest, exitLoopStopsTheLoopAtItsNextTest)
{
    RUD *window = RUD::instance();
    window->startUp();
    showWindow();
    const double before = phaseOfFirstRung();
    QTimer::singleShot(0, window, [window] { window->ExitLoop(); });
    window->StartDoLoop();
    EXPECT_EQ(window->ExitFlag(), HelixModel::False);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(phaseOfFirstRung(), before);
}

TEST_F(RUDTest, nestedStartDoLoopOnlyClearsTheFlagAndTheOuterLoopGoesOn)
{
    RUD *window = RUD::instance();
    window->startUp();
    double phaseAfterInner = -1;
    int framesAfterInner = 0;
    QTimer::singleShot(0, window, [&] {
        window->ExitLoop();
        window->StartDoLoop(); // a handler resuming the loop it stopped
        EXPECT_EQ(window->ExitFlag(), HelixModel::False);
        phaseAfterInner = phaseOfFirstRung();
    });
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, window, [&] {
        if (phaseAfterInner >= 0 && ++framesAfterInner == 3)
            window->ExitLoop();
    });
    counter.start(0);
    window->StartDoLoop();
    EXPECT_EQ(framesAfterInner, 3);
    // The outer loop kept drawing after the inner call returned.
    EXPECT_NE(phaseOfFirstRung(), phaseAfterInner);
}

// A clock that stands still at its start until a test moves it on.
struct ManualClock
{
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
            std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    FramePacer::Clock clock() const
    {
        return [now = now] { return *now; };
    }
};

struct PaceCase
{
    const char *name;
    std::int16_t sleep;
    std::chrono::nanoseconds due; // after the frame was shown
};

void PrintTo(const PaceCase &row, std::ostream *out)
{
    *out << row.name;
}

class RUDPace : public RUDTest, public ::testing::WithParamInterface<PaceCase>
{
};

// The next frame waits for the later of the screen's next refresh and the
// end of the sleep; the clock is moved past it from inside the wait.
TEST_P(RUDPace, nextFrameIsDueAtTheLaterOfRefreshAndSleep)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->setSov(GetParam().sleep);
    showWindow();
    ManualClock time;
    const auto shown = *time.now;
    window->setClock(time.clock());
    QTimer::singleShot(0, window, [&] { *time.now += std::chrono::hours(1); });
    window->loopTurn();
    EXPECT_EQ(window->nextFrameDue() - shown, GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(
        Pacing, RUDPace,
        ::testing::Values(PaceCase { "noSleepWaitsForTheRefresh", 0, std::chrono::nanoseconds(16666666) },
                          PaceCase { "shortSleepIsCappedAtTheRefresh", 10, std::chrono::nanoseconds(16666666) },
                          PaceCase { "sleepPastTheRefreshWins", 17, std::chrono::milliseconds(17) },
                          PaceCase { "longestSleep", 32767, std::chrono::milliseconds(32767) }),
        rowName);

// During the longest sleep, events are handled as they come, and the loop
// goes on as soon as the clock says the sleep is over.
TEST_F(RUDTest, eventsAreHandledDuringALongSleep)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->setSov(32767);
    showWindow();
    ManualClock time;
    window->setClock(time.clock());
    bool handled = false;
    QTimer::singleShot(1, window, [&] {
        handled = true;
        *time.now += std::chrono::seconds(33);
    });
    QElapsedTimer turn;
    turn.start();
    window->loopTurn();
    EXPECT_TRUE(handled);
    // Far less than the sleep: the wait ended with the event, not the timer.
    EXPECT_LT(turn.elapsed(), 10000);
}

struct UnseenCase
{
    const char *name;
    std::function<void(RUD *)> hide; // from a window shown and seen
};

void PrintTo(const UnseenCase &row, std::ostream *out)
{
    *out << row.name;
}

class RUDUnseen : public RUDTest, public ::testing::WithParamInterface<UnseenCase>
{
};

// While nobody can see the window a turn draws nothing: the helix stands
// where it is, and the turn waits for events, looking again a few times a
// second. Seen again, the wait ends with the event that showed it, and the
// next turn goes on with the helix at once.
TEST_P(RUDUnseen, drawsNothingAndGoesOnAtOnceWhenSeenAgain)
{
    RUD *window = RUD::instance();
    window->startUp();
    showWindow();
    ManualClock time;
    window->setClock(time.clock());
    GetParam().hide(window);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !window->isSeen();
    }, 5000));

    const double phase = phaseOfFirstRung();
    const std::uint64_t written = window->backBuffer().pixelsWritten();
    const auto start = *time.now;
    // Nothing seen meanwhile: the turn ends at its look, a while on.
    QTimer::singleShot(1, window, [&] { *time.now += FramePacer::UnseenRecheck; });
    window->loopTurn();
    EXPECT_EQ(phaseOfFirstRung(), phase);
    EXPECT_EQ(window->backBuffer().pixelsWritten(), written);
    EXPECT_EQ(window->nextFrameDue() - start, FramePacer::UnseenRecheck);

    // Shown again during the wait: the turn ends without the clock moving.
    bool waitedOut = false;
    QTimer::singleShot(1, window, [&] { window->showNormal(); });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, window, [&] {
        waitedOut = true;
        *time.now += std::chrono::hours(1);
    });
    watchdog.start(5000);
    window->loopTurn();
    watchdog.stop();
    EXPECT_FALSE(waitedOut);
    EXPECT_TRUE(window->isSeen());
    EXPECT_EQ(phaseOfFirstRung(), phase);

    QTimer::singleShot(1, window, [&] { *time.now += std::chrono::hours(1); });
    window->loopTurn();
    EXPECT_NE(phaseOfFirstRung(), phase);
    EXPECT_GT(window->backBuffer().pixelsWritten(), written);
}

INSTANTIATE_TEST_SUITE_P(
        Unseen, RUDUnseen,
        ::testing::Values(UnseenCase { "minimised", [](RUD *w) { w->showMinimized(); } },
                          UnseenCase { "hidden", [](RUD *w) { w->hide(); } }),
        rowName);

TEST_F(RUDTest, onlyTheRightButtonOpensTheOptions)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(window, Qt::MiddleButton, {}, QPoint(50, 50));
    EXPECT_FALSE(Dialog::instance()->isVisible());
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_TRUE(Dialog::instance()->isVisible());
}

struct OpenCase
{
    const char *name;
    std::function<void(RUD *)> act;
};

void PrintTo(const OpenCase &row, std::ostream *out)
{
    *out << row.name;
}

class RUDOpensOptions : public RUDTest, public ::testing::WithParamInterface<OpenCase>
{
};

// The mouse's right click and the keyboard's forms of it open the Options
// exactly once each.
TEST_P(RUDOpensOptions, onceAndShowsTheDialog)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy requests(window, &RUD::optionsRequested);
    GetParam().act(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.count(), 1);
    EXPECT_TRUE(Dialog::instance()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
        Keyboard, RUDOpensOptions,
        ::testing::Values(
                OpenCase { "rightClick",
                           [](RUD *w) { QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, QPoint(50, 50)); } },
                // What the window system makes of the Menu key.
                OpenCase { "menuKey",
                           [](RUD *w) {
                               QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(50, 50), w->mapToGlobal(QPoint(50, 50)));
                               QCoreApplication::sendEvent(w, &menuKey);
                           } },
                OpenCase { "shiftF10",
                           [](RUD *w) { QTest::keyClick(w->windowHandle(), Qt::Key_F10, Qt::ShiftModifier); } }),
        rowName);

TEST_F(RUDTest, unloadWritesThePlacementAndNotTheOptions)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->move(30, 40);
    window->unload();
    EXPECT_TRUE(window->backBuffer().isNull());
    EXPECT_EQ(TestStore::read("Position", "X"), QStringLiteral("450"));
    EXPECT_EQ(TestStore::read("Position", "Y"), QStringLiteral("600"));
    EXPECT_EQ(TestStore::read("Position", "Width"), QStringLiteral("4890"));
    EXPECT_EQ(TestStore::read("Position", "Height"), QStringLiteral("6555"));
    EXPECT_EQ(TestStore::read("Position", "WindowState"), QStringLiteral("0"));
    EXPECT_EQ(TestStore::read("Options", "Speed"), std::nullopt);
}

TEST_F(RUDTest, drawLineDrawsBothAtomsAndTheRungFromBToA)
{
    RUD *window = RUD::instance();
    window->startUp();
    const Surface &buffer = window->backBuffer();
    window->DrawLine(90, 200, makeColorValue(0, 255, 0));
    // Phase 90 puts atom A a width right of the axis and B a width left.
    const int a = window->CenterX() + window->DNAWidth();
    const int b = window->CenterX() - window->DNAWidth();
    // The rung covers atom B and stops short of A's point, which keeps A's colour.
    EXPECT_EQ(buffer.pixel(a, 200), window->ColorA());
    EXPECT_EQ(buffer.pixel(b, 200), makeColorValue(0, 255, 0));
    EXPECT_EQ(buffer.pixel(window->CenterX(), 200), makeColorValue(0, 255, 0));
    // Atom B is a dot Atom pixels across, under the rung except above and below it.
    EXPECT_EQ(buffer.pixel(b, 201), window->ColorB());
}

// Records the region of every paint the window gets.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// A frame repaints only what the helix covered in it or the frame before,
// not the surround and not the whole buffer; what the window shows is still
// the whole frame, black around it.
TEST_F(RUDTest, framePresentsOnlyWhatChangedAndTheWindowShowsTheWholeFrame)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    window->resize(600, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    window->renderFrame();
    PaintRecorder recorder(window);
    window->renderFrame();
    window->renderFrame();
    ASSERT_EQ(recorder.regions.size(), 2u);
    const QRect frame(window->OffsetX(), window->OffsetY(), 319, 403);
    for (const QRegion &region : recorder.regions) {
        EXPECT_TRUE(frame.contains(region.boundingRect()));
        // At the defaults the helix covers about a third of the buffer.
        EXPECT_LT(region.boundingRect().width() * region.boundingRect().height(), 319 * 403 / 2);
    }
    // What reached the screen, which partial repaints have built up.
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = window->backBuffer().image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(frame), expected);
    EXPECT_EQ(shown.pixel(5, 5) & 0xffffff, 0u);
    EXPECT_EQ(shown.pixel(595, 695) & 0xffffff, 0u);
}

TEST_F(RUDTest, frameReachesTheWindow)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    window->renderFrame();
    const QImage shown = window->grab().toImage();
    bool lit = false;
    for (int y = 0; y < shown.height() && !lit; ++y)
        for (int x = 0; x < shown.width() && !lit; ++x)
            lit = (shown.pixel(x, y) & 0xffffff) != 0;
    EXPECT_TRUE(lit);
}

// The frame as the window shows it, in device pixels: a square of scale x
// scale whole pixels for each of the buffer's, at some place, black around
// it. The place, or nothing where the window shows anything else.
std::optional<QPoint> placeOfScaledFrame(const QImage &shown, const QImage &frame, int scale)
{
    const QSize size = frame.size() * scale;
    const QPoint centre((shown.width() - size.width()) / 2, (shown.height() - size.height()) / 2);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint at = centre + QPoint(dx, dy);
            bool same = true;
            for (int y = 0; y < shown.height() && same; ++y) {
                for (int x = 0; x < shown.width() && same; ++x) {
                    const QPoint inFrame(x - at.x(), y - at.y());
                    const bool inside = inFrame.x() >= 0 && inFrame.y() >= 0 && inFrame.x() < size.width()
                            && inFrame.y() < size.height();
                    const QRgb expected = inside ? frame.pixel(inFrame.x() / scale, inFrame.y() / scale) : 0;
                    same = (shown.pixel(x, y) & 0xffffff) == (expected & 0xffffff);
                }
            }
            if (same)
                return at;
        }
    }
    return std::nullopt;
}

// Also run by the scaled cases below, with QT_SCALE_FACTOR set.
TEST_F(RUDTest, frameIsShownAtAWholeScaleCentred)
{
    const QString asked = qEnvironmentVariable("QT_SCALE_FACTOR");
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    window->resize(400, 500);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const double ratio = window->devicePixelRatioF();
    if (!asked.isEmpty()) {
        ASSERT_DOUBLE_EQ(ratio, asked.toDouble()) << "the scale was not applied";
    }
    const int scale = std::max(1, int(std::floor(ratio)));
    window->renderFrame();
    // The window's painting, in device pixels.
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), (QSizeF(window->size()) * ratio).toSize());
    const QImage frame = window->backBuffer().image().convertToFormat(QImage::Format_RGB32);
    const std::optional<QPoint> at = placeOfScaledFrame(shown, frame, scale);
    EXPECT_TRUE(at.has_value()) << "the window does not show the frame at " << scale << " device pixels a pixel, centred, at "
                                << ratio;
}

struct RatioRow
{
    const char *name;
    const char *factor;
};

void PrintTo(const RatioRow &row, std::ostream *os)
{
    *os << row.name;
}

class RUDScaled : public ::testing::TestWithParam<RatioRow>
{
};

TEST_P(RUDScaled, showsTheFrameInWholePixels)
{
    // The scale is fixed when the application starts: the test runs again
    // in a process of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(GetParam().factor));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    expectRunAgainPasses(environment, QStringLiteral("RUDTest.frameIsShownAtAWholeScaleCentred"),
                         QStringLiteral("[  PASSED  ] 1 test"));
}

INSTANTIATE_TEST_SUITE_P(Ratios, RUDScaled,
                         ::testing::Values(RatioRow { "oneAndAQuarter", "1.25" }, RatioRow { "oneAndAHalf", "1.5" },
                                           RatioRow { "twice", "2" }, RatioRow { "twoAndAHalf", "2.5" }),
                         rowName);

} // namespace
