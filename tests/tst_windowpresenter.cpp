// Frames put straight into a window: declined where the display can't take
// them, and on a real X server exactly what was sent, in order with Qt's own
// painting.
#include "platform/windowpresenter.h"

#include "tests/testsupport.h"

#include <QImage>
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

} // namespace
