// The screen saver: the real program drawing into a window the test made,
// as a screen-saver daemon makes one, on an X server of the test's own.
#include "app/rounding.h"
#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "platform/display/dpmspower.h"
#include "platform/display/surface.h"
#include "settings/storedsettings.h"
#include "tests/helixframes.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr ColorValue Blue = 0x00FF0000;
constexpr ColorValue Red = 0x000000FF;
const QSize Picture(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);

using HelixFrames::firstRunAtSpeed4;
using HelixFrames::framesFor;
using HelixFrames::showsAFrame;

// The saver's windows are grey where nothing is drawn, so that only what
// the program paints is black.
constexpr unsigned long Grey = 0x404040;

QString hexId(unsigned long window)
{
    return QStringLiteral("0x") + QString::number(window, 16);
}

class SaverTest : public ScreenTest
{
protected:
    // Waits until the window shows one of frames at place.
    bool waitForFrame(unsigned long window, const QRect &place, const std::vector<QImage> &frames, int zoom = 1)
    {
        return waitUntil([&] { return showsAFrame(session.grab(window), place, zoom, frames); });
    }

    // The program with these arguments, a runtime folder of its own, so
    // that Qt has nothing to say about its absence.
    bool start(const QStringList &arguments, QStringList environment = {})
    {
        environment << QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path();
        return session.startProgramWith(arguments, environment);
    }

    std::string errors() { return QString::fromLocal8Bit(session.program().readAllStandardError()).toStdString(); }

    QTemporaryDir runtime;
};

TEST_F(SaverTest, drawsTheRenderersFramesCentredAndFollowsResizes)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(40, 30, 500, 600), Grey);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"),
                                           QStringLiteral("4") }));
    // 250 - 159.5 and 300 - 201.5, halves to even.
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(90, 98), Picture), frames));

    session.resizeWindow(window, QSize(700, 450));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(190, 24), Picture), frames)) << "after growing";
    session.resizeWindow(window, QSize(300, 200));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(-10, -102), Picture), frames)) << "after shrinking";
    EXPECT_EQ(session.program().state(), QProcess::Running);

    // The daemon takes its window away: the saver ends at once, quietly.
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
    EXPECT_EQ(errors(), "");
}

struct SignalCase
{
    const char *name;
    int signal;
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class SaverSignalTest : public SaverTest, public ::testing::WithParamInterface<SignalCase>
{
};

// A daemon ends its saver with SIGTERM (a terminal with SIGINT): the saver
// leaves the window as it found it and ends by the signal, as the daemon
// expects of it; it reports any other end as abnormal.
TEST_P(SaverSignalTest, endsByTheSignal)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("-window-id"), QString::number(window), QStringLiteral("--speed=4") }));
    ASSERT_TRUE(waitForFrame(window, QRect(QPoint(40, 24), Picture), frames));
    ::kill(pid_t(session.program().processId()), GetParam().signal);
    EXPECT_EQ(session.waitForEndingSignal(5000), std::optional<int>(GetParam().signal));
    EXPECT_EQ(errors(), "");
    EXPECT_TRUE(session.isViewable(window)) << "the window stays its owner's";
}

INSTANTIATE_TEST_SUITE_P(Saver, SaverSignalTest,
                         ::testing::Values(SignalCase{ "sigterm", SIGTERM }, SignalCase{ "sigint", SIGINT }), rowName);

TEST_F(SaverTest, rootDrawsIntoTheWindowTheDaemonNames)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(100, 100, 640, 480), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--root"), QStringLiteral("--speed"), QStringLiteral("4") },
                                         { QStringLiteral("XSCREENSAVER_WINDOW=") + hexId(window) }));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(160, 38), Picture), frames));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
    EXPECT_EQ(errors(), "");
}

// A display without shared memory, such as one across the network, gets
// the same pictures the slow way.
TEST(SaverWithoutSharedMemory, drawsTheSameFrames)
{
    ScreenSession session(ScreenSession::WindowManager::None,
                          { QStringLiteral("-extension"), QStringLiteral("MIT-SHM") });
    if (!session.isRunning())
        GTEST_SKIP() << "no Xvfb";
    QTemporaryDir runtime;
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 500, 600), Grey);
    ASSERT_TRUE(session.startProgramWith({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"),
                                           QStringLiteral("4") },
                                         { QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() }));
    const QRect place(QPoint(90, 98), Picture);
    EXPECT_TRUE(waitUntil([&] { return showsAFrame(session.grab(window), place, 1, frames); }));
    session.resizeWindow(window, QSize(700, 450));
    EXPECT_TRUE(waitUntil(
            [&] { return showsAFrame(session.grab(window), QRect(QPoint(190, 24), Picture), 1, frames); }));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
    EXPECT_EQ(QString::fromLocal8Bit(session.program().readAllStandardError()).toStdString(), "");
}

// On a 15-, 16- or 24-bit screen the frames reach the window in its own
// pixels: each channel keeps as many of its top bits as the screen has.
struct DepthCase
{
    const char *name;
    const char *depth;
    int redBits;
    int greenBits;
    int blueBits;
    bool sharedMemory = true; // false: a display without it, as one across the network
};

void PrintTo(const DepthCase &c, std::ostream *os) { *os << c.name; }

class SaverDepthTest : public ::testing::TestWithParam<DepthCase>
{
};

std::vector<QImage> asTheScreenHoldsThem(std::vector<QImage> frames, const DepthCase &c)
{
    const auto top = [](int value, int bits) { return value & (0xff << (8 - bits)) & 0xff; };
    for (QImage &frame : frames) {
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb p = frame.pixel(x, y);
                frame.setPixel(x, y, qRgb(top(qRed(p), c.redBits), top(qGreen(p), c.greenBits), top(qBlue(p), c.blueBits)));
            }
        }
    }
    return frames;
}

TEST_P(SaverDepthTest, drawsTheFramesInTheScreensOwnPixels)
{
    QStringList serverArguments{ QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1024x768x") + QLatin1String(GetParam().depth) };
    if (!GetParam().sharedMemory)
        serverArguments << QStringLiteral("-extension") << QStringLiteral("MIT-SHM");
    ScreenSession session(ScreenSession::WindowManager::None, serverArguments);
    if (!session.isRunning())
        GTEST_SKIP() << "no Xvfb";
    QTemporaryDir runtime;
    const QStringList environment{ QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() };
    const std::vector<QImage> frames = asTheScreenHoldsThem(framesFor(firstRunAtSpeed4()), GetParam());

    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(session.startProgramWith(
            { QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"), QStringLiteral("4") },
            environment));
    EXPECT_TRUE(waitUntil([&] { return showsAFrame(session.grab(window), QRect(QPoint(40, 24), Picture), 1, frames); }));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(5000), 0);
    EXPECT_EQ(QString::fromLocal8Bit(session.program().readAllStandardError()).toStdString(), "");

    // The root window of a 1024 x 768 monitor: zoom 1, centred.
    ASSERT_TRUE(session.startProgramWith({ QStringLiteral("--root"), QStringLiteral("--speed"), QStringLiteral("4") },
                                         environment));
    EXPECT_TRUE(waitUntil([&] {
        return showsAFrame(session.grab(session.rootWindow()), QRect(QPoint(352, 182), Picture), 1, frames);
    }));
    ::kill(pid_t(session.program().processId()), SIGTERM);
    EXPECT_EQ(session.waitForEndingSignal(5000), std::optional<int>(SIGTERM));
    EXPECT_EQ(QString::fromLocal8Bit(session.program().readAllStandardError()).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Saver, SaverDepthTest,
                         ::testing::Values(DepthCase{ "sixteenBits", "16", 5, 6, 5 },
                                           DepthCase{ "fifteenBits", "15", 5, 5, 5 },
                                           DepthCase{ "twentyFourBits", "24", 8, 8, 8 },
                                           DepthCase{ "sixteenBitsWithoutSharedMemory", "16", 5, 6, 5, false },
                                           DepthCase{ "fifteenBitsWithoutSharedMemory", "15", 5, 5, 5, false }),
                         rowName);

// A screen whose colours come from a colour map (8-bit pseudo-colour) takes
// no frames: one line and the usage status, at once, not a black screen.
TEST(SaverOnAColourMappedScreen, saysSoAndEnds)
{
    ScreenSession session(ScreenSession::WindowManager::None,
                          { QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x8") });
    if (!session.isRunning())
        GTEST_SKIP() << "no Xvfb";
    QTemporaryDir runtime;
    const QStringList environment{ QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() };
    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450));
    for (const QStringList &arguments : { QStringList{ QStringLiteral("--root") },
                                          QStringList{ QStringLiteral("--window-id"), hexId(window) } }) {
        ASSERT_TRUE(session.startProgramWith(arguments, environment));
        EXPECT_EQ(session.waitForExit(10000), 2) << arguments.join(QLatin1Char(' ')).toStdString();
        const QString error = QString::fromLocal8Bit(session.program().readAllStandardError());
        EXPECT_TRUE(error.startsWith(QStringLiteral("vrillane: can't draw into X window 0x"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("8-bit pseudo-colour"))) << error.toStdString();
        EXPECT_EQ(error.count(QLatin1Char('\n')), 1) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QLatin1Char('\n')));
    }
}

// A Wayland session's platform is no use for an X window: the saver takes
// the X display (Xwayland's) whatever the platform variable says.
TEST_F(SaverTest, drawsIntoAnXWindowWhateverThePlatformVariableSays)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"), QStringLiteral("4") },
                      { QStringLiteral("QT_QPA_PLATFORM=wayland"),
                        QStringLiteral("WAYLAND_DISPLAY=wayland-vrillane-none") }));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(40, 24), Picture), frames));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
    EXPECT_EQ(errors(), "");
}

TEST_F(SaverTest, rootAloneDrawsOnTheRootWindowsMonitor)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    ASSERT_TRUE(start({ QStringLiteral("-root"), QStringLiteral("--speed"), QStringLiteral("4") }));
    // The test display's one monitor, 1280 x 1024: zoom 1, centred.
    EXPECT_TRUE(waitForFrame(session.rootWindow(), QRect(QPoint(480, 310), Picture), frames));
    ::kill(pid_t(session.program().processId()), SIGTERM);
    EXPECT_EQ(session.waitForEndingSignal(5000), std::optional<int>(SIGTERM));
    EXPECT_EQ(errors(), "");
}

// What a desktop at 200 % exports scales Qt's idea of the screen, not the
// X server's pixels: on 3840 x 2160 the picture takes zoom 2, centred.
struct ScaledCase
{
    const char *name;
    const char *variable;
};

void PrintTo(const ScaledCase &c, std::ostream *os) { *os << c.name; }

class SaverScaledTest : public ::testing::TestWithParam<ScaledCase>
{
};

TEST_P(SaverScaledTest, laysOutInTheServersPixels)
{
    ScreenSession session(ScreenSession::WindowManager::None,
                          { QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("3840x2160x24") });
    if (!session.isRunning())
        GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(session.screenSize(), QSize(3840, 2160));
    QTemporaryDir runtime;
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    ASSERT_TRUE(session.startProgramWith({ QStringLiteral("--root"), QStringLiteral("--speed"), QStringLiteral("4") },
                                         { QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path(),
                                           QString::fromLatin1(GetParam().variable) + QStringLiteral("=2") }));
    EXPECT_TRUE(waitUntil([&] {
        return showsAFrame(session.grab(session.rootWindow()), QRect(QPoint(1601, 677), Picture * 2), 2, frames);
    }));
    ::kill(pid_t(session.program().processId()), SIGTERM);
    EXPECT_EQ(session.waitForEndingSignal(5000), std::optional<int>(SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Saver, SaverScaledTest,
                         ::testing::Values(ScaledCase{ "scaleFactor", "QT_SCALE_FACTOR" },
                                           ScaledCase{ "screenScaleFactors", "QT_SCREEN_SCALE_FACTORS" }),
                         rowName);

TEST_F(SaverTest, zoomShowsEachPixelAsABlock)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 900, 1000), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--zoom"),
                                           QStringLiteral("2"), QStringLiteral("--speed"), QStringLiteral("4") }));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(131, 97), Picture * 2), frames, 2));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
}

// White pixels of the frame-rate readout in the bottom left corner of shot.
int readoutPixels(const QImage &shot)
{
    int white = 0;
    for (int y = std::max(0, shot.height() - 40); y < shot.height(); ++y) {
        for (int x = 0; x < std::min(120, shot.width()); ++x)
            white += (shot.pixel(x, y) & 0xffffffu) == 0xffffffu;
    }
    return white;
}

// -fps: the frame rate and the drawing's share, as text in the window's
// bottom left corner, with the helix where it always is.
TEST_F(SaverTest, frameRateReadoutInTheBottomLeftCorner)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 700, 700), Grey);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("-fps"), QStringLiteral("--speed"),
                        QStringLiteral("4") }));
    const QRect place(QPoint(190, 148), Picture);
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        return readoutPixels(shot) > 20 && showsAFrame(shot.copy(place), QRect(QPoint(0, 0), Picture), 1, frames);
    })) << "no readout beside the helix";
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
    EXPECT_EQ(errors(), "");
}

// The options come from the store, then the flags; the store is never written.
TEST_F(SaverTest, readsTheStoreAndTheFlagsAndWritesNothing)
{
    TestStore::write("Options", "Speed", QStringLiteral("4"));
    TestStore::write("Options", "ListIndex", QStringLiteral("3"));
    TestStore::write("Options", "NumberOfLines", QStringLiteral("30"));
    TestStore::write("Options", "ColorA", QStringLiteral("65280"));
    TestStore::write("Position", "Width", QStringLiteral("6000"));
    const QString file = QDir(TestStore::folder()).filePath(QStringLiteral("RUD.conf"));
    const QByteArray before = fileBytes(file);
    ASSERT_FALSE(before.isEmpty());
    const QStringList filesBefore = QDir(TestStore::folder()).entryList(QDir::AllEntries | QDir::Hidden);

    HelixOptions stored = StoredSettings::defaultOptions();
    stored.Fart = 4;
    stored.ListIndex = 3;
    stored.NumberOfLines = 30;
    // The stored colour for A, the first run's for B, which none is stored for.
    stored.ColorA = 65280;
    stored.ColorB = Red;
    HelixOptions flagged = stored;
    flagged.ListIndex = 12;
    flagged.DNAWidth = 120;

    unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window) }));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(40, 24), Picture), framesFor(stored)));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);

    window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--scheme"),
                                           QStringLiteral("Green - Yellow"), QStringLiteral("--width"),
                                           QStringLiteral("120") }));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(40, 24), Picture), framesFor(flagged)));
    ::kill(pid_t(session.program().processId()), SIGTERM);
    EXPECT_EQ(session.waitForEndingSignal(5000), std::optional<int>(SIGTERM));

    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(QDir(TestStore::folder()).entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
}

// Whatever was over the window and goes shows the current picture, black
// around it, and so does the window mapped again.
TEST_F(SaverTest, repaintsWhatIsUncovered)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 500, 600), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"),
                                           QStringLiteral("4") }));
    const QRect place(QPoint(90, 98), Picture);
    ASSERT_TRUE(waitForFrame(window, place, frames));

    const unsigned long cover = session.createWindow(QRect(20, 20, 460, 560), 0xffffff);
    ASSERT_TRUE(waitUntil([&] { return (session.grabScreen(window).pixel(30, 30) & 0xffffffu) == 0xffffffu; }));
    session.destroyWindow(cover);
    EXPECT_TRUE(waitUntil([&] { return showsAFrame(session.grabScreen(window), place, 1, frames); }))
            << "after the cover went";

    session.mapWindow(window, false);
    ASSERT_TRUE(waitUntil([&] { return !session.isViewable(window); }));
    session.mapWindow(window, true);
    EXPECT_TRUE(waitUntil([&] { return showsAFrame(session.grabScreen(window), place, 1, frames); }))
            << "after mapping again";
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
    EXPECT_EQ(errors(), "");
}

// The daemon owns the window's mouse buttons: the saver never takes them.
TEST_F(SaverTest, leavesTheMouseButtonsToTheWindowsOwner)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"),
                                           QStringLiteral("4") }));
    ASSERT_TRUE(waitForFrame(window, QRect(QPoint(40, 24), Picture), frames));
    EXPECT_TRUE(session.canTakeButtons(window));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
}

// A helix larger than the main window's picture, in a window as large as
// the test display's one monitor (1280 x 1024).
struct LargeHelixCase
{
    const char *name;
    QStringList flags;
    QSize picture;
    std::int16_t rowShift;
};

void PrintTo(const LargeHelixCase &c, std::ostream *os) { *os << c.name; }

class SaverLargeHelixTest : public SaverTest, public ::testing::WithParamInterface<LargeHelixCase>
{
};

TEST_P(SaverLargeHelixTest, showsEveryRung)
{
    const LargeHelixCase &c = GetParam();
    HelixOptions options = firstRunAtSpeed4();
    options.NumberOfLines = std::int16_t(c.flags.at(c.flags.indexOf(QStringLiteral("--lines")) + 1).toInt());
    if (c.flags.contains(QStringLiteral("--tilt")))
        options.Tilt = 90;
    const std::vector<QImage> frames = framesFor(options, c.picture, 160, c.rowShift);
    const unsigned long window = session.createWindow(QRect(0, 0, 1280, 1024), Grey);
    ASSERT_TRUE(start(QStringList{ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"),
                                   QStringLiteral("4") }
                      + c.flags));
    const QPoint place(RoundToInt32(640 - c.picture.width() / 2.0), RoundToInt32(512 - c.picture.height() / 2.0));
    EXPECT_TRUE(waitForFrame(window, QRect(place, c.picture), frames));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
    EXPECT_EQ(errors(), "");
}

// From about 180 rungs at the first run's tilt every row lies below the
// main window's 403 lines; at a tilt of 90 all 301 rungs share row 1070,
// of which the bottom 1024 lines of the helix's 1124 are kept.
INSTANTIATE_TEST_SUITE_P(
    Saver, SaverLargeHelixTest,
    ::testing::Values(LargeHelixCase{ "rowsBelowTheDesign", { QStringLiteral("--lines"), QStringLiteral("180") },
                                      QSize(319, 874), 0 },
                      LargeHelixCase{ "endOnTheSlidersMaximum",
                                      { QStringLiteral("--lines"), QStringLiteral("300"), QStringLiteral("--tilt"),
                                        QStringLiteral("90") },
                                      QSize(319, 1024), -100 }),
    rowName);

// Which of frames the window shows at place, if one.
std::optional<int> frameShown(const QImage &shot, const QRect &place, const std::vector<QImage> &frames)
{
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (showsAFrame(shot, place, 1, { frames[i] }))
            return int(i);
    }
    return std::nullopt;
}

// With --max-fps 30, on a screen that refreshes faster, each frame turns
// the helix twice as far: the saver shows only every other frame of the
// design's, the same ones all along.
TEST_F(SaverTest, atHalfTheFrameRateEveryFrameTurnsTwiceAsFar)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const QRect place(QPoint(40, 24), Picture);
    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"), QStringLiteral("4"),
                        QStringLiteral("--max-fps"), QStringLiteral("30") }));
    std::set<int> seen;
    EXPECT_TRUE(waitUntil([&] {
        if (const std::optional<int> now = frameShown(session.grab(window), place, frames))
            seen.insert(*now);
        return seen.size() >= 6;
    }, 30000));
    ASSERT_FALSE(seen.empty());
    const int parity = *seen.begin() % 2;
    for (const int frame : seen)
        EXPECT_EQ(frame % 2, parity) << "frame " << frame << " of the design's";
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
}

// Power management as the X server reports it: Standby, Suspend and Off
// switch the monitors off, and the saver draws nothing for them.
struct PowerLevelCase
{
    const char *name;
    bool enabled;
    int level;
    bool on;
};

void PrintTo(const PowerLevelCase &c, std::ostream *os) { *os << c.name; }

class DpmsLevelTest : public ::testing::TestWithParam<PowerLevelCase>
{
};

TEST_P(DpmsLevelTest, onlyTheOnLevelOrPowerManagementDisabledCountsAsOn)
{
    EXPECT_EQ(DpmsPower::isOnAt(GetParam().enabled, GetParam().level), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Saver, DpmsLevelTest,
                         ::testing::Values(PowerLevelCase { "on", true, 0, true },
                                           PowerLevelCase { "standby", true, 1, false },
                                           PowerLevelCase { "suspend", true, 2, false },
                                           PowerLevelCase { "off", true, 3, false },
                                           PowerLevelCase { "disabledLeftOff", false, 3, true }),
                         rowName);

// A server without power management, as Xvfb is, counts as on: the saver
// draws there.
TEST_F(SaverTest, drawsOnAServerWithoutPowerManagement)
{
    QProcess xset;
    xset.start(QStringLiteral("xset"), { QStringLiteral("-display"), session.displayName(), QStringLiteral("q") });
    ASSERT_TRUE(xset.waitForFinished(30000));
    ASSERT_TRUE(QString::fromLocal8Bit(xset.readAllStandardOutput())
                        .contains(QLatin1String("Server does not have the DPMS Extension")));
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"), QStringLiteral("4") }));
    EXPECT_TRUE(waitForFrame(window, QRect(QPoint(40, 24), Picture), frames));
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
}

// While its window can't be seen, the saver draws nothing: the helix stands
// where it was, however long another saver's helix meanwhile turns.
struct HiddenCase
{
    const char *name;
    bool covered; // else unmapped
};

void PrintTo(const HiddenCase &c, std::ostream *os) { *os << c.name; }

class SaverHiddenTest : public SaverTest, public ::testing::WithParamInterface<HiddenCase>
{
};

TEST_P(SaverHiddenTest, drawsNothingWhileItsWindowCantBeSeen)
{
    const std::vector<QImage> frames = framesFor(firstRunAtSpeed4());
    const QRect place(QPoint(40, 24), Picture);
    // The watched saver at ten frames a second, a second one at the
    // screen's rate as the clock.
    const unsigned long window = session.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window), QStringLiteral("--speed"), QStringLiteral("4"),
                        QStringLiteral("--sleep"), QStringLiteral("100") }));
    std::optional<int> before;
    ASSERT_TRUE(waitUntil([&] { return (before = frameShown(session.grab(window), place, frames)).has_value(); }));

    unsigned long cover = 0;
    if (GetParam().covered)
        cover = session.createWindow(QRect(0, 0, 400, 450), 0xffffff);
    else
        session.mapWindow(window, false);

    ScreenSession clockSession;
    ASSERT_TRUE(clockSession.isRunning());
    const unsigned long clockWindow = clockSession.createWindow(QRect(0, 0, 400, 450), Grey);
    ASSERT_TRUE(clockSession.startProgramWith({ QStringLiteral("--window-id"), hexId(clockWindow),
                                                QStringLiteral("--speed"), QStringLiteral("4") },
                                              { QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() }));
    // 120 frames of the clock: two seconds, twenty frames of the watched
    // saver had it gone on.
    std::optional<int> last;
    int passed = 0;
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<int> now = frameShown(clockSession.grab(clockWindow), place, frames);
        if (now && last)
            passed += (*now - *last + 90) % 90;
        if (now)
            last = now;
        return passed >= 120;
    }, 30000));

    if (GetParam().covered)
        session.destroyWindow(cover);
    else
        session.mapWindow(window, true);
    std::optional<int> after;
    ASSERT_TRUE(waitUntil([&] { return (after = frameShown(session.grabScreen(window), place, frames)).has_value(); }));
    EXPECT_LE((*after - *before + 90) % 90, 5) << "from frame " << *before << " to " << *after;
    session.destroyWindow(window);
    EXPECT_EQ(session.waitForExit(1000), 0);
}

INSTANTIATE_TEST_SUITE_P(Saver, SaverHiddenTest,
                         ::testing::Values(HiddenCase{ "unmapped", false }, HiddenCase{ "covered", true }), rowName);

// The arguments, and the window id they name.
struct BadWindowCase
{
    const char *name;
    std::function<unsigned long(ScreenSession &)> window;
};

void PrintTo(const BadWindowCase &c, std::ostream *os) { *os << c.name; }

class SaverBadWindowTest : public SaverTest, public ::testing::WithParamInterface<BadWindowCase>
{
};

TEST_P(SaverBadWindowTest, endsWithUsageStatusAndOneLine)
{
    const BadWindowCase &c = GetParam();
    const unsigned long window = c.window(session);
    ASSERT_TRUE(start({ QStringLiteral("--window-id"), hexId(window) }));
    EXPECT_EQ(session.waitForExit(10000), 2);
    EXPECT_EQ(errors(), "vrillane: no X window " + hexId(window).toStdString() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Saver, SaverBadWindowTest,
    ::testing::Values(
        BadWindowCase{ "neverMade", [](ScreenSession &) { return 0x1ffffffUL; } },
        BadWindowCase{ "destroyed",
                       [](ScreenSession &s) {
                           const unsigned long window = s.createWindow(QRect(0, 0, 50, 50));
                           s.destroyWindow(window);
                           return window;
                       } }),
    rowName);

} // namespace
