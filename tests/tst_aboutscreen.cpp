// The About box of the real program, on an X server of the test's own.
#include "tests/testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegion>
#include <QSet>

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

class AboutScreenTest : public ScreenTest
{
protected:
    AboutScreenTest() : ScreenTest(ScreenSession::WindowManager::None, { QStringLiteral("xdotool") }) { }
};

class AboutScreenWithWindowManager : public ScreenTest
{
protected:
    AboutScreenWithWindowManager() : ScreenTest(ScreenSession::WindowManager::Openbox, { QStringLiteral("xdotool") })
    {
    }
};

TEST_F(AboutScreenTest, aboutButtonShowsDriftingStarsAndEscapeLetsTheHelixGoOn)
{
    const unsigned long main = startMainWindow();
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

    expectClosingEndsTheProgram(main);
}

// The Error! box of System Info, opened over the running About box, is
// painted on the screen itself, not only in its own window.
TEST_F(AboutScreenWithWindowManager, systemInfoMessageIsPaintedOnTheScreen)
{
    // No system information tool on this search path.
    const unsigned long main = startMainWindow({ QStringLiteral("PATH=/nonexistent") });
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
}

// The picture of shot, a grab of the About window, with what lies outside
// region (in the window's coordinates) blacked out.
QImage pictureWithin(const QImage &shot, const QRegion &region)
{
    QImage picture(PictureArea.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (const QRect &rect : region & PictureArea) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                picture.setPixel(QPoint(x, y) - PictureArea.topLeft(), shot.pixel(x, y));
    }
    return picture;
}

// The pixels of stars that rise a pixel or more every frame (level 100 or
// more): where there are some, no two frames agree.
int movingStarPixels(const QImage &picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += isGrey(picture.pixel(x, y)) && qRed(picture.pixel(x, y)) >= 100;
    return count;
}

// The Error! box of System Info, opened from the About box, holds its
// animation still; the frame it stopped at is what the picture showed just
// before the box came up, wherever the box lies. Its window, or 0.
unsigned long openErrorBox(ScreenSession &session, unsigned long about, QImage &stoppedAt)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QSet<unsigned long> shownBefore = session.mappedTopLevels();
        // The key goes in while the picture is watched.
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), session.displayName());
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QString::number(about),
                                                   QStringLiteral("key"), QStringLiteral("alt+s") });
        // A look counts only if no new window was mapped by the time it was
        // taken: the box's frame can be on the screen, still unpainted and
        // black, before the box can be found, and a look then holds that.
        QImage before;
        unsigned long box = 0;
        QElapsedTimer timer;
        timer.start();
        while (!box && timer.elapsed() < 10000) {
            const QImage shot = session.grab(about);
            if (shownBefore.contains(session.mappedTopLevels()))
                before = shot;
            box = session.findWindow(QStringLiteral("Error!"), 0);
        }
        xdotool.waitForFinished(10000);
        if (!box)
            return 0;
        // Once the box is up, the picture beside it no longer changes: the
        // last look before it is the frame it stopped at if it agrees there,
        // where stars moved between any two frames.
        const QRect boxArea = session.frameGeometry(box).translated(-session.position(about));
        const QRegion beside = QRegion(PictureArea) - boxArea;
        const QImage besideBefore = before.isNull() ? QImage() : pictureWithin(before, beside);
        if (!before.isNull() && movingStarPixels(besideBefore) >= 10
            && pictureWithin(session.grab(about), beside) == besideBefore) {
            stoppedAt = pictureWithin(before, PictureArea);
            return box;
        }
        // No look before the box, or a frame came between the last look and
        // the box: again.
        session.key(box, QStringLiteral("Return"));
        if (!waitUntil([&] { return !session.isViewable(box); }))
            return 0;
    }
    return 0;
}

// Whatever the window system uncovers of the still picture shows the frame
// it stopped at: a window of the test's own moved over it and off, and the
// Error! box moved off the About box.
TEST_F(AboutScreenWithWindowManager, uncoveredPictureShowsTheFrameItStoppedAt)
{
    const unsigned long main = startMainWindow({ QStringLiteral("PATH=/nonexistent") });
    ASSERT_NE(main, 0u);
    const unsigned long about = openAboutBox(session, main);
    ASSERT_NE(about, 0u);
    // Well under way: the stars are far from where they were at first.
    const QImage early = session.grab(about);
    ASSERT_TRUE(waitUntil([&] { return greyPixels(session.grab(about)).size() > 100; }));
    ASSERT_TRUE(waitUntil([&] { return greyPixels(session.grab(about)) != greyPixels(early); }));

    QImage stoppedAt;
    const unsigned long box = openErrorBox(session, about, stoppedAt);
    ASSERT_NE(box, 0u) << "no Error! box over a picture that stood still";
    const QPoint origin = session.position(about);
    const QRect boxArea = session.frameGeometry(box).translated(-origin);

    // The test's window over the part of the picture beside the box, then off.
    const QRect beside = PictureArea.left() + 60 < boxArea.left()
            ? QRect(PictureArea.topLeft(), QSize(boxArea.left() - PictureArea.left(), PictureArea.height()))
            : QRect(PictureArea.topLeft(), QSize(PictureArea.width(), boxArea.top() - PictureArea.top()));
    ASSERT_GE(beside.width() * beside.height(), 2000) << "the box leaves too little of the picture in view";
    const QRgb green = qRgb(0, 160, 0);
    const unsigned long own = session.createWindow(QRect(QPoint(0, 0), beside.size()), green);
    session.move(own, origin + beside.topLeft());
    ASSERT_TRUE(waitUntil([&] { return session.grabScreen(about).pixel(beside.center()) == green; }));
    session.move(own, -origin - QPoint(1000, 1000));

    const QRect aboutOnScreen = session.frameGeometry(about);
    session.move(box, QPoint(aboutOnScreen.right() + 40, aboutOnScreen.top()));
    ASSERT_TRUE(waitUntil([&] { return !session.frameGeometry(box).intersects(aboutOnScreen); }))
            << "the box did not move off the About box";
    EXPECT_TRUE(waitUntil([&] { return pictureWithin(session.grab(about), PictureArea) == stoppedAt; }))
            << "the picture does not show the frame it stopped at";

    session.key(box, QStringLiteral("Return"));
    expectClosingEndsTheProgram(main);
}

} // namespace
