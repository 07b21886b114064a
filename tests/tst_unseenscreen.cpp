// The real program on an X server of the test's own, with a window manager,
// and with a compositing manager too (which keeps the server from telling a
// window that it is covered): no frame reaches a window nobody can see, the
// program hardly wakes meanwhile, and frames come again as soon as it is
// seen. Frames are counted
// by the server, from the requests that put pixels into the window
// (bench/xframecount); wakes are the times the program's main thread went
// to sleep, as the kernel counts them.
#include "tests/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// Frames the window got in the next milliseconds, or -1 when they could not
// be counted.
int framesWithin(const ScreenSession &session, unsigned long window, int milliseconds)
{
    QProcess counter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), session.displayName());
    counter.setProcessEnvironment(env);
    counter.start(QStringLiteral(VRILLANE_XFRAMECOUNT_BINARY),
                  { QStringLiteral("--window"), QString::number(window), QStringLiteral("--warmup"),
                    QStringLiteral("0"), QStringLiteral("--seconds"), QString::number(milliseconds / 1000.0) });
    if (!counter.waitForFinished(milliseconds + 10000) || counter.exitCode() != 0)
        return -1;
    const QRegularExpressionMatch frames
            = QRegularExpression(QStringLiteral("\\bframes=(\\d+)")).match(QString::fromLatin1(counter.readAll()));
    return frames.hasMatch() ? frames.captured(1).toInt() : -1;
}

// How often the program's main thread has waited so far.
long long mainThreadWaits(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch waits = QRegularExpression(QStringLiteral("(?m)^voluntary_ctxt_switches:\\s*(\\d+)"))
                                                  .match(QString::fromLatin1(status.readAll()));
    return waits.hasMatch() ? waits.captured(1).toLongLong() : -1;
}

// Wakes of the program's main thread per second, over a second.
double wakesPerSecond(qint64 pid)
{
    const long long before = mainThreadWaits(pid);
    QElapsedTimer timer;
    timer.start();
    // The program is left alone meanwhile: no event from this test.
    while (timer.elapsed() < 1000)
        QThread::msleep(50);
    const long long after = mainThreadWaits(pid);
    return before < 0 || after < 0 ? -1 : double(after - before) * 1000.0 / double(timer.elapsed());
}

// A compositing manager on the session's screen, up once it owns the
// screen's compositing selection; stopped with the object.
class Compositor
{
public:
    Compositor(const ScreenSession &session, const char *name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), session.displayName());
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments;
        // picom's plain xrender backend, without a settings file.
        if (qstrcmp(name, "picom") == 0)
            arguments = { QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"),
                          QStringLiteral("/dev/null") };
        m_process.start(QString::fromLatin1(name), arguments);
        if (!m_process.waitForStarted(5000))
            return;
        Display *display = XOpenDisplay(session.displayName().toLocal8Bit().constData());
        if (!display)
            return;
        const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
        m_running = waitUntil([&] {
            return m_process.state() == QProcess::Running && XGetSelectionOwner(display, selection) != None;
        });
        XCloseDisplay(display);
    }
    ~Compositor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;

    bool isRunning() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

struct UnseenCase
{
    const char *name;
    // The compositing manager to run first, if any.
    const char *compositor;
    // Puts the window out of sight; the returned step brings it back.
    std::function<std::function<void()>(ScreenSession &, unsigned long)> hide;
};

void PrintTo(const UnseenCase &row, std::ostream *out)
{
    *out << row.name;
}

std::function<void()> minimise(ScreenSession &session, unsigned long window)
{
    session.minimise(window);
    return [&session, window] { session.activate(window); };
}

std::function<void()> coverScreen(ScreenSession &session, unsigned long)
{
    const unsigned long cover = session.coverScreen();
    return [&session, cover] { session.uncover(cover); };
}

// Two windows side by side over the window and its frame, neither enough
// alone; the step back takes one away.
std::function<void()> coverWithTwo(ScreenSession &session, unsigned long window)
{
    const QRect frame = session.frameGeometry(window);
    const int half = frame.width() / 2;
    const unsigned long left = session.createWindow(QRect(frame.x() - 8, frame.y() - 8, half + 8, frame.height() + 16));
    const unsigned long right
            = session.createWindow(QRect(frame.x() + half, frame.y() - 8, frame.width() - half + 8, frame.height() + 16));
    return [&session, left, right] {
        session.destroyWindow(right);
        session.destroyWindow(left);
    };
}

const UnseenCase unseenCases[] = {
    { "minimised", nullptr, minimise },
    { "coveredByAnotherWindow", nullptr, coverScreen },
    { "coveredByAnotherWindowUnderXcompmgr", "xcompmgr", coverScreen },
    { "coveredByTwoWindowsUnderXcompmgr", "xcompmgr", coverWithTwo },
    { "coveredByAnotherWindowUnderPicom", "picom", coverScreen },
    { "coveredByTwoWindowsUnderPicom", "picom", coverWithTwo },
};

class UnseenScreen : public testing::TestWithParam<UnseenCase>
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        for (const char *tool : { "openbox", "xdotool" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "no " << tool;
        }
        session = std::make_unique<ScreenSession>(ScreenSession::WindowManager::Openbox);
        if (!session->isRunning())
            GTEST_SKIP() << "Xvfb or openbox did not start";
        if (const char *name = GetParam().compositor) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
                GTEST_SKIP() << "no " << name;
            compositor = std::make_unique<Compositor>(*session, name);
            ASSERT_TRUE(compositor->isRunning()) << name << " did not take the screen";
        }
    }
    void TearDown() override
    {
        compositor.reset();
        session.reset();
        TestStore::clear();
    }

    std::unique_ptr<ScreenSession> session;
    std::unique_ptr<Compositor> compositor;
};

TEST_P(UnseenScreen, noFramesWhileUnseenAndFramesAgainOnceSeen)
{
    ASSERT_TRUE(session->startProgram());
    const unsigned long main = session->findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(main, 0u);
    // The helix turns where it can be seen.
    ASSERT_TRUE(waitUntil([&] { return framesWithin(*session, main, 500) > 5; }));

    const qint64 pid = session->program().processId();
    const double wakesWhileSeen = wakesPerSecond(pid);

    const std::function<void()> bringBack = GetParam().hide(*session, main);
    // Once the window is out of sight, a whole second without a frame...
    EXPECT_TRUE(waitUntil([&] { return framesWithin(*session, main, 1000) == 0; }));
    // ...and the program waits for events, looking again a few times a
    // second, instead of working out frames at the screen's rate.
    const double wakesWhileUnseen = wakesPerSecond(pid);
    EXPECT_GE(wakesWhileUnseen, 0);
    EXPECT_LE(wakesWhileUnseen, 10) << "against " << wakesWhileSeen << " a second while seen";

    bringBack();
    EXPECT_TRUE(waitUntil([&] { return framesWithin(*session, main, 500) > 5; }));

    session->requestClose(main);
    EXPECT_EQ(session->waitForExit(10000), 0);
}

// Partly covered, or covered by a window that lets it show through, under a
// compositing manager, where the server cannot tell: what is still seen goes
// on turning.
class PartlyCoveredScreen : public UnseenScreen
{
};

TEST_P(PartlyCoveredScreen, framesGoOnWhilePartlySeen)
{
    ASSERT_TRUE(session->startProgram());
    const unsigned long main = session->findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(waitUntil([&] { return framesWithin(*session, main, 500) > 5; }));

    const std::function<void()> takeAway = GetParam().hide(*session, main);
    // Well after the program has looked again, frames still come.
    EXPECT_GT(framesWithin(*session, main, 1000), 10);
    EXPECT_GT(framesWithin(*session, main, 1000), 10);
    takeAway();

    session->requestClose(main);
    EXPECT_EQ(session->waitForExit(10000), 0);
}

// Everything but a strip a few pixels wide down the client area's right
// edge.
std::function<void()> coverAllButStrip(ScreenSession &session, unsigned long window)
{
    const QRect frame = session.frameGeometry(window);
    const QPoint client = session.position(window);
    const int clientWidth = session.grab(window).width();
    const int strip = 4;
    const unsigned long cover = session.createWindow(
            QRect(frame.x() - 8, frame.y() - 8, client.x() + clientWidth - strip - frame.x() + 8, frame.height() + 16));
    return [&session, cover] { session.destroyWindow(cover); };
}

// A window over the whole screen that the compositing manager draws half
// transparent, its opacity set before it is mapped, as such a window's
// program does.
std::function<void()> coverHalfTransparent(ScreenSession &session, unsigned long)
{
    std::shared_ptr<Display> display(XOpenDisplay(session.displayName().toLocal8Bit().constData()),
                                     [](Display *d) {
                                         if (d)
                                             XCloseDisplay(d);
                                     });
    if (!display)
        return [] {};
    Display *d = display.get();
    const QSize screen = session.screenSize();
    const Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(screen.width()),
                                             unsigned(screen.height()), 0, 0, WhitePixel(d, DefaultScreen(d)));
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    XChangeWindowAttributes(d, cover, CWOverrideRedirect, &attributes);
    const unsigned long half = 0x80000000ul;
    XChangeProperty(d, cover, XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&half), 1);
    XMapRaised(d, cover);
    XSync(d, False);
    waitUntil([&] { return session.isViewable(cover); });
    // Closing the connection takes the window away.
    return [display]() mutable { display.reset(); };
}

const UnseenCase partlyCoveredCases[] = {
    { "allButStripUnderXcompmgr", "xcompmgr", coverAllButStrip },
    { "allButStripUnderPicom", "picom", coverAllButStrip },
    { "halfTransparentUnderXcompmgr", "xcompmgr", coverHalfTransparent },
    { "halfTransparentUnderPicom", "picom", coverHalfTransparent },
};

INSTANTIATE_TEST_SUITE_P(Compositing, PartlyCoveredScreen, testing::ValuesIn(partlyCoveredCases),
                         rowName);

INSTANTIATE_TEST_SUITE_P(UnseenWays, UnseenScreen, testing::ValuesIn(unseenCases),
                         rowName);

} // namespace
