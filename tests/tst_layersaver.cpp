// The saver and the wallpaper on a Wayland compositor with a layer shell:
// the real program on a headless sway of the test's own with two outputs,
// checked in sway's own screenshots of each.
#include "saver/saverlayout.h"
#include "tests/compositorsession.h"
#include "tests/helixframes.h"
#include "tests/lockscreenproxy.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>

namespace {

using HelixFrames::Picture;

// Where the saver's helix goes on an output of this size: centred at the
// zoom --root would give that monitor.
SaverLayout::Place placeOn(const QSize &output, const QSize &picture = Picture)
{
    const QRect screen(QPoint(), output);
    return SaverLayout::places(picture, screen, { screen }, 0, SaverLayout::MaximumZoom).front();
}

class LayerSaverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("grim")).isEmpty())
            GTEST_SKIP() << "no grim";
        if (!sway.isRunning())
            GTEST_SKIP() << "no sway";
        // A second output, larger than the first.
        ASSERT_TRUE(sway.swaymsg({ QStringLiteral("create_output") }));
        ASSERT_TRUE(waitUntil([&] { return sway.outputs().size() == 2; }));
        ASSERT_TRUE(sway.swaymsg({ QStringLiteral("output"), second(), QStringLiteral("mode"),
                                   QStringLiteral("800x600") }));
        ASSERT_TRUE(waitUntil([&] { return sizeOf(second()) == QSize(800, 600); }));
    }

    QString second() const { return QStringLiteral("HEADLESS-2"); }

    QSize sizeOf(const QString &name) const
    {
        for (const auto &[output, size] : sway.outputs()) {
            if (output == name)
                return size;
        }
        return QSize();
    }

    // Waits until the output shows one of frames, centred, black around it.
    bool showsHelix(const QString &output, const std::vector<QImage> &frames, const QSize &picture = Picture) const
    {
        return waitUntil([&] {
            const QImage shot = sway.screenshot(output);
            if (shot.isNull())
                return false;
            const SaverLayout::Place place = placeOn(shot.size(), picture);
            return HelixFrames::showsAFrame(shot, place.rect, place.zoom, frames);
        });
    }

    bool startProgram(const QStringList &arguments)
    {
        return sway.startProgram(arguments + QStringList { QStringLiteral("--speed"), QStringLiteral("4") });
    }

    std::string errors() { return QString::fromLocal8Bit(sway.program().readAllStandardError()).toStdString(); }

    CompositorSession sway { CompositorSession::Kind::Sway, QSize(640, 480) };
    const std::vector<QImage> frames = HelixFrames::framesFor(HelixFrames::firstRunAtSpeed4());
};

struct ModeCase
{
    const char *name;
    const char *option;
};

class LayerSaverModeTest : public LayerSaverTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(LayerSaverModeTest, drawsTheHelixCentredOnEveryOutputAndEndsAtATerminationSignal)
{
    ASSERT_TRUE(startProgram({ QLatin1String(GetParam().option) }));
    EXPECT_TRUE(showsHelix(QStringLiteral("HEADLESS-1"), frames)) << errors();
    EXPECT_TRUE(showsHelix(second(), frames)) << errors();
    ::kill(pid_t(sway.program().processId()), SIGTERM);
    EXPECT_EQ(sway.waitForExit(5000), 0);
    EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, LayerSaverModeTest,
                         ::testing::Values(ModeCase { "Overlay", "--overlay" },
                                           ModeCase { "Background", "--background" }),
                         rowName);

TEST_F(LayerSaverTest, followsOutputsThatComeAndGo)
{
    ASSERT_TRUE(startProgram({ QStringLiteral("--background") }));
    EXPECT_TRUE(showsHelix(second(), frames));
    // A third output, of a size of its own.
    ASSERT_TRUE(sway.swaymsg({ QStringLiteral("create_output") }));
    ASSERT_TRUE(waitUntil([&] { return sway.outputs().size() == 3; }));
    ASSERT_TRUE(sway.swaymsg({ QStringLiteral("output"), QStringLiteral("HEADLESS-3"), QStringLiteral("mode"),
                               QStringLiteral("1024x768") }));
    EXPECT_TRUE(showsHelix(QStringLiteral("HEADLESS-3"), frames)) << "on the output added";
    // The second goes (switched off, sway takes its wl_output away); the
    // others go on.
    ASSERT_TRUE(sway.swaymsg({ QStringLiteral("output"), second(), QStringLiteral("disable") }));
    EXPECT_TRUE(showsHelix(QStringLiteral("HEADLESS-1"), frames)) << "after an output went";
    EXPECT_TRUE(showsHelix(QStringLiteral("HEADLESS-3"), frames)) << "after an output went";
    // And one that changes its size is laid out again.
    ASSERT_TRUE(sway.swaymsg({ QStringLiteral("output"), QStringLiteral("HEADLESS-3"), QStringLiteral("mode"),
                               QStringLiteral("700x500") }));
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = sway.screenshot(QStringLiteral("HEADLESS-3"));
        return shot.size() == QSize(700, 500) && HelixFrames::showsAFrame(shot, placeOn(shot.size()).rect, 1, frames);
    })) << "after a new size";
    EXPECT_EQ(sway.program().state(), QProcess::Running);
}

// 180 rungs reach below the design's 403 lines, to line 873: the picture
// grows to the largest output's height, 600, and holds the bottom 600 of
// them; on the smaller output it is centred and cut at its edges.
TEST_F(LayerSaverTest, growsThePictureToHoldALargeHelix)
{
    HelixOptions large = HelixFrames::firstRunAtSpeed4();
    large.NumberOfLines = 180;
    const QSize picture(319, 600);
    const std::vector<QImage> largeFrames = HelixFrames::framesFor(large, picture, 160, std::int16_t(600 - 874));
    ASSERT_TRUE(startProgram({ QStringLiteral("--background"), QStringLiteral("--lines"), QStringLiteral("180") }));
    EXPECT_TRUE(showsHelix(second(), largeFrames, picture)) << errors();
    EXPECT_TRUE(showsHelix(QStringLiteral("HEADLESS-1"), largeFrames, picture)) << errors();
}

// A key ends the overlay over the wallpaper; the wallpaper goes on.
TEST_F(LayerSaverTest, aKeyEndsTheOverlayAndNotTheBackground)
{
    if (QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty())
        GTEST_SKIP() << "no wtype";
    CompositorSession &session = sway;
    ASSERT_TRUE(startProgram({ QStringLiteral("--background") }));
    ASSERT_TRUE(showsHelix(second(), frames));
    QProcess overlay;
    overlay.setProcessEnvironment(session.clientEnvironment());
    overlay.start(QStringLiteral(VRILLANE_BINARY),
                  { QStringLiteral("--overlay"), QStringLiteral("--speed"), QStringLiteral("4"),
                    QStringLiteral("--lines"), QStringLiteral("10") });
    ASSERT_TRUE(overlay.waitForStarted(10000));
    // The overlay's own helix, of ten lines, over the wallpaper's.
    HelixOptions fewLines = HelixFrames::firstRunAtSpeed4();
    fewLines.NumberOfLines = 10;
    ASSERT_TRUE(showsHelix(second(), HelixFrames::framesFor(fewLines)));
    // The headless seat has a keyboard only once wtype has made its virtual
    // one: the first key may come before the overlay has that keyboard.
    ASSERT_TRUE(waitUntil([&] { return session.type(QStringLiteral("a")) && overlay.waitForFinished(500); }));
    EXPECT_EQ(overlay.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(overlay.exitCode(), 0);
    // The wallpaper shows again, still turning.
    EXPECT_TRUE(showsHelix(second(), frames));
    EXPECT_EQ(sway.program().state(), QProcess::Running);
    ASSERT_TRUE(session.type(QStringLiteral("b")));
    EXPECT_TRUE(showsHelix(QStringLiteral("HEADLESS-1"), frames));
    EXPECT_EQ(sway.program().state(), QProcess::Running);
}

TEST_F(LayerSaverTest, readsTheStoreAndWritesNothing)
{
    TestStore::write("Options", "Speed", QStringLiteral("4"));
    TestStore::write("Options", "NumberOfLines", QStringLiteral("30"));
    const QString file = QDir(TestStore::folder()).filePath(QStringLiteral("RUD.conf"));
    const QByteArray before = fileBytes(file);
    ASSERT_FALSE(before.isEmpty());
    HelixOptions stored = HelixFrames::firstRunAtSpeed4();
    stored.NumberOfLines = 30;
    ASSERT_TRUE(sway.startProgram({ QStringLiteral("--background") }));
    EXPECT_TRUE(showsHelix(second(), HelixFrames::framesFor(stored)));
    ::kill(pid_t(sway.program().processId()), SIGINT);
    EXPECT_EQ(sway.waitForExit(5000), 0);
    EXPECT_EQ(fileBytes(file), before);
    TestStore::clear();
}

// Started as a lock screen starts its background program: on a connection
// handed over in WAYLAND_SOCKET, where only the compositor, shared memory,
// the layer shell, the outputs and a few of their helpers are offered: no
// shell for windows, no subsurfaces, no seat. Such lock screens give the
// program a few seconds to draw before they replace it.
struct LockScreenCase
{
    const char *name;
    // The session's own WAYLAND_DISPLAY left in the environment, as a lock
    // screen started from the session leaves it: the program must still use
    // the socket it was handed.
    bool sessionDisplaySet;
};

class LockScreenBackgroundTest : public LayerSaverTest, public ::testing::WithParamInterface<LockScreenCase>
{
};

TEST_P(LockScreenBackgroundTest, drawsOnEveryOutputWithinASecondOnlyThroughTheSocketHandedOver)
{
    using namespace std::chrono;
    LockScreenProxy lockScreen(QDir(sway.runtimePath()).filePath(sway.socketName()).toStdString());
    ASSERT_TRUE(lockScreen.isRunning());
    const int socket = lockScreen.clientSocket();
    QProcessEnvironment env = sway.clientEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!GetParam().sessionDisplaySet)
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("WAYLAND_SOCKET"), QString::number(socket));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setChildProcessModifier([socket] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The one descriptor the program inherits.
        ::fcntl(socket, F_SETFD, 0);
    });
    const auto started = steady_clock::now();
    program.start(QStringLiteral(VRILLANE_BINARY),
                  { QStringLiteral("--background"), QStringLiteral("--speed"), QStringLiteral("4") });
    ASSERT_TRUE(program.waitForStarted(10000));
    lockScreen.handedOver();
    const auto everyOutputHasAFrame = [&] {
        const std::set<std::uint32_t> outputs = lockScreen.outputs();
        const auto frames = lockScreen.firstFrames();
        return outputs.size() == 2
                && std::all_of(outputs.begin(), outputs.end(), [&](std::uint32_t o) { return frames.count(o); });
    };
    ASSERT_TRUE(waitUntil(everyOutputHasAFrame, 20000))
            << "refused binds: " << ::testing::PrintToString(lockScreen.refusedBinds()) << ", errors: "
            << program.readAllStandardError().toStdString();
    for (const auto &[output, firstFrame] : lockScreen.firstFrames()) {
        EXPECT_LE(duration_cast<milliseconds>(firstFrame - started).count(), 1000)
                << "the first frame on the output named " << output;
    }
    // What the user sees on each output, in the compositor's own pictures.
    EXPECT_TRUE(showsHelix(QStringLiteral("HEADLESS-1"), frames));
    EXPECT_TRUE(showsHelix(second(), frames));
    // Only what was offered was asked for; the rest was there to be withheld.
    EXPECT_EQ(lockScreen.refusedBinds(), std::vector<std::string>());
    for (const char *hidden : { "xdg_wm_base", "wl_seat", "wl_subcompositor" })
        EXPECT_TRUE(lockScreen.withheld().count(hidden)) << hidden;
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Starts, LockScreenBackgroundTest,
                         ::testing::Values(LockScreenCase { "SessionDisplaySet", true },
                                           LockScreenCase { "NoDisplayNamed", false }),
                         rowName);

// Without a layer shell (weston): the overlay is a full-screen window of
// Qt's on each output, the wallpaper can't be, and says so.
class NoLayerShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!weston.isRunning() || QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty())
            GTEST_SKIP() << "no weston";
    }

    CompositorSession weston { CompositorSession::Kind::Weston, QSize(640, 480) };
};

TEST_F(NoLayerShellTest, backgroundSaysSoInOneLineAndEndsWithUsageStatus)
{
    ASSERT_TRUE(weston.startProgram({ QStringLiteral("--background") }));
    EXPECT_EQ(weston.waitForExit(20000), 2);
    const QString errors = QString::fromLocal8Bit(weston.program().readAllStandardError());
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
    EXPECT_TRUE(errors.startsWith(QLatin1String("vrillane: "))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("layer shell"))) << errors.toStdString();
}

TEST_F(NoLayerShellTest, overlayCoversTheOutputWithTheHelixCentred)
{
    const std::vector<QImage> frames = HelixFrames::framesFor(HelixFrames::firstRunAtSpeed4());
    ASSERT_TRUE(weston.startProgram({ QStringLiteral("--overlay"), QStringLiteral("--speed"), QStringLiteral("4") }));
    // Full screen: weston's panel is covered, the helix centred on the output.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = weston.screenshot();
        return !shot.isNull() && HelixFrames::showsAFrame(shot, placeOn(shot.size()).rect, 1, frames);
    }, 20000));
    ::kill(pid_t(weston.program().processId()), SIGTERM);
    EXPECT_EQ(weston.waitForExit(5000), 0);
}

// On X11: the overlay a window over each monitor that a key ends, the
// wallpaper the root window.
class X11ModesTest : public ScreenTest
{
protected:
    X11ModesTest()
        : ScreenTest(ScreenSession::WindowManager::None, { QStringLiteral("xdotool") })
    {
    }

    bool start(const QStringList &arguments)
    {
        return session.startProgramWith(arguments + QStringList { QStringLiteral("--speed"), QStringLiteral("4") },
                                        { QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() });
    }

    bool screenShowsHelix()
    {
        return waitUntil([&] {
            const QImage shot = session.grab(session.rootWindow());
            return !shot.isNull() && HelixFrames::showsAFrame(shot, placeOn(shot.size()).rect, placeOn(shot.size()).zoom,
                                                              frames);
        });
    }

    QTemporaryDir runtime;
    const std::vector<QImage> frames = HelixFrames::framesFor(HelixFrames::firstRunAtSpeed4());
};

TEST_F(X11ModesTest, overlayIsAWindowOverTheScreenThatAKeyEnds)
{
    const QSet<unsigned long> before = session.mappedTopLevels();
    ASSERT_TRUE(start({ QStringLiteral("--overlay") }));
    ASSERT_TRUE(screenShowsHelix());
    const QSet<unsigned long> shown = session.mappedTopLevels() - before;
    ASSERT_EQ(shown.size(), 1);
    const unsigned long panel = *shown.begin();
    EXPECT_EQ(session.frameGeometry(panel), QRect(QPoint(), session.screenSize()));
    session.key(panel, QStringLiteral("a"));
    EXPECT_EQ(session.waitForExit(10000), 0);
}

TEST_F(X11ModesTest, backgroundDrawsIntoTheRootWindow)
{
    const QSet<unsigned long> before = session.mappedTopLevels();
    ASSERT_TRUE(start({ QStringLiteral("--background") }));
    ASSERT_TRUE(screenShowsHelix());
    EXPECT_EQ(session.mappedTopLevels(), before);
    ::kill(pid_t(session.program().processId()), SIGTERM);
    EXPECT_EQ(session.waitForEndingSignal(5000), std::optional<int>(SIGTERM));
}

} // namespace
