// The About box of the real program, on an X server of the test's own.
#include "tests/testsupport.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The picture box's drawing area inside the About window.
const QRect PictureArea(10, 10, 365, 221);

bool isGrey(QRgb pixel)
{
    return qRed(pixel) > 0 && qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

// The grey pixels of the picture, where the stars are.
QList<QPoint> greyPixels(const QImage &shot)
{
    QList<QPoint> points;
    for (int y = PictureArea.top(); y <= PictureArea.bottom(); ++y)
        for (int x = PictureArea.left(); x <= PictureArea.right(); ++x)
            if (isGrey(shot.pixel(x, y)))
                points.append(QPoint(x, y));
    return points;
}

// Opens the About box as a user does: a right click on the helix, then the
// dialog's About button. Its window, or 0.
unsigned long openAboutBox(ScreenSession &session, unsigned long main)
{
    session.click(main, 100, 100, 3);
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    if (options == 0)
        return 0;
    // The middle of the About button, 81 x 25 pixels at (416, 40).
    session.click(options, 416 + 40, 40 + 12, 1);
    return session.findWindow(QStringLiteral("About..."));
}

class AboutScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        if (!session.isRunning())
            GTEST_SKIP() << "no Xvfb";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "no xdotool";
    }
    void TearDown() override { TestStore::clear(); }

    ScreenSession session;
};

TEST_F(AboutScreenTest, aboutButtonShowsDriftingStarsAndEscapeLetsTheHelixGoOn)
{
    ASSERT_TRUE(session.startProgram());
    const unsigned long main = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(main, 0u);
    const unsigned long about = openAboutBox(session, main);
    ASSERT_NE(about, 0u);

    QList<QPoint> starsBefore;
    EXPECT_TRUE(waitUntil([&] {
        starsBefore = greyPixels(session.grab(about));
        return starsBefore.size() > 100;
    }));
    // The stars drift.
    EXPECT_TRUE(waitUntil([&] { return greyPixels(session.grab(about)) != starsBefore; }));

    session.key(about, QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !session.isViewable(about); }, 5000));
    // The helix turns again.
    const QImage helix = session.grab(main);
    EXPECT_TRUE(waitUntil([&] { return session.grab(main) != helix; }));

    session.requestClose(main);
    EXPECT_EQ(session.waitForExit(10000), 0);
}

// The Error! box of System Info, opened over the running About box, is
// painted on the screen itself, not only in its own window.
TEST(AboutScreenWithWindowManager, systemInfoMessageIsPaintedOnTheScreen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs openbox and xdotool";
    TestStore::clear();
    ScreenSession session(ScreenSession::WindowManager::Openbox);
    if (!session.isRunning())
        GTEST_SKIP() << "Xvfb or openbox did not start";
    // No system information tool on this search path.
    ASSERT_TRUE(session.startProgram({ QStringLiteral("PATH=/nonexistent") }));
    const unsigned long main = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(main, 0u);
    const unsigned long about = openAboutBox(session, main);
    ASSERT_NE(about, 0u);
    session.key(about, QStringLiteral("alt+s"));
    const unsigned long box = session.findWindow(QStringLiteral("Error!"));
    ASSERT_NE(box, 0u);

    // Text on a light face: many light pixels and some dark ones.
    const auto painted = [](const QImage &shot) {
        int light = 0;
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const int level = qGray(shot.pixel(x, y));
                light += level > 160;
                dark += level < 80;
            }
        }
        return light > shot.width() * shot.height() / 2 && dark > 50;
    };
    EXPECT_TRUE(waitUntil([&] { return painted(session.grabScreen(box)); }));
    TestStore::clear();
}

} // namespace
