// The real program on GNOME's and KDE's own compositors (mutter and kwin),
// each a Wayland session of the test's own with two outputs, nested in an
// X server where the test sees what a user would and gives the input a
// user's devices would. mutter offers no layer shell: the overlay is a
// full-screen window on each output and the wallpaper can't be. kwin offers
// one: both go on its layers.
#include "saver/saverlayout.h"
#include "tests/helixframes.h"
#include "tests/nestedcompositor.h"
#include "tests/testsupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/prctl.h>

namespace {

using Kind = NestedCompositor::Kind;

const QSize OutputSize(640, 480);

SaverLayout::Place placeOn(const QSize &output)
{
    const QRect screen(QPoint(), output);
    return SaverLayout::places(HelixFrames::Picture, screen, { screen }, 0, SaverLayout::MaximumZoom).front();
}

// Where shot holds one of frames whole, pixel for pixel; nothing if nowhere.
std::optional<QPoint> findFrame(const QImage &shot, const std::vector<QImage> &frames)
{
    const QSize size = HelixFrames::Picture;
    for (const QImage &frame : frames) {
        // The frame's first lit pixel, where the search starts.
        QPoint anchor(-1, -1);
        for (int y = 0; y < size.height() && anchor.x() < 0; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                if (row[x] & 0xffffffu) {
                    anchor = QPoint(x, y);
                    break;
                }
            }
        }
        if (anchor.x() < 0)
            continue;
        const QRgb lit = frame.pixel(anchor) & 0xffffffu;
        for (int y = anchor.y(); y <= shot.height() - size.height() + anchor.y(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            for (int x = anchor.x(); x <= shot.width() - size.width() + anchor.x(); ++x) {
                if ((row[x] & 0xffffffu) != lit)
                    continue;
                const QPoint origin = QPoint(x, y) - anchor;
                bool same = true;
                for (int fy = 0; fy < size.height() && same; ++fy) {
                    const auto *from = reinterpret_cast<const QRgb *>(frame.constScanLine(fy));
                    const auto *to = reinterpret_cast<const QRgb *>(shot.constScanLine(origin.y() + fy)) + origin.x();
                    for (int fx = 0; fx < size.width() && same; ++fx)
                        same = ((from[fx] ^ to[fx]) & 0xffffffu) == 0;
                }
                if (same)
                    return origin;
            }
        }
    }
    return std::nullopt;
}

const char *nameOf(Kind kind)
{
    return kind == Kind::Mutter ? "mutter" : "kwin_wayland";
}

class DesktopCompositorTest : public ScreenTest
{
protected:
    DesktopCompositorTest()
        : ScreenTest(ScreenSession::WindowManager::None, { QStringLiteral("xdotool"), QStringLiteral("dbus-daemon") })
    {
    }

    void startCompositor(Kind kind)
    {
        if (QStandardPaths::findExecutable(QLatin1String(nameOf(kind))).isEmpty())
            GTEST_SKIP() << "no " << nameOf(kind);
        compositor = std::make_unique<NestedCompositor>(kind, session, 2, OutputSize);
        ASSERT_TRUE(compositor->isRunning()) << compositor->failure().toStdString();
    }

    // Every output black but for the saver's helix centred on it.
    bool everyOutputShowsTheSaver() { return everyOutputShowsTheSaver(saverFrames); }
    bool everyOutputShowsTheSaver(const std::vector<QImage> &frames)
    {
        for (int output = 0; output < compositor->outputCount(); ++output) {
            const bool shows = waitUntil([&] {
                const QImage shot = compositor->screenshot(output);
                const SaverLayout::Place place = placeOn(shot.size());
                return HelixFrames::showsAFrame(shot, place.rect, place.zoom, frames);
            }, 20000);
            if (!shows) {
                ADD_FAILURE() << "output " << output << " shows no saver";
                return false;
            }
        }
        return true;
    }

    // The main window's helix, pixel for pixel, somewhere on an output.
    bool anOutputShowsTheMainWindow() const
    {
        for (int output = 0; output < compositor->outputCount(); ++output) {
            if (findFrame(compositor->screenshot(output), saverFrames))
                return true;
        }
        return false;
    }

    std::string errors() { return compositor->program().readAllStandardError().toStdString(); }
    // Whether the program has ended, waiting up to milliseconds.
    bool programEnds(int milliseconds)
    {
        return compositor->program().state() == QProcess::NotRunning
                || compositor->program().waitForFinished(milliseconds);
    }

    std::unique_ptr<NestedCompositor> compositor;
    // The saver's frames at its options here, and the main window's.
    const std::vector<QImage> saverFrames = HelixFrames::framesFor(HelixFrames::firstRunAtSpeed4());
};

class DesktopMainWindowTest : public DesktopCompositorTest, public ::testing::WithParamInterface<Kind>
{
};

// The main window's helix, as the renderer draws it, somewhere on an output.
TEST_P(DesktopMainWindowTest, showsTheHelixPixelForPixel)
{
    startCompositor(GetParam());
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(compositor->startProgram({ QStringLiteral("--speed"), QStringLiteral("4") }));
    EXPECT_TRUE(waitUntil([&] { return anOutputShowsTheMainWindow(); }, 20000)) << errors();
    ::kill(pid_t(compositor->program().processId()), SIGTERM);
    EXPECT_TRUE(compositor->waitForExit(10000).has_value());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopMainWindowTest, ::testing::Values(Kind::Mutter, Kind::KWin),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             return info.param == Kind::Mutter ? "Mutter" : "KWin";
                         });

// What a user does that ends the saver.
enum class Input { Key, Button, PointerMove };

struct OverlayCase
{
    const char *name;
    Kind kind;
    Input input;
};

class DesktopOverlayTest : public DesktopCompositorTest, public ::testing::WithParamInterface<OverlayCase>
{
};

// Over the main window, every output is covered, black with the helix
// centred; then the user's input ends it.
TEST_P(DesktopOverlayTest, coversEveryOutputAndEndsAtInput)
{
    startCompositor(GetParam().kind);
    if (IsSkipped() || HasFatalFailure())
        return;
    // A main window first, which has the keyboard and shows on an output.
    QProcess mainWindow;
    mainWindow.setProcessEnvironment(compositor->clientEnvironment());
    mainWindow.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    mainWindow.start(QStringLiteral(VRILLANE_BINARY), { QStringLiteral("--speed"), QStringLiteral("4") });
    ASSERT_TRUE(mainWindow.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return anOutputShowsTheMainWindow(); }, 20000));
    // The overlay's own helix, of ten lines: kwin puts the main window at the
    // output's centre, where the overlay's helix goes.
    ASSERT_TRUE(compositor->startProgram({ QStringLiteral("--overlay"), QStringLiteral("--speed"), QStringLiteral("4"),
                                           QStringLiteral("--lines"), QStringLiteral("10") }));
    HelixOptions fewLines = HelixFrames::firstRunAtSpeed4();
    fewLines.NumberOfLines = 10;
    ASSERT_TRUE(everyOutputShowsTheSaver(HelixFrames::framesFor(fewLines))) << errors();
    const QPoint centre(OutputSize.width() / 2, OutputSize.height() / 2);
    // The first input may come before the saver has the keyboard, or before
    // the pointer is on it: it is given again until the saver ends.
    int turn = 0;
    if (GetParam().input == Input::PointerMove)
        compositor->movePointer(1, centre);
    EXPECT_TRUE(waitUntil([&] {
        switch (GetParam().input) {
        case Input::Key:
            compositor->key(1, QStringLiteral("a"));
            break;
        case Input::Button:
            compositor->click(1, centre);
            break;
        case Input::PointerMove:
            // Ten pixels each way each time, back and forth.
            compositor->nudgePointer(turn++ % 2 ? QPoint(-10, -10) : QPoint(10, 10));
            break;
        }
        return programEnds(500);
    }, 20000)) << errors();
    EXPECT_EQ(compositor->waitForExit(0), 0) << errors();
    // What was under it shows again.
    EXPECT_TRUE(waitUntil([&] { return anOutputShowsTheMainWindow(); }, 20000));
    EXPECT_EQ(mainWindow.state(), QProcess::Running);
    mainWindow.terminate();
    EXPECT_TRUE(mainWindow.waitForFinished(10000));
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopOverlayTest,
                         ::testing::Values(OverlayCase { "MutterKey", Kind::Mutter, Input::Key },
                                           OverlayCase { "MutterButton", Kind::Mutter, Input::Button },
                                           OverlayCase { "MutterPointerMove", Kind::Mutter, Input::PointerMove },
                                           OverlayCase { "KWinKey", Kind::KWin, Input::Key },
                                           OverlayCase { "KWinButton", Kind::KWin, Input::Button },
                                           OverlayCase { "KWinPointerMove", Kind::KWin, Input::PointerMove }),
                         rowName);

class DesktopOverlayJitterTest : public DesktopCompositorTest, public ::testing::WithParamInterface<Kind>
{
};

// A hand resting on the mouse moves it a pixel or two: the saver goes on.
// Wherever the saver started, a compositor tells where the pointer is only
// once it is on the saver's surfaces.
TEST_P(DesktopOverlayJitterTest, aMoveOfAFewPixelsDoesNotEndItAndALongerOneDoes)
{
    startCompositor(GetParam());
    if (IsSkipped() || HasFatalFailure())
        return;
    QTemporaryDir folder;
    // The client's side of the protocol, where the pointer's moves show.
    const QString log = folder.filePath(QStringLiteral("wayland.log"));
    ASSERT_TRUE(compositor->startProgram({ QStringLiteral("--overlay"), QStringLiteral("--speed"), QStringLiteral("4") },
                                         { QStringLiteral("WAYLAND_DEBUG=client") }, log));
    ASSERT_TRUE(everyOutputShowsTheSaver());
    compositor->movePointer(1, QPoint(OutputSize.width() / 2, OutputSize.height() / 2));
    const auto movesSeen = [&] { return fileBytes(log).count(QByteArrayLiteral(".motion(")); };
    // Two pixels each way, back and forth, until the saver has had a few.
    int turn = 0;
    EXPECT_TRUE(waitUntil([&] {
        compositor->nudgePointer(turn++ % 2 ? QPoint(-2, -2) : QPoint(2, 2));
        return movesSeen() >= 4 || programEnds(50);
    }, 20000));
    EXPECT_FALSE(programEnds(50)) << "after " << movesSeen() << " moves";
    EXPECT_TRUE(waitUntil([&] {
        compositor->nudgePointer(turn++ % 2 ? QPoint(-10, -10) : QPoint(10, 10));
        return programEnds(500);
    }, 20000));
    EXPECT_EQ(compositor->waitForExit(0), 0) << fileBytes(log).right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopOverlayJitterTest, ::testing::Values(Kind::Mutter, Kind::KWin),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             return info.param == Kind::Mutter ? "Mutter" : "KWin";
                         });

using DesktopBackgroundTest = DesktopCompositorTest;

// GNOME has no layer shell: the wallpaper says so in one line.
TEST_F(DesktopBackgroundTest, onMutterSaysInOneLineThereIsNoLayerShell)
{
    startCompositor(Kind::Mutter);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(compositor->startProgram({ QStringLiteral("--background") }));
    EXPECT_EQ(compositor->waitForExit(20000), 2);
    const QString errors = QString::fromLocal8Bit(compositor->program().readAllStandardError());
    EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
    EXPECT_TRUE(errors.startsWith(QLatin1String("vrillane: "))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("layer shell"))) << errors.toStdString();
}

// KDE's has one: the helix is on every output's background.
TEST_F(DesktopBackgroundTest, onKWinDrawsTheHelixOnEveryOutput)
{
    startCompositor(Kind::KWin);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(compositor->startProgram({ QStringLiteral("--background"), QStringLiteral("--speed"), QStringLiteral("4") }));
    EXPECT_TRUE(everyOutputShowsTheSaver()) << errors();
    ::kill(pid_t(compositor->program().processId()), SIGTERM);
    EXPECT_EQ(compositor->waitForExit(10000), 0);
    EXPECT_EQ(errors(), "");
}

} // namespace
