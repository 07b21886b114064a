// The real program in a real window, on an X server of the test's own.
#include "tests/testsupport.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        if (!session.isRunning())
            GTEST_SKIP() << "no Xvfb";
    }
    void TearDown() override { TestStore::clear(); }

    ScreenSession session;
};

bool isPure(QRgb pixel, int red, int green, int blue)
{
    return qRed(pixel) == red && qGreen(pixel) == green && qBlue(pixel) == blue;
}

TEST_F(ProgramTest, showsTheHelixAndClosingWritesThePlacement)
{
    ASSERT_TRUE(session.startProgram());
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u);
    QImage shot;
    bool red = false;
    bool blue = false;
    int left = 0;
    int right = 0;
    // Red and blue atoms around the axis at column 160, black elsewhere.
    EXPECT_TRUE(waitUntil([&] {
        shot = session.grab(window);
        red = blue = false;
        left = shot.width();
        right = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                if ((pixel & 0xffffff) == 0)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                red |= isPure(pixel, 255, 0, 0);
                blue |= isPure(pixel, 0, 0, 255);
            }
        }
        return red && blue;
    }));
    ASSERT_EQ(shot.size(), QSize(319, 403));
    EXPECT_GE(left, 160 - 52);
    EXPECT_LE(right, 160 + 53);

    session.requestClose(window);
    EXPECT_EQ(session.waitForExit(10000), 0);
    // No window manager: the default placement comes back unchanged.
    EXPECT_EQ(TestStore::read("Position", "X"), QString::number(1280 * 15 / 2 - 4890));
    EXPECT_EQ(TestStore::read("Position", "Width"), QStringLiteral("4890"));
    EXPECT_EQ(TestStore::read("Position", "Height"), QStringLiteral("6555"));
    EXPECT_EQ(TestStore::read("Position", "WindowState"), QStringLiteral("0"));
    EXPECT_TRUE(TestStore::read("Position", "Y").has_value());
    EXPECT_FALSE(TestStore::read("Options", "Speed").has_value());
}

TEST_F(ProgramTest, nextStartRestoresThePlacement)
{
    TestStore::write("Position", "X", QStringLiteral("1500"));
    TestStore::write("Position", "Y", QStringLiteral("3000"));
    TestStore::write("Position", "Width", QStringLiteral("6105"));
    TestStore::write("Position", "Height", QStringLiteral("7260"));
    ASSERT_TRUE(session.startProgram());
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(waitUntil([&] {
        return session.position(window) == QPoint(100, 200) && session.grab(window).size() == QSize(400, 450);
    })) << "at " << session.position(window).x() << "," << session.position(window).y();
    session.requestClose(window);
    EXPECT_EQ(session.waitForExit(10000), 0);
    EXPECT_EQ(TestStore::read("Position", "X"), QStringLiteral("1500"));
    EXPECT_EQ(TestStore::read("Position", "Width"), QStringLiteral("6105"));
}

TEST_F(ProgramTest, damagedStoreStillStarts)
{
    TestStore::write("Options", "NumberOfLines", QStringLiteral("0"));
    TestStore::write("Options", "Speed", QStringLiteral("fast"));
    TestStore::write("Position", "Width", QStringLiteral("wide"));
    ASSERT_TRUE(session.startProgram());
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u);
    // It reaches the loop and draws: some pixel of the window is lit.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xffffff) != 0)
                    return true;
        return false;
    }));
    EXPECT_EQ(session.program().state(), QProcess::Running);
    session.requestClose(window);
    EXPECT_EQ(session.waitForExit(10000), 0);
}

// The helix options on the command line, in the main window: they show for
// the run, and a save of the Options dialog keeps the stored values of those
// the user left alone, while one changed in the dialog is saved.
TEST_F(ProgramTest, flagsSetOptionsForTheRunOnly)
{
    TestStore::write("Options", "ListIndex", QStringLiteral("3"));
    TestStore::write("Options", "Sleep", QStringLiteral("5"));
    ASSERT_TRUE(session.startProgramWith({ QStringLiteral("--scheme"), QStringLiteral("Green - Green"),
                                           QStringLiteral("--lines"), QStringLiteral("20"), QStringLiteral("--sleep"),
                                           QStringLiteral("0") }));
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u);
    // Green rungs between blue and red atoms, and nothing else lit.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = session.grab(window);
        bool green = false;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                if ((pixel & 0xffffff) == 0 || isPure(pixel, 0, 0, 255) || isPure(pixel, 255, 0, 0))
                    continue;
                if (!isPure(pixel, 0, 255, 0))
                    return false;
                green = true;
            }
        }
        return green;
    }));

    // The Options dialog, and one step of its sleep slider from the run's 0.
    session.click(window, 100, 200, 3);
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);
    session.click(options, 136 + 265 - 8, 32 + 8, 1);
    session.click(options, 416 + 40, 8 + 12, 1);
    EXPECT_TRUE(waitUntil([] { return TestStore::read("Options", "Atom").has_value(); }));
    EXPECT_EQ(TestStore::read("Options", "Sleep"), QStringLiteral("1"));
    EXPECT_EQ(TestStore::read("Options", "ListIndex"), QStringLiteral("3"));
    EXPECT_EQ(TestStore::read("Options", "NumberOfLines"), std::nullopt);
    EXPECT_EQ(TestStore::read("Options", "Speed"), QStringLiteral("1"));

    session.requestClose(window);
    EXPECT_EQ(session.waitForExit(10000), 0);
}

// The keyboard's right click: the Menu key, then Shift+F10 once the dialog
// has been hidden again.
TEST_F(ProgramTest, menuKeyAndShiftF10OpenTheOptions)
{
    ASSERT_TRUE(session.startProgram());
    const unsigned long window = session.findWindow(QStringLiteral("Vrillane"));
    ASSERT_NE(window, 0u);
    session.key(window, QStringLiteral("Menu"));
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);
    // Cancel is the second stop: Tab from OK, then Space.
    session.key(options, QStringLiteral("Tab"));
    session.key(options, QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return !session.isViewable(options); }));
    session.key(window, QStringLiteral("shift+F10"));
    EXPECT_TRUE(waitUntil([&] { return session.isViewable(options); }));
    session.requestClose(window);
    EXPECT_EQ(session.waitForExit(10000), 0);
}

TEST_F(ProgramTest, runTimeErrorIsReportedAndEndsWithFailure)
{
    // A build of the program whose event loop raises an error at once.
    ASSERT_TRUE(session.startProgram({}, QStringLiteral(VRILLANE_FATAL_BINARY)));
    const unsigned long box = session.findWindow(QStringLiteral("Run-time error"));
    ASSERT_NE(box, 0u);
    session.key(box, QStringLiteral("Return"));
    const std::optional<int> status = session.waitForExit(10000);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
}

} // namespace
