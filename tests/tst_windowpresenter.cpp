// Frames put straight into a window: declined where the display can't take
// them, and on a real X server exactly what was sent, in order with Qt's own
// painting.
#include "platform/windowpresenter.h"

#include "tests/testsupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// The tests' own platform has no X server: every frame is left to Qt.
TEST(WindowPresenterOffscreen, declinesAndLeavesTheWindowToQt)
{
    PaintCounter window;
    window.resize(120, 90);
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::red);
    WindowPresenter presenter;
    EXPECT_FALSE(presenter.present(&window, image, image.rect(), QPoint()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int paints = window.paints;
    EXPECT_FALSE(presenter.present(&window, image, QRect(10, 10, 20, 20), QPoint(5, 5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.paints, paints);
}

#ifdef VRILLANE_HAVE_XCB_SHM
TEST(WindowPresenterScreen, windowShowsEveryFrameAsSentAmongQtsOwnPaints)
{
    ScreenSession session;
    if (!session.isRunning())
        GTEST_SKIP() << "no Xvfb";
    ASSERT_TRUE(session.startProgram({}, QStringLiteral(VRILLANE_PRESENTERCHECK_BINARY)));
    EXPECT_EQ(session.waitForExit(60000), 0);
}
#endif

// A headless weston of the test's own, drawing with pixman, with the
// screenshooter open to its clients.
TEST(WindowPresenterWayland, compositorShowsEveryFrameAsSentInItsPlace)
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty())
        GTEST_SKIP() << "no weston";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    QProcess weston;
    weston.setProcessEnvironment(env);
    weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    weston.setStandardOutputFile(QProcess::nullDevice());
    weston.start(QStringLiteral("weston"),
                 { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                   QStringLiteral("--socket=vrillane-test"), QStringLiteral("--width=800"),
                   QStringLiteral("--height=600"), QStringLiteral("--idle-time=0"), QStringLiteral("--debug"),
                   QStringLiteral("--log=") + runtime.filePath(QStringLiteral("weston.log")) });
    ASSERT_TRUE(weston.waitForStarted(10000));
    const bool listening = waitUntil([&] { return QFile::exists(runtime.filePath(QStringLiteral("vrillane-test"))); });
    if (listening) {
        QProcess check;
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("vrillane-test"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // In a sanitizer build, whole stacks, so that the leak check can tell
        // what Qt's Wayland support keeps till the end from the program's own.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
        check.setProcessEnvironment(env);
        check.setProcessChannelMode(QProcess::ForwardedChannels);
        check.start(QStringLiteral(VRILLANE_PRESENTERCHECK_BINARY), {});
        EXPECT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(check.exitCode(), 0);
    }
    weston.terminate();
    if (!weston.waitForFinished(10000))
        weston.kill();
    weston.waitForFinished(5000);
    ASSERT_TRUE(listening) << "weston did not start";
}

} // namespace
