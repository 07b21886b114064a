// The Options dialog of the real program on an X server of the test's own.
#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>


namespace {

const char *const optionKeys[] = { "Sleep", "Speed", "ColorA", "ColorB", "Option", "Atom",
                                   "Angle", "ListIndex", "LineSpace", "Degrees", "DNAWidth", "NumberOfLines" };

// Places in the dialog's client area, in pixels.
const QPoint SleepRightArrow(136 + 265 - 8, 32 + 8);
const QPoint OkButton(416 + 40, 8 + 12);

class DialogScreen : public ScreenTest
{
protected:
    DialogScreen() : ScreenTest(ScreenSession::WindowManager::None, { QStringLiteral("xdotool") }) { }
};

TEST_F(DialogScreen, rightClickOpensTheDialogWhoseOkWritesTheEditedOptions)
{
    const unsigned long main = startMainWindow();
    ASSERT_NE(main, 0u);
    session.click(main, 100, 200, 3);
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);

    // One arrow click, which also gives the sleep slider the focus, then
    // one key step.
    session.click(options, SleepRightArrow.x(), SleepRightArrow.y(), 1);
    session.key(options, QStringLiteral("Right"));
    session.click(options, OkButton.x(), OkButton.y(), 1);
    EXPECT_TRUE(waitUntil([&] { return !session.isViewable(options); })) << "OK did not hide the dialog";

    EXPECT_TRUE(waitUntil([] { return TestStore::read("Options", "NumberOfLines").has_value(); }));
    for (const char *key : optionKeys)
        EXPECT_TRUE(TestStore::read("Options", key).has_value()) << key;
    EXPECT_EQ(TestStore::read("Options", "Sleep").value_or(QString()), "2");
    EXPECT_EQ(TestStore::read("Options", "Atom").value_or(QString()), "3");

    expectClosingEndsTheProgram(main);
}

struct LargeDialogRow
{
    const char *name;
    QStringList environment;
};

void PrintTo(const LargeDialogRow &row, std::ostream *os)
{
    *os << row.name;
}

class LargeDialog : public ScreenTest, public ::testing::WithParamInterface<LargeDialogRow>
{
protected:
    LargeDialog() : ScreenTest(ScreenSession::WindowManager::Openbox, { QStringLiteral("xdotool") }) { }
};

// Twice its designed size, the dialog at its designed place would reach
// below the screen: it opens wholly on the screen, frame and all.
TEST_P(LargeDialog, opensWhollyOnTheScreen)
{
    const unsigned long main = startMainWindow(GetParam().environment);
    ASSERT_NE(main, 0u);
    session.click(main, 100, 200, 3);
    const unsigned long options = session.findWindow(QStringLiteral("Options"));
    ASSERT_NE(options, 0u);
    const QRect screen(QPoint(0, 0), session.screenSize());
    QRect outer;
    // Once the window manager has framed it.
    waitUntil([&] {
        outer = session.outerRect(options);
        return outer.size() != QSize() && session.position(options) != outer.topLeft();
    });
    EXPECT_TRUE(screen.contains(outer)) << "the dialog's frame lies at " << outer.x() << "," << outer.y() << ", "
                                        << outer.width() << " x " << outer.height() << ", on a screen of "
                                        << screen.width() << " x " << screen.height();
    // Twice the designed 509 x 338.
    EXPECT_GE(outer.width(), 1018);
    EXPECT_GE(outer.height(), 676);
    expectClosingEndsTheProgram(main);
}

INSTANTIATE_TEST_SUITE_P(
        DialogScreen, LargeDialog,
        ::testing::Values(LargeDialogRow { "scaleTwo", { QStringLiteral("QT_SCALE_FACTOR=2") } },
                          LargeDialogRow { "dpi192",
                                           { QStringLiteral("QT_ENABLE_HIGHDPI_SCALING=0"),
                                             QStringLiteral("QT_FONT_DPI=192") } }),
        rowName);

} // namespace
