#include "options/dialog.h"
#include "helix/framerenderer.h"
#include "helix/rud.h"
#include "platform/runtime.h"
#include "tests/testsupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class RUDTest : public ::testing::Test
{
protected:
    void SetUp() override { TestStore::clear(); }
    void TearDown() override
    {
        delete RUD::instance();
        TestStore::clear();
    }

    static double phaseOfFirstRung() { return RUD::instance()->Lines()[0].Phase; }
};

TEST_F(RUDTest, firstRunPlacesTheWindowWithItsCornerAtTheScreenCentre)
{
    RUD *window = RUD::instance();
    window->startUp();
    EXPECT_EQ(window->CenterX(), 160);
    EXPECT_EQ(window->backBuffer().width(), 319);
    EXPECT_EQ(window->backBuffer().height(), 403);
    EXPECT_EQ(window->width(), 319);
    EXPECT_EQ(window->height(), 403);
    EXPECT_EQ(window->placementWidth(), 4890);
    EXPECT_EQ(window->placementHeight(), 6555);
    EXPECT_EQ(window->placementLeft(), Platform::screenWidthTwips() / 2 - 4890);
    EXPECT_EQ(window->placementTop(), Platform::screenHeightTwips() / 2 - 6555);
    EXPECT_EQ(window->linesUpperBound(), 50);
}

TEST_F(RUDTest, storedPlacementIsAppliedAndTheBufferKeepsItsDesignedSize)
{
    TestStore::write("Position", "X", QStringLiteral("1500"));
    TestStore::write("Position", "Y", QStringLiteral("3000"));
    TestStore::write("Position", "Width", QStringLiteral("6105"));
    TestStore::write("Position", "Height", QStringLiteral("7260"));
    RUD *window = RUD::instance();
    window->startUp();
    EXPECT_EQ(window->pos(), QPoint(100, 200));
    EXPECT_EQ(window->size(), QSize(400, 450));
    EXPECT_EQ(window->backBuffer().width(), 319);
    EXPECT_EQ(window->backBuffer().height(), 403);
}

TEST_F(RUDTest, bufferStaysCentredWhenTheWindowIsResized)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    window->resize(419, 503);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->OffsetX(), 50);
    EXPECT_EQ(window->OffsetY(), 50);
    window->resize(219, 303);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->OffsetX(), -50);
    EXPECT_EQ(window->OffsetY(), -50);
}

TEST_F(RUDTest, exitLoopStopsTheLoopAtItsNextTest)
{
    RUD *window = RUD::instance();
    window->startUp();
    const double before = phaseOfFirstRung();
    QTimer::singleShot(0, window, [window] { window->ExitLoop(); });
    window->StartDoLoop();
    EXPECT_EQ(window->ExitFlag(), HelixModel::False);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(phaseOfFirstRung(), before);
}

TEST_F(RUDTest, nestedStartDoLoopOnlyClearsTheFlagAndTheOuterLoopGoesOn)
{
    RUD *window = RUD::instance();
    window->startUp();
    double phaseAfterInner = -1;
    int framesAfterInner = 0;
    QTimer::singleShot(0, window, [&] {
        window->ExitLoop();
        window->StartDoLoop(); // a handler resuming the loop it stopped
        EXPECT_EQ(window->ExitFlag(), HelixModel::False);
        phaseAfterInner = phaseOfFirstRung();
    });
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, window, [&] {
        if (phaseAfterInner >= 0 && ++framesAfterInner == 3)
            window->ExitLoop();
    });
    counter.start(0);
    window->StartDoLoop();
    EXPECT_EQ(framesAfterInner, 3);
    // The outer loop kept drawing after the inner call returned.
    EXPECT_NE(phaseOfFirstRung(), phaseAfterInner);
}

TEST_F(RUDTest, sleepPausesEveryFrame)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->setSov(100);
    QElapsedTimer timer;
    timer.start();
    window->loopTurn();
    window->loopTurn();
    EXPECT_GE(timer.elapsed(), 200);
}

TEST_F(RUDTest, onlyTheRightButtonOpensTheOptions)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(window, Qt::MiddleButton, {}, QPoint(50, 50));
    EXPECT_FALSE(Dialog::instance()->isVisible());
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_TRUE(Dialog::instance()->isVisible());
}

TEST_F(RUDTest, unloadWritesThePlacementAndNotTheOptions)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->move(30, 40);
    window->unload();
    EXPECT_TRUE(window->backBuffer().isNull());
    EXPECT_EQ(TestStore::read("Position", "X"), QStringLiteral("450"));
    EXPECT_EQ(TestStore::read("Position", "Y"), QStringLiteral("600"));
    EXPECT_EQ(TestStore::read("Position", "Width"), QStringLiteral("4890"));
    EXPECT_EQ(TestStore::read("Position", "Height"), QStringLiteral("6555"));
    EXPECT_EQ(TestStore::read("Position", "WindowState"), QStringLiteral("0"));
    EXPECT_EQ(TestStore::read("Options", "Speed"), std::nullopt);
}

TEST_F(RUDTest, frameReachesTheWindow)
{
    RUD *window = RUD::instance();
    window->startUp();
    window->show();
    window->renderFrame();
    const QImage shown = window->grab().toImage();
    bool lit = false;
    for (int y = 0; y < shown.height() && !lit; ++y)
        for (int x = 0; x < shown.width() && !lit; ++x)
            lit = (shown.pixel(x, y) & 0xffffff) != 0;
    EXPECT_TRUE(lit);
}

} // namespace
