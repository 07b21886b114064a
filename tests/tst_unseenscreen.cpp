// The real program on an X server of the test's own, with a window manager:
// no frame reaches a window nobody can see, the program hardly wakes
// meanwhile, and frames come again as soon as it is seen. Frames are counted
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

#include <functional>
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

struct UnseenCase
{
    const char *name;
    // Puts the window out of sight; the returned step brings it back.
    std::function<std::function<void()>(ScreenSession &, unsigned long)> hide;
};

void PrintTo(const UnseenCase &row, std::ostream *out)
{
    *out << row.name;
}

const UnseenCase unseenCases[] = {
    { "minimised",
      [](ScreenSession &session, unsigned long window) {
          session.minimise(window);
          return std::function<void()>([&session, window] { session.activate(window); });
      } },
    { "coveredByAnotherWindow",
      [](ScreenSession &session, unsigned long) {
          const unsigned long cover = session.coverScreen();
          return std::function<void()>([&session, cover] { session.uncover(cover); });
      } },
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
    }
    void TearDown() override
    {
        session.reset();
        TestStore::clear();
    }

    std::unique_ptr<ScreenSession> session;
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

INSTANTIATE_TEST_SUITE_P(UnseenWays, UnseenScreen, testing::ValuesIn(unseenCases),
                         [](const testing::TestParamInfo<UnseenCase> &info) { return std::string(info.param.name); });

} // namespace
