// The screen saver in windows of its own, as Windows runs it: a borderless,
// topmost, black panel over each monitor with the renderer's frame at its
// centre, the pointer hidden, ending at a key, a button or a real move of
// the mouse; and the preview, the picture scaled down to fit its window.
#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"
#include "saver/previewlayout.h"
#include "saver/saverpanel.h"
#include "saver/saverwindows.h"
#include "settings/storedsettings.h"
#include "tests/testsupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace {

// In these values red is the low byte and blue the third, the reverse of QRgb's 0xRRGGBB, so they
// can't be compared with image pixels as they stand.
constexpr ColorValue Blue = 0x00FF0000;
constexpr ColorValue Red = 0x000000FF;
const QSize Picture(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);

// A first run's helix standing still: every frame is this one.
QImage standingFrame(Surface &buffer)
{
    // Starts from the defaults and sets the colours and Fart explicitly, so the reference depends
    // on nothing in the store. Since the helix stands still, a shot can be compared without
    // knowing how many frames the saver has drawn.
    HelixOptions options = StoredSettings::defaultOptions();
    options.ColorA = Blue;
    options.ColorB = Red;
    options.Fart = 0;
    HelixModel model;
    model.storeFields(options);
    model.allocateLines();
    model.SetColors(HelixModel::True);
    model.updateTiltFactor();
    buffer.create(Picture.width(), Picture.height());
    FrameRenderer::renderFrame(model, buffer, 160);
    // A deep copy, so the reference keeps its pixels whatever is drawn into buffer later.
    return buffer.image().copy();
}

// What the window shows once the paints asked for so far are done.
QImage grabOf(const QWindow &window)
{
    QCoreApplication::processEvents();
    // Grabs from the screen, not from the panel's own data, so it tests what was really painted. A
    // failed grab stays a null image through the conversions, and differences() reports it as -1.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The differing pixels of shot from picture placed at place, black around it.
long differences(const QImage &shot, const QImage &picture, const QPoint &place)
{
    // Without this a null shot would skip both loops and return 0, which callers take for a
    // perfect match.
    if (shot.isNull())
        return -1;
    long count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // Moves the window's pixel into the picture's coordinates. With place at (240, 98),
            // pixel (240, 98) becomes (0, 0) and is compared with the picture, while (239, 98)
            // becomes (-1, 0), lies outside it and must be black.
            const QPoint inPicture = QPoint(x, y) - place;
            const QRgb wanted = picture.rect().contains(inPicture) ? picture.pixel(inPicture) : qRgb(0, 0, 0);
            count += (shot.pixel(x, y) & 0xffffffu) != (wanted & 0xffffffu);
        }
    }
    return count;
}

class SaverWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        // Stops the saver's helix, so that its frames equal the one from standingFrame().
        TestStore::write("Options", "Speed", QStringLiteral("0"));
        // The pointer where the saver finds it at the start.
        QCursor::setPos(Start);
        // The window system may move the pointer a little after setPos returns. A saver started
        // before then could take the late move for the user's.
        ASSERT_TRUE(waitUntil([] { return QCursor::pos() == Start; }, 2000));
    }
    void TearDown() override { TestStore::clear(); }

    // from() repeats these two numbers, so change them together.
    static constexpr QPoint Start { 300, 200 };
};

TEST_F(SaverWindowsTest, coversEveryMonitorBlackWithTheRenderersFrameAtItsCentre)
{
    Surface buffer;
    const QImage frame = standingFrame(buffer);
    SaverWindows saver;
    ASSERT_EQ(saver.panels().size(), std::size_t(QGuiApplication::screens().size()));
    for (const auto &panel : saver.panels()) {
        EXPECT_EQ(panel->geometry(), panel->screen()->geometry());
        EXPECT_TRUE(panel->flags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(panel->flags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(panel->cursor().shape(), Qt::BlankCursor);
        EXPECT_EQ(panel->zoom(), 1);
    }
    SaverPanel &panel = *saver.panels().front();
    // Centred as the main window centres its frame, half the difference
    // rounded half to even: on 800 x 600, (240.5, 98.5) gives (240, 98).
    const QSize screen = panel.screen()->geometry().size();
    // Dividing by 2.0 keeps the half for nearbyint, which by default rounds it to the even
    // neighbour. Integer division would differ on some widths: 802 - 319 = 483 gives 241.5 and so
    // 242, not 241.
    const QPoint place(int(std::nearbyint((screen.width() - Picture.width()) / 2.0)),
                       int(std::nearbyint((screen.height() - Picture.height()) / 2.0)));
    EXPECT_EQ(panel.pictureRect(), QRect(place, Picture));
    long count = -1;
    // Each poll takes a turn of the saver before it grabs, as the window may not be on the screen
    // yet at the first. The count covers the whole window, so 0 also proves the surround black.
    EXPECT_TRUE(waitUntil([&] {
        saver.turn();
        count = differences(grabOf(panel), frame, place);
        return count == 0;
    })) << count << " pixels differ";
    EXPECT_FALSE(saver.hasEnded());
}

struct InputCase
{
    const char *name;
    // Gets the first panel, already exposed, and sends it the events under test.
    std::function<void(QWindow &)> input;
    bool ends;
};

void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

class SaverInputTest : public SaverWindowsTest, public ::testing::WithParamInterface<InputCase>
{
};

QPoint from(const QWindow &window, int dx, int dy)
{
    // QTest takes positions relative to the window, while the limit is tested from the pointer's
    // place on the screen. For a panel whose left edge is at 1920, a dx of 0 becomes 300 - 1920 =
    // -1620.
    return window.mapFromGlobal(QPoint(300 + dx, 200 + dy));
}

TEST_P(SaverInputTest, endsOnAKeyAButtonOrAMoveOfMoreThanAFewPixels)
{
    SaverWindows saver;
    SaverPanel &panel = *saver.panels().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // A turn before the input lets the saver handle the events of its own start. The assertion
    // after it makes sure that an ending seen later comes from the input.
    saver.turn();
    ASSERT_FALSE(saver.hasEnded());
    GetParam().input(panel);
    saver.turn();
    EXPECT_EQ(saver.hasEnded(), GetParam().ends);
}

// The limit lies between 4 and 5 pixels and holds for each axis by itself. The move (4, -4) is
// about 5.7 pixels long and 8 in sum, yet the saver goes on, while (5, 0) ends it. A modifier key
// pressed alone ends it too.
INSTANTIATE_TEST_SUITE_P(
    SaverWindows, SaverInputTest,
    ::testing::Values(
        InputCase{ "space", [](QWindow &w) { QTest::keyClick(&w, Qt::Key_Space); }, true },
        InputCase{ "escape", [](QWindow &w) { QTest::keyClick(&w, Qt::Key_Escape); }, true },
        InputCase{ "shiftAlone", [](QWindow &w) { QTest::keyPress(&w, Qt::Key_Shift); }, true },
        InputCase{ "leftButton", [](QWindow &w) { QTest::mouseClick(&w, Qt::LeftButton, {}, from(w, 0, 0)); }, true },
        InputCase{ "rightButton", [](QWindow &w) { QTest::mouseClick(&w, Qt::RightButton, {}, from(w, 0, 0)); }, true },
        InputCase{ "moveWithNoMovement", [](QWindow &w) { QTest::mouseMove(&w, from(w, 0, 0)); }, false },
        InputCase{ "onePixelJitter",
                   [](QWindow &w) {
                       // Four moves in a row, none more than a pixel from the start on either
                       // axis, the last one back on it. Small moves must not add up to an ending.
                       for (const QPoint d : { QPoint(1, 0), QPoint(0, 1), QPoint(-1, -1), QPoint(0, 0) })
                           QTest::mouseMove(&w, from(w, d.x(), d.y()));
                   },
                   false },
        InputCase{ "fourPixels", [](QWindow &w) { QTest::mouseMove(&w, from(w, 4, -4)); }, false },
        InputCase{ "fivePixels", [](QWindow &w) { QTest::mouseMove(&w, from(w, 5, 0)); }, true },
        InputCase{ "longMove", [](QWindow &w) { QTest::mouseMove(&w, from(w, 200, 150)); }, true }),
    rowName);

TEST_F(SaverWindowsTest, writesNothingToTheStore)
{
    {
        // The inner block destroys the saver before the store is read, so anything written on the
        // way out would be noticed as well.
        SaverWindows saver;
        SaverPanel &panel = *saver.panels().front();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        saver.turn();
        QTest::keyClick(&panel, Qt::Key_Space);
        saver.turn();
        ASSERT_TRUE(saver.hasEnded());
    }
    // The value SetUp stored must be unchanged, and the keys below, which no one stored, must
    // still be missing. Finding a default written there would already be a failure.
    EXPECT_EQ(TestStore::read("Options", "Speed"), QStringLiteral("0"));
    for (const char *key : { "Sleep", "ColorA", "ColorB", "Option", "Atom", "Angle", "NumberOfLines" })
        EXPECT_FALSE(TestStore::read("Options", key)) << key;
    for (const char *key : { "X", "Y", "Width", "Height", "WindowState" })
        EXPECT_FALSE(TestStore::read("Position", key)) << key;
}

TEST_F(SaverWindowsTest, aCloseRequestEndsTheSaver)
{
    SaverWindows saver;
    SaverPanel &panel = *saver.panels().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Ends the saver without a key or the pointer, by way of the window's own close event.
    panel.close();
    saver.turn();
    EXPECT_TRUE(saver.hasEnded());
}

// While no panel can be seen, no frame is drawn: the saver only handles
// events, looking again a few times a second, and draws again once a panel
// is seen.
TEST_F(SaverWindowsTest, drawsNothingWhileNoPanelCanBeSeen)
{
    SaverWindows saver;
    for (const auto &panel : saver.panels())
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    saver.turn();
    const std::uint64_t written = saver.backBuffer().pixelsWritten();
    // Shows that the counter moves when a frame is drawn. Were it still 0, the equality below
    // would prove nothing.
    ASSERT_GT(written, 0u);
    for (const auto &panel : saver.panels())
        panel->hide();
    ASSERT_TRUE(waitUntil([&] {
        // Handles events without a turn of the saver. A turn taken while a panel still counts as
        // exposed could draw a frame and push the counter past the value noted above.
        QCoreApplication::processEvents();
        return std::none_of(saver.panels().begin(), saver.panels().end(),
                            [](const auto &panel) { return panel->isExposed(); });
    }));
    for (int i = 0; i < 3; ++i)
        saver.turn();
    EXPECT_EQ(saver.backBuffer().pixelsWritten(), written);
    EXPECT_FALSE(saver.hasEnded());
    // One visible panel is enough for drawing to start again, so the others stay hidden. Exposure
    // comes with a later event, hence the wait.
    saver.panels().front()->show();
    EXPECT_TRUE(waitUntil([&] {
        saver.turn();
        return saver.backBuffer().pixelsWritten() > written;
    }));
}

struct PreviewCase
{
    const char *name;
    QSize window;
    // The expected picture in the window's coordinates; what is left over around it is shared
    // between opposite sides.
    QRect place;
};

void PrintTo(const PreviewCase &c, std::ostream *os) { *os << c.name; }

class PreviewLayoutTest : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(PreviewLayoutTest, fitsThePictureWholeAndCentred)
{
    EXPECT_EQ(PreviewLayout::place(Picture, GetParam().window), GetParam().place);
}

// The smaller of the two ratios is the scale, and it never passes 1, so the large window keeps 319
// x 403. For tooNarrow, 200 / 319 = 0.627 makes 403 rows 252.7, so 253, and (1000 - 253) / 2 =
// 373.5 goes to the even 374. For tooLow, 300 / 403 makes 319 columns 237.5, just under the half,
// so 237, and 81.5 goes to 82. For onePixel, 319 / 403 = 0.79 rounds up to 1, so the picture
// doesn't vanish.
INSTANTIATE_TEST_SUITE_P(
    PreviewLayout, PreviewLayoutTest,
    ::testing::Values(
        // Windows' Display settings: 152 x 112; 403 rows into 112 is the
        // scale, 319 x 0.2779 = 88.65 columns; (152 - 89) / 2 = 31.5 to even.
        PreviewCase{ "displaySettings", QSize(152, 112), QRect(32, 0, 89, 112) },
        PreviewCase{ "exactlyThePicture", QSize(319, 403), QRect(0, 0, 319, 403) },
        PreviewCase{ "largerCentredUnscaled", QSize(800, 600), QRect(240, 98, 319, 403) },
        PreviewCase{ "tooNarrow", QSize(200, 1000), QRect(0, 374, 200, 253) },
        PreviewCase{ "tooLow", QSize(400, 300), QRect(82, 0, 237, 300) },
        PreviewCase{ "onePixel", QSize(1, 1), QRect(0, 0, 1, 1) },
        PreviewCase{ "noWindow", QSize(0, 0), QRect(0, 0, 0, 0) }),
    rowName);

TEST(SaverPreviewTest, scalesTheWholeHelixDownWithSmoothing)
{
    Surface buffer;
    const QImage frame = standingFrame(buffer);
    // The colours present before scaling. Picking nearest pixels could show no others, so a colour
    // missing from this set proves that neighbours were blended.
    QSet<QRgb> frameColours;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            frameColours.insert(frame.pixel(x, y) & 0xffffffu);
    // The panel is used without SaverWindows and shows the buffer it is given. The buffer is
    // declared first and so outlives it.
    SaverPanel panel(SaverPanel::Kind::Preview, buffer);
    panel.resize(152, 112);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.pictureRect(), QRect(32, 0, 89, 112));
    // Zoom 0 goes with a picture scaled down; a window with room for the whole picture gives 1, as
    // the next test shows.
    EXPECT_EQ(panel.zoom(), 0);
    // The rectangle is in the buffer's coordinates, not the window's, and covers the whole frame.
    panel.frameChanged(buffer.rect());
    bool held = false;
    QString why;
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = grabOf(panel);
        long lit = 0, outside = 0, blended = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y) & 0xffffffu;
                if (pixel == 0)
                    continue;
                ++lit;
                outside += !panel.pictureRect().contains(x, y);
                blended += !frameColours.contains(pixel);
            }
        }
        why = QStringLiteral("%1 lit, %2 outside the picture, %3 blended").arg(lit).arg(outside).arg(blended);
        // More than 100 lit pixels rule out a window that is still black, for which the other two
        // counts would say nothing useful.
        held = lit > 100 && outside == 0 && blended > 0;
        return held;
    })) << why.toStdString();
}

TEST(SaverPreviewTest, followsItsWindowsSizeAndTakesNoInput)
{
    Surface buffer;
    const QImage frame = standingFrame(buffer);
    SaverPanel panel(SaverPanel::Kind::Preview, buffer);
    panel.resize(152, 112);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.resize(400, 500);
    // The new size arrives with an event, so the layout is checked once the panel reports it. The
    // place then is (400 - 319) / 2 = 40.5, so 40, and (500 - 403) / 2 = 48.5, so 48.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return panel.size() == QSize(400, 500);
    }));
    EXPECT_EQ(panel.pictureRect(), QRect(40, 48, 319, 403));
    EXPECT_EQ(panel.zoom(), 1);
    panel.frameChanged(buffer.rect());
    long count = -1;
    // At full size the picture must equal the frame pixel for pixel, with no smoothing left over
    // from the smaller size.
    EXPECT_TRUE(waitUntil([&] { return (count = differences(grabOf(panel), frame, QPoint(40, 48))) == 0; }))
        << count << " pixels differ";

    // The spies are attached just before the input, so nothing from showing or resizing is
    // counted. The click at (10, 10) falls in the black margin and the move to (300, 300) on the
    // picture, and neither may raise a signal.
    QSignalSpy keys(&panel, &SaverPanel::keyOrButton);
    QSignalSpy moves(&panel, &SaverPanel::pointerAt);
    QTest::keyClick(&panel, Qt::Key_Space);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&panel, QPoint(300, 300));
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(moves.count(), 0);
}

} // namespace
