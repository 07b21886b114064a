// The real program in a real window, on an X server of the test's own.
#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "helix/rud.h"
#include "platform/display/surface.h"
#include "tests/testsupport.h"

#include <QColor>
#include <QRegion>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>

namespace {

using ProgramTest = ScreenTest;

bool isPure(QRgb pixel, int red, int green, int blue)
{
    return qRed(pixel) == red && qGreen(pixel) == green && qBlue(pixel) == blue;
}

// A placement in twips: the window at (100, 200), its client area 400 x 450.
void storePlacement()
{
    TestStore::write("Position", "X", QStringLiteral("1500"));
    TestStore::write("Position", "Y", QStringLiteral("3000"));
    TestStore::write("Position", "Width", QStringLiteral("6105"));
    TestStore::write("Position", "Height", QStringLiteral("7260"));
}

// Waits until the window stands where storePlacement() put it.
bool showsAtStoredPlacement(ScreenSession &session, unsigned long window)
{
    return waitUntil([&] {
        return session.position(window) == QPoint(100, 200) && session.grab(window).size() == QSize(400, 450);
    });
}

TEST_F(ProgramTest, showsTheHelixAndClosingWritesThePlacement)
{
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    QImage shot;
    bool red = false;
    bool blue = false;
    int left = 0;
    int right = 0;
    // Red and blue atoms around the axis at column 160, black elsewhere.
    EXPECT_TRUE(waitUntil([&] {
        shot = session.grab(window);
        red = blue = false;
        left = shot.width();
        right = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                if ((pixel & 0xffffff) == 0)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                red |= isPure(pixel, 255, 0, 0);
                blue |= isPure(pixel, 0, 0, 255);
            }
        }
        return red && blue;
    }));
    ASSERT_EQ(shot.size(), QSize(319, 403));
    EXPECT_GE(left, 160 - 52);
    EXPECT_LE(right, 160 + 53);

    expectClosingEndsTheProgram(window);
    // No window manager: the default placement comes back unchanged.
    EXPECT_EQ(TestStore::read("Position", "X"), QString::number(1280 * 15 / 2 - 4890));
    EXPECT_EQ(TestStore::read("Position", "Width"), QStringLiteral("4890"));
    EXPECT_EQ(TestStore::read("Position", "Height"), QStringLiteral("6555"));
    EXPECT_EQ(TestStore::read("Position", "WindowState"), QStringLiteral("0"));
    EXPECT_TRUE(TestStore::read("Position", "Y").has_value());
    EXPECT_FALSE(TestStore::read("Options", "Speed").has_value());
}

// Qt draws the main window on a 15- or 16-bit screen as well: the atoms'
// pure colours with as many of their top bits as the screen has.
struct ScreenDepthRow
{
    const char *name;
    const char *depth;
    int red; // full red as the screen holds it
    int blue;
};

void PrintTo(const ScreenDepthRow &row, std::ostream *out)
{
    *out << row.name;
}

class MainWindowDepthTest : public ScreenTest, public ::testing::WithParamInterface<ScreenDepthRow>
{
protected:
    MainWindowDepthTest()
        : ScreenTest(ScreenSession::WindowManager::None, {},
                     { QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1024x768x") + QLatin1String(GetParam().depth) })
    {
    }
};

TEST_P(MainWindowDepthTest, showsTheHelix)
{
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    bool red = false;
    bool blue = false;
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        red = blue = false;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                red |= isPure(shot.pixel(x, y), GetParam().red, 0, 0);
                blue |= isPure(shot.pixel(x, y), 0, 0, GetParam().blue);
            }
        }
        return red && blue;
    })) << "red " << red << ", blue " << blue;
    expectClosingEndsTheProgram(window);
    EXPECT_EQ(QString::fromLocal8Bit(session.program().readAllStandardError()).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Program, MainWindowDepthTest,
                         ::testing::Values(ScreenDepthRow { "sixteenBits", "16", 0xf8, 0xf8 },
                                           ScreenDepthRow { "fifteenBits", "15", 0xf8, 0xf8 }),
                         rowName);

// On a screen whose colours come from a colour map Qt could paint nothing:
// one line and a failure status instead of a black window and a flood of
// Qt's complaints.
class ColourMappedScreenTest : public ScreenTest
{
protected:
    ColourMappedScreenTest()
        : ScreenTest(ScreenSession::WindowManager::None, {},
                     { QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x8") })
    {
    }
};

TEST_F(ColourMappedScreenTest, saysSoAndEnds)
{
    const QTemporaryDir runtime;
    ASSERT_TRUE(session.startProgramWith({}, { QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() }));
    EXPECT_EQ(session.waitForExit(10000), std::optional<int>(1));
    EXPECT_EQ(QString::fromLocal8Bit(session.program().readAllStandardError()).toStdString(),
              "vrillane: cannot open a window: the X screen's 8-bit visual picks colours from a colour map; the "
              "program needs true colour (15, 16, 24 or 32 bits)\n");
    EXPECT_FALSE(TestStore::read("Position", "X").has_value());
}

struct ScaleRow
{
    const char *name;
    const char *factor;
    int scale; // device pixels a frame's pixel takes
};

void PrintTo(const ScaleRow &row, std::ostream *os)
{
    *os << row.name;
}

class ProgramScaled : public ProgramTest, public ::testing::WithParamInterface<ScaleRow>
{
};

// The share of the lit rows (or columns) of image that repeat the next one.
// A frame stretched unevenly repeats about one in three; the helix itself
// almost never does.
double repeatedShare(const QImage &image, bool columns)
{
    const int lines = columns ? image.width() : image.height();
    const int length = columns ? image.height() : image.width();
    const auto at = [&](int line, int i) { return image.pixel(columns ? line : i, columns ? i : line) & 0xffffff; };
    int lit = 0;
    int repeated = 0;
    for (int line = 0; line + 1 < lines; ++line) {
        bool any = false;
        bool same = true;
        for (int i = 0; i < length; ++i) {
            any |= at(line, i) != 0;
            same &= at(line, i) == at(line + 1, i);
        }
        lit += any;
        repeated += any && same;
    }
    return lit ? double(repeated) / lit : 0;
}

// Whether the window shows nothing but a frame of 319 x 403 pixels, each a
// square of scale x scale device pixels, centred within a pixel, and not
// stretched.
bool showsWholePixelsCentred(const QImage &shot, int scale, std::string &why)
{
    const QSize size(319 * scale, 403 * scale);
    const QPoint centre((shot.width() - size.width()) / 2, (shot.height() - size.height()) / 2);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QRect frame(centre + QPoint(dx, dy), size);
            bool whole = true;
            for (int y = 0; y < shot.height() && whole; ++y) {
                for (int x = 0; x < shot.width() && whole; ++x) {
                    const QRgb pixel = shot.pixel(x, y) & 0xffffff;
                    if (!frame.contains(x, y)) {
                        whole = pixel == 0;
                        continue;
                    }
                    const int left = frame.left() + (x - frame.left()) / scale * scale;
                    const int top = frame.top() + (y - frame.top()) / scale * scale;
                    whole = (shot.pixel(left, top) & 0xffffff) == pixel;
                }
            }
            if (!whole)
                continue;
            // One pixel of each square: the frame as drawn.
            QImage drawn(319, 403, QImage::Format_RGB32);
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x)
                    drawn.setPixel(x, y, shot.pixel(frame.left() + x * scale, frame.top() + y * scale));
            }
            const double rows = repeatedShare(drawn, false);
            const double columns = repeatedShare(drawn, true);
            if (rows < 0.1 && columns < 0.1)
                return true;
            why = "the frame is stretched: " + std::to_string(int(rows * 100)) + " % of its rows and "
                    + std::to_string(int(columns * 100)) + " % of its columns repeat the next";
            return false;
        }
    }
    why = "lit pixels outside the centred frame, or squares of uneven colour";
    return false;
}

TEST_P(ProgramScaled, showsTheHelixInWholePixels)
{
    const ScaleRow &row = GetParam();
    const unsigned long window = startMainWindow({ QStringLiteral("QT_SCALE_FACTOR=") + QLatin1String(row.factor) });
    ASSERT_NE(window, 0u);
    // Once both atoms are on screen.
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        shot = session.grab(window);
        bool red = false;
        bool blue = false;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                red |= isPure(shot.pixel(x, y), 255, 0, 0);
                blue |= isPure(shot.pixel(x, y), 0, 0, 255);
            }
        }
        return red && blue;
    }));
    // The window is the designed client area, scaled, where the screen has
    // room for it: room for the frame in every case.
    EXPECT_GE(shot.width(), 319 * row.scale);
    EXPECT_GE(shot.height(), 403 * row.scale);
    std::string why;
    EXPECT_TRUE(showsWholePixelsCentred(shot, row.scale, why)) << why;
    expectClosingEndsTheProgram(window);
}

INSTANTIATE_TEST_SUITE_P(Scales, ProgramScaled,
                         ::testing::Values(ScaleRow { "oneAndAHalf", "1.5", 1 }, ScaleRow { "twice", "2", 2 },
                                           ScaleRow { "twoAndAHalf", "2.5", 2 }),
                         rowName);

TEST_F(ProgramTest, nextStartRestoresThePlacement)
{
    storePlacement();
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(showsAtStoredPlacement(session, window))
            << "at " << session.position(window).x() << "," << session.position(window).y();
    expectClosingEndsTheProgram(window);
    EXPECT_EQ(TestStore::read("Position", "X"), QStringLiteral("1500"));
    EXPECT_EQ(TestStore::read("Position", "Width"), QStringLiteral("6105"));
}

// A stored place whose title bar would be off every screen (a monitor gone,
// a hand-edited store) opens the window wholly on the nearest screen; one
// whose title bar is on a screen stays where it was.
struct OffScreenRow
{
    const char *name;
    const char *x; // twips, as stored
    const char *y;
    QPoint at; // the client's top-left corner it opens at, no frame around it
};

void PrintTo(const OffScreenRow &row, std::ostream *out)
{
    *out << row.name;
}

class StoredPlaceTest : public ScreenTest, public ::testing::WithParamInterface<OffScreenRow>
{
};

TEST_P(StoredPlaceTest, opensWithTheWholeWindowOnTheScreen)
{
    TestStore::write("Position", "X", QLatin1String(GetParam().x));
    TestStore::write("Position", "Y", QLatin1String(GetParam().y));
    TestStore::write("Position", "Width", QStringLiteral("6105"));
    TestStore::write("Position", "Height", QStringLiteral("7260"));
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(waitUntil([&] { return session.position(window) == GetParam().at; }))
        << "at " << session.position(window).x() << "," << session.position(window).y();
    EXPECT_TRUE(QRect(QPoint(0, 0), session.screenSize()).contains(session.outerRect(window)));
    expectClosingEndsTheProgram(window);
}

// The window is 400 x 450 inside the 7 x 34 pixels a frame is reckoned at,
// on a 1280 x 1024 screen.
INSTANTIATE_TEST_SUITE_P(Program, StoredPlaceTest,
                         ::testing::Values(OffScreenRow { "topOf32768", "1500", "32768", QPoint(100, 1024 - 484) },
                                           OffScreenRow { "farRight", "99000", "3000", QPoint(1280 - 407, 200) },
                                           OffScreenRow { "farAboveAndLeft", "-30000", "-30000", QPoint(0, 0) },
                                           OffScreenRow { "onTheScreen", "1500", "3000", QPoint(100, 200) }),
                         rowName);

// A session ending, or a kill, writes the placement as the close box does,
// and the program then ends by the signal, so that whoever sent it sees so.
struct EndSignalRow
{
    const char *name;
    int signal;
};

void PrintTo(const EndSignalRow &row, std::ostream *out)
{
    *out << row.name;
}

class EndSignalTest : public ScreenTest, public ::testing::WithParamInterface<EndSignalRow>
{
};

TEST_P(EndSignalTest, writesThePlacementAndEndsByTheSignal)
{
    storePlacement();
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(showsAtStoredPlacement(session, window));
    // What the program writes now is what it holds, not what was there.
    TestStore::clear();
    ::kill(pid_t(session.program().processId()), GetParam().signal);
    EXPECT_EQ(session.waitForEndingSignal(10000), std::optional<int>(GetParam().signal));
    EXPECT_EQ(TestStore::read("Position", "X"), QStringLiteral("1500"));
    EXPECT_EQ(TestStore::read("Position", "Y"), QStringLiteral("3000"));
    EXPECT_EQ(TestStore::read("Position", "Width"), QStringLiteral("6105"));
    EXPECT_EQ(TestStore::read("Position", "Height"), QStringLiteral("7260"));
    EXPECT_EQ(TestStore::read("Position", "WindowState"), QStringLiteral("0"));
    EXPECT_FALSE(TestStore::read("Options", "Speed").has_value());
    EXPECT_EQ(QString::fromLocal8Bit(session.program().readAllStandardError()).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Program, EndSignalTest,
                         ::testing::Values(EndSignalRow { "sigterm", SIGTERM }, EndSignalRow { "sighup", SIGHUP }),
                         rowName);

TEST_F(ProgramTest, damagedStoreStillStarts)
{
    TestStore::write("Options", "NumberOfLines", QStringLiteral("0"));
    TestStore::write("Options", "Speed", QStringLiteral("fast"));
    TestStore::write("Position", "Width", QStringLiteral("wide"));
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    // It reaches the loop and draws: some pixel of the window is lit.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xffffff) != 0)
                    return true;
        return false;
    }));
    EXPECT_EQ(session.program().state(), QProcess::Running);
    expectClosingEndsTheProgram(window);
}

// -fps in the main window: the frame rate and the drawing's share as white
// text in the picture's bottom left corner, from the first second on.
TEST_F(ProgramTest, frameRateReadoutInTheBottomLeftCorner)
{
    ASSERT_TRUE(session.startProgramWith({ QStringLiteral("-fps") }));
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        int white = 0;
        for (int y = std::max(0, shot.height() - 40); y < shot.height(); ++y) {
            for (int x = 0; x < std::min(120, shot.width()); ++x)
                white += (shot.pixel(x, y) & 0xffffffu) == 0xffffffu;
        }
        return white > 20;
    })) << "no readout";
    EXPECT_EQ(session.program().state(), QProcess::Running);
}

// -visual is taken and ignored: a visual the display doesn't have changes
// nothing, where Qt would have looked for it.
TEST_F(ProgramTest, ignoresTheVisualAsked)
{
    ASSERT_TRUE(session.startProgramWith({ QStringLiteral("-visual"), QStringLiteral("0x7fff") }));
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u) << session.program().readAllStandardError().toStdString();
    // Both atom colours in the window.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        bool red = false;
        bool blue = false;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                red |= isPure(shot.pixel(x, y), 255, 0, 0);
                blue |= isPure(shot.pixel(x, y), 0, 0, 255);
            }
        }
        return red && blue;
    }));
    EXPECT_EQ(session.program().state(), QProcess::Running);
}

// The helix options on the command line, in the main window: they show for
// the run, and a save of the Options dialog keeps the stored values of those
// the user left alone, while one changed in the dialog is saved.
TEST_F(ProgramTest, flagsSetOptionsForTheRunOnly)
{
    TestStore::write("Options", "ListIndex", QStringLiteral("3"));
    TestStore::write("Options", "Sleep", QStringLiteral("5"));
    ASSERT_TRUE(session.startProgramWith({ QStringLiteral("--scheme"), QStringLiteral("Green - Green"),
                                           QStringLiteral("--lines"), QStringLiteral("20"), QStringLiteral("--sleep"),
                                           QStringLiteral("0") }));
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u);
    // Green rungs between blue and red atoms, and nothing else lit.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        bool green = false;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                if ((pixel & 0xffffff) == 0 || isPure(pixel, 0, 0, 255) || isPure(pixel, 255, 0, 0))
                    continue;
                if (!isPure(pixel, 0, 255, 0))
                    return false;
                green = true;
            }
        }
        return green;
    }));

    // The Options dialog, and one step of its sleep slider from the run's 0.
    session.click(window, 100, 200, 3);
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);
    session.click(options, 136 + 265 - 8, 32 + 8, 1);
    session.click(options, 416 + 40, 8 + 12, 1);
    EXPECT_TRUE(waitUntil([] { return TestStore::read("Options", "Atom").has_value(); }));
    EXPECT_EQ(TestStore::read("Options", "Sleep"), QStringLiteral("1"));
    EXPECT_EQ(TestStore::read("Options", "ListIndex"), QStringLiteral("3"));
    EXPECT_EQ(TestStore::read("Options", "NumberOfLines"), std::nullopt);
    EXPECT_EQ(TestStore::read("Options", "Speed"), QStringLiteral("1"));

    expectClosingEndsTheProgram(window);
}

// The keyboard's right click: the Menu key, then Shift+F10 once the dialog
// has been hidden again.
TEST_F(ProgramTest, menuKeyAndShiftF10OpenTheOptions)
{
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    session.key(window, QStringLiteral("Menu"));
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);
    // Cancel is the second stop: Tab from OK, then Space.
    session.key(options, QStringLiteral("Tab"));
    session.key(options, QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return !session.isViewable(options); }));
    session.key(window, QStringLiteral("shift+F10"));
    EXPECT_TRUE(waitUntil([&] { return session.isViewable(options); }));
    expectClosingEndsTheProgram(window);
}

// Atom colours kept by an earlier run: the next start shows them, and OK
// keeps them in the store.
TEST_F(ProgramTest, storedAtomColoursSurviveTheStartAndOk)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    // Green and yellow, which no rung of the red-to-blue scheme has.
    TestStore::write("Options", "ColorA", QStringLiteral("65280"));
    TestStore::write("Options", "ColorB", QStringLiteral("65535"));
    TestStore::write("Options", "Option", QStringLiteral("0"));
    const unsigned long window = startMainWindow();
    ASSERT_NE(window, 0u);
    bool green = false;
    bool yellow = false;
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                green |= isPure(shot.pixel(x, y), 0, 255, 0);
                yellow |= isPure(shot.pixel(x, y), 255, 255, 0);
            }
        }
        return green && yellow;
    })) << "atom A " << (green ? "" : "not ") << "green, atom B " << (yellow ? "" : "not ") << "yellow";

    session.click(window, 100, 200, 3);
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);
    // The middle of the OK button, 81 x 25 pixels at (416, 8).
    session.click(options, 416 + 40, 8 + 12, 1);
    ASSERT_TRUE(waitUntil([&] { return !session.isViewable(options); })) << "OK did not hide the dialog";
    EXPECT_TRUE(waitUntil([] { return TestStore::read("Options", "Sleep").has_value(); }));
    EXPECT_EQ(TestStore::read("Options", "ColorA"), QStringLiteral("65280"));
    EXPECT_EQ(TestStore::read("Options", "ColorB"), QStringLiteral("65535"));

    expectClosingEndsTheProgram(window);
}

TEST_F(ProgramTest, runTimeErrorIsReportedAndEndsWithFailure)
{
    // A build of the program whose event loop raises an error at once.
    ASSERT_TRUE(session.startProgram({}, QStringLiteral(VRILLANE_FATAL_BINARY)));
    const unsigned long box = session.findWindow(QStringLiteral("Run-time error"));
    ASSERT_NE(box, 0u);
    session.key(box, QStringLiteral("Return"));
    const std::optional<int> status = session.waitForExit(10000);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
}

// The helix as the renderer alone draws it, in a buffer of its own, for the
// options the program's start-up settles on with the test's store, and with
// the given upper bound of the rung array. With a Speed of 0, below the
// speed slider's least, which loading therefore keeps, the helix stands
// still and every frame the window shows is this one.
QImage standingHelix(std::int16_t numberOfLines)
{
    RUD *window = RUD::instance();
    window->startUp();
    HelixModel model = *window;
    const std::int16_t centerX = window->CenterX();
    delete window;
    if (model.NumberOfLines() != numberOfLines)
        model.setNumberOfLines(numberOfLines);
    Surface buffer;
    buffer.create(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);
    FrameRenderer::renderFrame(model, buffer, centerX);
    return buffer.image().convertToFormat(QImage::Format_RGB32);
}

// Whether shot, a part of the screen whose top-left corner is at origin,
// shows expected at every pixel of region, in screen coordinates.
bool showsWithin(const QImage &shot, const QImage &expected, const QRegion &region, const QPoint &origin)
{
    for (const QRect &rect : region) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QPoint at = QPoint(x, y) - origin;
                if (shot.pixel(at) != expected.pixel(at))
                    return false;
            }
        }
    }
    return true;
}

// Pixels lit in shot that are black in expected: what is left of old rungs.
int staleLitPixels(const QImage &shot, const QImage &expected)
{
    if (shot.size() != expected.size())
        return -1;
    int stale = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            stale += (shot.pixel(x, y) & 0xffffff) != 0 && (expected.pixel(x, y) & 0xffffff) == 0;
    return stale;
}

// Whatever the window system uncovers of the helix shows the current frame:
// the helix shrinks (Number of lines to its least) while a window of the
// test's own lies over its lower half and the Options dialog, which opens
// over the helix, lies beside it; then both are moved away.
class ProgramWithWindowManager : public ScreenTest
{
protected:
    ProgramWithWindowManager() : ScreenTest(ScreenSession::WindowManager::Openbox, { QStringLiteral("xdotool") }) { }
};

TEST_F(ProgramWithWindowManager, uncoveredHelixShowsOnlyTheCurrentRungs)
{
    TestStore::write("Options", "Speed", QStringLiteral("0"));
    const QImage fiftyRungs = standingHelix(50);
    const QImage tenRungs = standingHelix(10);
    const unsigned long main = startMainWindow();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitUntil([&] { return session.grab(main) == fiftyRungs; })) << "the helix does not stand still";
    const QRect helix(session.position(main), fiftyRungs.size());

    session.click(main, 100, 60, 3);
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);
    ASSERT_TRUE(session.frameGeometry(options).intersects(helix)) << "the dialog opened beside the helix";
    // The test's window, from the screen's corner over the lower half of
    // the helix, where fifty rungs reach further down than ten.
    const QRgb green = qRgb(0, 160, 0);
    const QRect cover(helix.left() + 30, helix.center().y(), helix.width() - 60, helix.height() / 2 - 30);
    const unsigned long own = session.createWindow(QRect(QPoint(0, 0), cover.size()), green);
    session.move(own, cover.topLeft());
    ASSERT_TRUE(waitUntil([&] { return session.grabScreen(main).pixel(cover.center() - helix.topLeft()) == green; }));

    // Number of lines, the last stop of the focus order, to its least.
    session.key(options, QStringLiteral("shift+Tab"));
    session.key(options, QStringLiteral("Home"));
    const QRegion inView = QRegion(helix) - cover - session.frameGeometry(options);
    ASSERT_FALSE(showsWithin(fiftyRungs, tenRungs, inView, helix.topLeft())) << "no change to wait for";
    ASSERT_TRUE(waitUntil([&] { return showsWithin(session.grabScreen(main), tenRungs, inView, helix.topLeft()); }))
            << "the helix did not shrink";

    session.move(own, -helix.topLeft() - QPoint(1000, 1000));
    session.move(options, QPoint(helix.right() + 40, helix.bottom() - 100));
    ASSERT_TRUE(waitUntil([&] { return !session.frameGeometry(options).intersects(helix); }))
            << "the dialog did not move off the helix";
    QImage shot;
    EXPECT_TRUE(waitUntil([&] {
        shot = session.grab(main);
        return shot == tenRungs;
    })) << staleLitPixels(shot, tenRungs) << " lit pixels belong to no current rung";

    expectClosingEndsTheProgram(main);
}

} // namespace
