// The screen saver on the root window of an X server with several
// monitors (Xorg with its dummy driver): one helix centred on each, as
// outputs are switched off and on and monitors are added while it runs.
#include "helix/framerenderer.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"
#include "settings/storedsettings.h"
#include "tests/helixframes.h"
#include "tests/testsupport.h"

#include <QRegion>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// All positions and comparisons below are in units of this one picture. At zoom 1 it covers
// exactly this many screen pixels, so a grabbed part can be compared with a frame without scaling.
const QSize Picture(FrameRenderer::DesignClientWidth, FrameRenderer::DesignClientHeight);

// Every frame a first run's helix at 4 degrees a frame shows: the phases
// come round every 90 frames.
const std::vector<QImage> &frames()
{
    // Built on the first call and kept until the program ends. Each poll of the screen walks this
    // list again, and the returned reference stays valid between polls.
    static const std::vector<QImage> made = HelixFrames::framesFor(HelixFrames::firstRunAtSpeed4());
    return made;
}

// The screen is size, black but for one of the frames at each of the
// top-left corners (each may show a frame of its own: a shot can fall
// between two of them being shown).
bool showsHelicesAt(const QImage &shot, const QSize &size, const QList<QPoint> &corners, QString *why)
{
    // The size is settled first. A grab taken while the outputs are still changing can have the
    // old size, and a null grab counts as 0 x 0, so both fail here before any pixel is read.
    if (shot.size() != size) {
        *why = QStringLiteral("the screen is %1 x %2").arg(shot.width()).arg(shot.height());
        return false;
    }
    // The union of the places where light is allowed. It is built before the scan, so that a helix
    // left behind on a monitor since removed counts as a fault even when the expected corners are
    // right.
    QRegion pictures;
    for (const QPoint &corner : corners)
        pictures += QRect(corner, Picture);
    for (int y = 0; y < shot.height(); ++y) {
        // Reading rows as QRgb needs an image with 32 bits a pixel. The mask 0xffffff drops the
        // top byte, so that alpha or padding can't make equal colours differ.
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if ((line[x] & 0xffffffu) != 0 && !pictures.contains(QPoint(x, y))) {
                *why = QStringLiteral("lit at %1, %2, outside every picture").arg(x).arg(y);
                return false;
            }
        }
    }
    // The first pass showed that nothing is lit elsewhere; this one asks for a whole, exact frame
    // at each corner. A black monitor passes the first pass and is caught here.
    for (const QPoint &corner : corners) {
        const QImage part = shot.copy(QRect(corner, Picture));
        bool found = false;
        for (const QImage &frame : frames()) {
            // Each frame starts as a match and loses it at its first differing pixel, which also
            // ends both loops. Most wrong frames therefore cost few pixels. With no frames at all,
            // found stays false and the corner fails.
            found = true;
            for (int y = 0; y < Picture.height() && found; ++y) {
                const auto *a = reinterpret_cast<const QRgb *>(part.constScanLine(y));
                const auto *b = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
                for (int x = 0; x < Picture.width() && found; ++x)
                    found = (a[x] & 0xffffffu) == (b[x] & 0xffffffu);
            }
            if (found)
                break;
        }
        if (!found) {
            *why = QStringLiteral("no frame at %1, %2").arg(corner.x()).arg(corner.y());
            return false;
        }
    }
    return true;
}

// A 1920 x 1080 mode the dummy outputs take, and one twice as wide.
const QStringList WideMode{ QStringLiteral("3840x1080d"), QStringLiteral("174.00"), QStringLiteral("3840"),
                            QStringLiteral("3936"),       QStringLiteral("4000"),   QStringLiteral("4160"),
                            QStringLiteral("1080"),       QStringLiteral("1083"),   QStringLiteral("1093"),
                            QStringLiteral("1111") };
// The order is that of xrandr's --newmode: name, pixel clock in MHz, four horizontal timings, four
// vertical ones. 174,000,000 / (2080 x 1111) is about 75 frames a second; the wide mode, with 4160
// columns in all, gets about 38. The name must match the strings given to --addmode and to
// output().
const QStringList FullHdMode{ QStringLiteral("1920x1080d"), QStringLiteral("174.00"), QStringLiteral("1920"),
                              QStringLiteral("1968"),       QStringLiteral("2000"),   QStringLiteral("2080"),
                              QStringLiteral("1080"),       QStringLiteral("1083"),   QStringLiteral("1093"),
                              QStringLiteral("1111") };

// Returns a plain argument list, so that several outputs can be joined with + into one xrandr
// command and change together.
QStringList output(const char *name, const char *mode, const char *position)
{
    return { QStringLiteral("--output"), QLatin1String(name), QStringLiteral("--mode"), QLatin1String(mode),
             QStringLiteral("--pos"), QLatin1String(position) };
}

class SaverMonitorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The saver must find no stored settings, as frames() is made from a first run's.
        TestStore::clear();
        session = std::make_unique<ScreenSession>(ScreenSession::WindowManager::None, QStringList{},
                                                  ScreenSession::Server::DummyXorg);
        // A skip here leaves SetUp at once and the test body doesn't run, but TearDown still does,
        // so it has to cope with a session that started no program.
        if (!session->isRunning())
            GTEST_SKIP() << "no Xorg with the dummy driver: " << session->failure().toStdString();
        ASSERT_TRUE(session->xrandr(QStringList{ QStringLiteral("--newmode") } + FullHdMode));
        ASSERT_TRUE(session->xrandr(QStringList{ QStringLiteral("--newmode") } + WideMode));
        // A mode must exist before it can be added to an output, and be added before --mode can
        // choose it. Hence the two --newmode calls come first, then these six --addmode calls.
        for (const char *name : { "DUMMY0", "DUMMY1", "DUMMY2" }) {
            for (const char *mode : { "1920x1080d", "3840x1080d" })
                ASSERT_TRUE(session->xrandr(
                        { QStringLiteral("--addmode"), QLatin1String(name), QLatin1String(mode) }));
        }
    }
    void TearDown() override
    {
        if (session && session->program().state() != QProcess::NotRunning) {
            ::kill(pid_t(session->program().processId()), SIGTERM);
            // The saver has to die of the signal itself within five seconds; an ordinary exit
            // doesn't compare equal. Its error output is read after that, when nothing more can be
            // written to it.
            EXPECT_EQ(session->waitForEndingSignal(5000), std::optional<int>(SIGTERM));
            EXPECT_EQ(session->program().readAllStandardError().toStdString(), "");
        }
        session.reset();
        TestStore::clear();
    }

    bool startSaver(const QStringList &environment = {})
    {
        // Speed 4 has to agree with the frames that frames() makes, or no shot would match. The
        // case's own variables come after the runtime directory.
        return session->startProgramWith({ QStringLiteral("--root"), QStringLiteral("--speed"), QStringLiteral("4") },
                                         QStringList{ QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() }
                                                 + environment);
    }

    // Waits until the root window is size with a helix at each corner.
    ::testing::AssertionResult waitForHelices(const QSize &size, const QList<QPoint> &corners)
    {
        // Overwritten by each poll that fails, so the message tells what was wrong with the last
        // shot, not the first.
        QString why;
        if (waitUntil([&] { return showsHelicesAt(session->grab(session->rootWindow()), size, corners, &why); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why.toStdString();
    }

    std::unique_ptr<ScreenSession> session;
    // Belongs to the fixture, so the directory is still there while TearDown ends the program, and
    // is removed afterwards.
    QTemporaryDir runtime;
};

struct LayoutCase
{
    const char *name;
    // The xrandr commands that make the monitors.
    std::vector<QStringList> commands;
    // The root window's expected size, which spans all the monitors: two of 1920 side by side make
    // 3840.
    QSize screen;
    QList<QPoint> corners;
    // For the program: Qt's scaling, which changes nothing on the screen.
    QStringList environment = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class SaverMonitorLayoutTest : public SaverMonitorsTest, public ::testing::WithParamInterface<LayoutCase>
{
};

// Each helix centred on its monitor at zoom 1 (1080 lines allow no more):
// 1920 / 2 - 159.5 and 1080 / 2 - 201.5, halves to even, from the monitor's
// left edge.
TEST_P(SaverMonitorLayoutTest, rootShowsOneHelixPerMonitor)
{
    // The commands run in order and before the saver starts, so these cases test the layout found
    // at the start; changes under a running saver are tested further down.
    for (const QStringList &command : GetParam().commands)
        ASSERT_TRUE(session->xrandr(command)) << command.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(startSaver(GetParam().environment));
    EXPECT_TRUE(waitForHelices(GetParam().screen, GetParam().corners));
}

// The first corner comes from 800.5 and 338.5, which round to 800 and 338; the others add the
// monitor's left edge, 800 + 1920 = 2720 and 800 + 3840 = 4640. In the last case one output is
// split by --setmonitor, whose geometry gives pixels/millimetres for width and height, then the
// offset. The screen is as wide as with two outputs, so a saver that counted outputs would draw
// one helix in the middle.
INSTANTIATE_TEST_SUITE_P(
    Saver, SaverMonitorLayoutTest,
    ::testing::Values(
        LayoutCase{ "twoOutputs",
                    { output("DUMMY0", "1920x1080d", "0x0") + output("DUMMY1", "1920x1080d", "1920x0") },
                    QSize(3840, 1080),
                    { QPoint(800, 338), QPoint(2720, 338) } },
        LayoutCase{ "twoOutputsScaledByQt",
                    { output("DUMMY0", "1920x1080d", "0x0") + output("DUMMY1", "1920x1080d", "1920x0") },
                    QSize(3840, 1080),
                    { QPoint(800, 338), QPoint(2720, 338) },
                    { QStringLiteral("QT_SCREEN_SCALE_FACTORS=2;1.5") } },
        LayoutCase{ "threeOutputs",
                    { output("DUMMY0", "1920x1080d", "0x0") + output("DUMMY1", "1920x1080d", "1920x0")
                      + output("DUMMY2", "1920x1080d", "3840x0") },
                    QSize(5760, 1080),
                    { QPoint(800, 338), QPoint(2720, 338), QPoint(4640, 338) } },
        LayoutCase{ "twoMonitorsOnOneWideOutput",
                    { output("DUMMY0", "3840x1080d", "0x0"),
                      { QStringLiteral("--setmonitor"), QStringLiteral("L"), QStringLiteral("1920/508x1080/286+0+0"),
                        QStringLiteral("DUMMY0") },
                      { QStringLiteral("--setmonitor"), QStringLiteral("R"),
                        QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none") } },
                    QSize(3840, 1080),
                    { QPoint(800, 338), QPoint(2720, 338) } }),
    rowName);

TEST_F(SaverMonitorsTest, followsOutputsSwitchedOffAndOnAndMonitorsAdded)
{
    ASSERT_TRUE(session->xrandr(output("DUMMY0", "1920x1080d", "0x0") + output("DUMMY1", "1920x1080d", "1920x0")));
    ASSERT_TRUE(startSaver());
    // Asserted, since the steps after it mean something only from a working start. The later waits
    // are expectations, so one failed change doesn't hide the result of the next.
    ASSERT_TRUE(waitForHelices(QSize(3840, 1080), { QPoint(800, 338), QPoint(2720, 338) }));

    // The screen shrinks to 1920 columns, and the remaining helix has to stay at its corner. The
    // same saver process runs through all the changes; nothing restarts it.
    ASSERT_TRUE(session->xrandr({ QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--off") }));
    EXPECT_TRUE(waitForHelices(QSize(1920, 1080), { QPoint(800, 338) })) << "with the second output off";

    ASSERT_TRUE(session->xrandr(output("DUMMY1", "1920x1080d", "1920x0")));
    EXPECT_TRUE(waitForHelices(QSize(3840, 1080), { QPoint(800, 338), QPoint(2720, 338) }))
            << "with the second output on again";

    ASSERT_TRUE(session->xrandr(output("DUMMY2", "1920x1080d", "3840x0")));
    EXPECT_TRUE(waitForHelices(QSize(5760, 1080), { QPoint(800, 338), QPoint(2720, 338), QPoint(4640, 338) }))
            << "with a third output";
}

} // namespace
