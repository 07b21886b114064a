#include "about/about.h"
#include "about/credits.h"
#include "options/dialog.h"
#include "platform/process/randomgenerator.h"
#include "app/rounding.h"
#include "helix/rud.h"
#include "platform/display/surface.h"
#include "tests/testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace {

// Credits are yellow (blue 0); stars are grey, so a star never passes for
// text, and text drawn over a star is not counted either.
bool isTextInk(QRgb pixel)
{
    return qRed(pixel) > 0 && qBlue(pixel) == 0;
}

struct Ink
{
    int top = -1;
    int bottom = -1;
    int right = -1;
    bool found() const { return top >= 0; }
};

// Where the text ink lies within rows [fromRow, image height).
Ink textInk(const QImage &image, int fromRow = 0)
{
    Ink ink;
    for (int y = std::max(fromRow, 0); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isTextInk(image.pixel(x, y)))
                continue;
            if (ink.top < 0)
                ink.top = y;
            ink.bottom = y;
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

// A credit line's ink when its cell's top is at row 0, in a font asked for
// the way the design gives it.
Ink referenceInk(const char *text, int pixelHeight, int weight)
{
    QFont font(QString::fromLatin1(Credits::FontFace));
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Weight(weight));
    font.setStyleHint(QFont::SansSerif);
    Surface surface;
    surface.create(400, 60);
    surface.drawText(0, 0, QString::fromLatin1(text), font, Credits::TextColor);
    return textInk(surface.image());
}

// Answers every message box that opens, as a user would, and keeps what it
// showed.
class MessageBoxAnswerer
{
public:
    struct Shown
    {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    MessageBoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown.push_back({ box->text(), box->windowTitle(), box->icon(), box->standardButtons() });
            box->done(QMessageBox::Ok);
        });
        m_timer.start(10);
    }

    std::vector<Shown> shown;

private:
    QTimer m_timer;
};

class AboutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        // No system information tool unless a test puts one there.
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", toolFolder.path().toLocal8Bit());
        // A test that stopped the helix loop and never resumed it leaves
        // the stop behind.
        RUD::instance()->setExitFlag(HelixModel::False);
        // Frames follow each other at once: these tests count frames.
        RUD::instance()->setClock(instantClock());
        about = About::instance();
        about->setClock(instantClock());
        cmdOK = about->findChild<QPushButton *>(QStringLiteral("cmdOK"));
        cmdSysInfo = about->findChild<QPushButton *>(QStringLiteral("cmdSysInfo"));
        picture1 = about->findChild<QWidget *>(QStringLiteral("Picture1"));
        ASSERT_TRUE(cmdOK && cmdSysInfo && picture1);
    }

    void TearDown() override
    {
        // Every test starts from a box in its design state.
        delete about;
        AnimationTurn::setFrameRateLimit(0);
        qputenv("PATH", m_savedPath);
        TestStore::clear();
    }

    // One frame from a given ScrollY; the buffer as it was drawn.
    QImage frameFrom(double scrollY)
    {
        about->frame(scrollY);
        return about->BackBuffer().image().copy();
    }

    // As the Options dialog's About button runs it, stopped after the given
    // number of frames by a press of OK from the event pump. onFrame sees
    // every frame.
    void runMainLoop(int frames, const std::function<void(int)> &onFrame = {})
    {
        int count = 0;
        const QMetaObject::Connection connection = QObject::connect(about, &About::framePresented, [&] {
            ++count;
            if (onFrame)
                onFrame(count);
            if (count == frames)
                QTimer::singleShot(0, cmdOK, [this] { QTest::mouseClick(cmdOK, Qt::LeftButton); });
        });
        RUD::instance()->ExitLoop();
        about->show();
        about->MainLoop();
        QObject::disconnect(connection);
        ASSERT_EQ(count, frames);
    }

    QTemporaryDir toolFolder;
    About *about = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;
    QWidget *picture1 = nullptr;

private:
    QByteArray m_savedPath;
};

// The window and its controls.

struct ControlCase
{
    const char *name;
    const char *objectName;
    int index; // of a line in its group; -1 for the others
    QRect geometry;
    QRgb color; // of a line; 0 for the others
};

void PrintTo(const ControlCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<ControlCase> controlCases = {
    { "Picture1", "Picture1", -1, QRect(8, 8, 369, 225), 0 },
    { "cmdOK", "cmdOK", -1, QRect(285, 260, 84, 23), 0 },
    { "cmdSysInfo", "cmdSysInfo", -1, QRect(286, 288, 83, 23), 0 },
    { "Line1Shadow", "Line1", 1, QRect(8, 248, 371, 1), qRgb(128, 128, 128) },
    { "Line1Highlight", "Line1", 0, QRect(9, 249, 369, 1), qRgb(255, 255, 255) },
    { "Line2", "Line2", 1, QRect(377, 8, 1, 224), qRgb(192, 192, 192) },
};

class AboutControl : public AboutTest, public testing::WithParamInterface<ControlCase>
{
};

TEST_P(AboutControl, sitsAtItsDesignedPlace)
{
    const ControlCase &c = GetParam();
    QWidget *control = nullptr;
    for (QWidget *candidate : about->findChildren<QWidget *>(QString::fromLatin1(c.objectName))) {
        if (c.index < 0 || candidate->property("index").toInt() == c.index)
            control = candidate;
    }
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), c.geometry);
    if (c.color != 0) {
        about->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        const QImage shot = about->grab().toImage();
        for (const QPoint &p : { c.geometry.topLeft(), c.geometry.bottomRight() })
            EXPECT_EQ(shot.pixel(p) & 0xffffff, c.color & 0xffffff) << p.x() << "," << p.y();
    }
}

INSTANTIATE_TEST_SUITE_P(AboutLayout, AboutControl, testing::ValuesIn(controlCases),
                         rowName);

TEST_F(AboutTest, windowIsAFixedDialogWithItsCaptions)
{
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About..."));
    EXPECT_EQ(about->windowType(), Qt::Dialog);
    EXPECT_EQ(about->minimumSize(), QSize(384, 327));
    EXPECT_EQ(about->maximumSize(), QSize(384, 327));
    EXPECT_FALSE(about->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(cmdOK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(cmdOK->isDefault());
    EXPECT_EQ(cmdSysInfo->text(), QStringLiteral("&System Info..."));
    // The picture's drawing area lies inside its two-pixel border.
    about->LoadBuffer();
    EXPECT_EQ(about->BufferWidth(), 365.0f);
    EXPECT_EQ(about->BufferHeight(), 221.0f);
    EXPECT_EQ(about->BackBuffer().image().size(), QSize(365, 221));
}

TEST_F(AboutTest, pictureTellsAssistiveTechnologyTheCreditsItScrolls)
{
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(about);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::Dialog);
    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(picture1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_FALSE(picture->text(QAccessible::Name).isEmpty());
    const QStringList heard = picture->text(QAccessible::Description).split(QLatin1Char('\n'));
    QStringList credits;
    for (const Credits::Line &line : Credits::Lines)
        credits << QString::fromLatin1(line.text);
    EXPECT_EQ(heard, credits);
}

TEST_F(AboutTest, trimSystemMenuTakesTheCloseButtonAwayAndKeepsTheBoxHidden)
{
    EXPECT_TRUE(about->windowFlags() & Qt::WindowCloseButtonHint);
    About::TrimSystemMenu();
    EXPECT_EQ(About::instance(), about);
    EXPECT_FALSE(about->isVisible());
    const Qt::WindowFlags flags = about->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(about->windowType(), Qt::Dialog);
}

TEST_F(AboutTest, systemInfoHasTheFocusWhenFirstShownAndOkComesNext)
{
    About::TrimSystemMenu();
    about->show();
    about->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    EXPECT_EQ(QApplication::focusWidget(), cmdSysInfo);
    QTest::keyClick(cmdSysInfo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cmdOK);
    QTest::keyClick(cmdOK, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cmdSysInfo);
}

// Enter, Escape, space and the access key.

enum class Chosen { OK, SysInfo };

struct KeyCase
{
    const char *name;
    const char *focus; // the button that has the focus
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Chosen chosen;
};

void PrintTo(const KeyCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<KeyCase> keyCases = {
    { "EscapeOnSysInfoChoosesOK", "cmdSysInfo", Qt::Key_Escape, Qt::NoModifier, Chosen::OK },
    { "EscapeOnOKChoosesOK", "cmdOK", Qt::Key_Escape, Qt::NoModifier, Chosen::OK },
    { "ReturnOnOKChoosesOK", "cmdOK", Qt::Key_Return, Qt::NoModifier, Chosen::OK },
    { "ReturnOnSysInfoPressesIt", "cmdSysInfo", Qt::Key_Return, Qt::NoModifier, Chosen::SysInfo },
    { "KeypadEnterOnSysInfoPressesIt", "cmdSysInfo", Qt::Key_Enter, Qt::KeypadModifier, Chosen::SysInfo },
    { "SpaceOnSysInfoPressesIt", "cmdSysInfo", Qt::Key_Space, Qt::NoModifier, Chosen::SysInfo },
    { "AltSOnOKPressesSysInfo", "cmdOK", Qt::Key_S, Qt::AltModifier, Chosen::SysInfo },
};

class AboutKey : public AboutTest, public testing::WithParamInterface<KeyCase>
{
};

TEST_P(AboutKey, choosesItsButton)
{
    const KeyCase &c = GetParam();
    MessageBoxAnswerer answerer;
    RUD::instance()->ExitLoop(); // as the About button does before the loop
    about->show();
    about->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QWidget *focus = about->findChild<QWidget *>(QString::fromLatin1(c.focus));
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus);

    QSignalSpy okClicks(cmdOK, &QPushButton::clicked);
    QSignalSpy sysInfoClicks(cmdSysInfo, &QPushButton::clicked);
    QTest::keyClick(focus, c.key, c.modifiers);
    // An access key clicks with a short animation, from the event loop.
    for (int waited = 0; okClicks.count() + sysInfoClicks.count() == 0 && waited < 1000; waited += 20)
        QTest::qWait(20);
    if (c.chosen == Chosen::OK) {
        EXPECT_EQ(okClicks.count(), 1);
        EXPECT_EQ(sysInfoClicks.count(), 0);
        EXPECT_FALSE(about->isVisible());
        EXPECT_EQ(RUD::instance()->ExitFlag(), HelixModel::False);
    } else {
        EXPECT_EQ(okClicks.count(), 0);
        EXPECT_EQ(sysInfoClicks.count(), 1);
        EXPECT_TRUE(about->isVisible());
        EXPECT_EQ(answerer.shown.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(AboutKeys, AboutKey, testing::ValuesIn(keyCases),
                         rowName);

// System Info.

TEST_F(AboutTest, systemInfoWithoutAToolShowsTheStopMessage)
{
    MessageBoxAnswerer answerer;
    about->show();
    QTest::mouseClick(cmdSysInfo, Qt::LeftButton);
    ASSERT_EQ(answerer.shown.size(), 1u);
    const MessageBoxAnswerer::Shown &box = answerer.shown.front();
    EXPECT_EQ(box.text, QStringLiteral("System information is unavailable at this time"));
    EXPECT_EQ(box.title, QStringLiteral("Error!"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Nothing carries over: the next click asks again.
    QTest::mouseClick(cmdSysInfo, Qt::LeftButton);
    EXPECT_EQ(answerer.shown.size(), 2u);
}

TEST_F(AboutTest, systemInfoStartsTheToolFoundOnThePath)
{
    const QString marker = toolFolder.filePath(QStringLiteral("started"));
    const QString tool = toolFolder.filePath(QStringLiteral("hardinfo"));
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$#\" > '" + marker.toLocal8Bit() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    MessageBoxAnswerer answerer;
    about->show();
    QTest::mouseClick(cmdSysInfo, Qt::LeftButton);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(marker) && waited.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_TRUE(QFile::exists(marker));
    QTest::qWait(50);
    EXPECT_TRUE(answerer.shown.empty());
}

// The star field.

bool sameStars(const StarField::Array &a, const StarField::Array &b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].X != b[i].X || a[i].Y != b[i].Y || a[i].Brightness != b[i].Brightness || a[i].Color != b[i].Color)
            return false;
    }
    return true;
}

TEST_F(AboutTest, firstReferenceSeedsTheStarsFromTheStartOfTheSequence)
{
    // A box made afresh, as at start-up, when nothing has drawn yet.
    delete about;
    Platform::restartRandomSequence();
    about = About::instance();
    const StarField::Array loaded = about->Stars();
    Platform::restartRandomSequence();
    about->LoadStjerner();
    EXPECT_TRUE(sameStars(about->Stars(), loaded));
    // Another load goes on with the sequence and gives another field.
    about->LoadStjerner();
    EXPECT_FALSE(sameStars(about->Stars(), loaded));
}

TEST_F(AboutTest, frameMovesEveryStarAndSetsItsPixel)
{
    about->LoadBuffer();
    StarField::Array expected = about->Stars();
    const QImage image = frameFrom(221);
    // Later stars overwrite earlier ones on a shared pixel.
    std::map<std::pair<int, int>, ColorValue> lit;
    for (Star &star : expected) {
        StarField::move(star, 221);
        lit[{ RoundToInt32(star.X), RoundToInt32(star.Y) }] = star.Color;
    }
    ASSERT_TRUE(sameStars(about->Stars(), expected));
    int checked = 0;
    for (const auto &[at, color] : lit) {
        const auto [x, y] = at;
        // The credits are at the bottom on this frame.
        if (x >= 365 || y >= 200)
            continue;
        EXPECT_EQ(pixelToColor(image.pixel(x, y)), color) << x << "," << y;
        ++checked;
    }
    EXPECT_GT(checked, 250);
}

// The credits.

struct CreditCase
{
    const char *name;
    double scrollY;  // before the frame, which moves it up half a pixel
    int headingRow;  // the top of the first line's cell
    int closingRow;  // the top of the last line's cell
};

void PrintTo(const CreditCase &c, std::ostream *out)
{
    *out << c.name;
}

// Half-way positions round to the even row.
const std::vector<CreditCase> creditCases = {
    { "FirstFrameAtTheBottom", 221.0, 220, 368 },
    { "WholeRow", 150.5, 150, 298 },
    { "HalfRowRoundsDown", 201.0, 200, 348 },
    { "HalfRowRoundsUp", 200.0, 200, 348 },
    { "WholeBlockInSight", 51.0, 50, 198 },
    { "ClosingLineHalfRowRoundsUp", 40.0, 40, 188 },
};

class AboutCredits : public AboutTest, public testing::WithParamInterface<CreditCase>
{
protected:
    void SetUp() override
    {
        AboutTest::SetUp();
        about->LoadBuffer();
    }
};

TEST_P(AboutCredits, firstAndLastLinesAreAtTheirRows)
{
    const CreditCase &c = GetParam();
    const QImage image = frameFrom(c.scrollY);
    const Ink heading = referenceInk("The developer:", 16, 700);
    const Ink closing = referenceInk("Developed the year 2002", 12, 400);
    const Ink drawn = textInk(image);
    if (c.headingRow + heading.top >= 221) {
        // Nothing of the block is in sight yet.
        EXPECT_FALSE(drawn.found());
        return;
    }
    EXPECT_EQ(drawn.top, c.headingRow + heading.top);
    if (c.closingRow + closing.bottom < 221) {
        EXPECT_EQ(drawn.bottom, c.closingRow + closing.bottom);
        // In the smaller closing font, not a name's.
        EXPECT_EQ(textInk(image, c.closingRow).right, closing.right);
    }
}

INSTANTIATE_TEST_SUITE_P(AboutCreditRows, AboutCredits, testing::ValuesIn(creditCases),
                         rowName);

// A frame as the box drew it before its credits were laid out once: the
// stars moved and set in turn, then every credit line drawn from its text,
// a font made for each run of lines in the same font.
QImage frameDrawnLineByLine(StarField::Array stars, double scrollY)
{
    Surface surface;
    surface.create(365, 221);
    surface.fillBlack(0, 0, 365, 221);
    scrollY -= 0.5;
    for (Star &star : stars) {
        StarField::move(star, 221);
        surface.setPixel(RoundToInt32(star.X), RoundToInt32(star.Y), star.Color);
    }
    std::optional<QFont> font;
    for (std::size_t i = 0; i < Credits::Lines.size(); ++i) {
        const Credits::Line &line = Credits::Lines[i];
        if (i == 0 || line.font != Credits::Lines[i - 1].font) {
            const Credits::FontSize size = Credits::fontSize(line.font);
            font.emplace(QString::fromLatin1(Credits::FontFace));
            font->setPixelSize(size.height);
            font->setWeight(QFont::Weight(size.weight));
            font->setFixedPitch(false);
            font->setStyleHint(QFont::SansSerif);
        }
        surface.drawText(0, RoundToInt32(scrollY + line.offset), QString::fromLatin1(line.text), *font,
                         Credits::TextColor);
    }
    return surface.image().copy();
}

struct CreditPixelsCase
{
    const char *name;
    double scrollY; // before the frame
    bool inkInSight;
};

void PrintTo(const CreditPixelsCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<CreditPixelsCase> creditPixelsCases = {
    { "FirstFrameBelowTheInk", 221.0, false },
    { "LinesJustOutOfSightBelow", 206.0, true },
    { "HeadingRisingIntoSight", 212.0, true },
    { "HalfRowRoundsToEven", 200.0, true },
    { "WholeRow", 150.5, true },
    { "WholeBlockInSight", 51.0, true },
    { "HeadingCutByTheTop", -5.0, true },
    { "OnlyTheClosingLineLeft", -140.0, true },
    { "ClosingLineLeavingAtTheTop", -158.0, true },
    { "AllAboveTheTop", -220.0, false },
};

class AboutCreditPixels : public AboutTest, public testing::WithParamInterface<CreditPixelsCase>
{
protected:
    void SetUp() override
    {
        AboutTest::SetUp();
        about->LoadBuffer();
    }
};

TEST_P(AboutCreditPixels, frameHasThePixelsOfTheCreditsDrawnLineByLine)
{
    const CreditPixelsCase &c = GetParam();
    const QImage expected = frameDrawnLineByLine(about->Stars(), c.scrollY);
    const QImage drawn = frameFrom(c.scrollY);
    ASSERT_EQ(drawn.size(), expected.size());
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
        }
    }
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
    // The case shows what it says of the block, among the stars.
    EXPECT_EQ(textInk(drawn).found(), c.inkInSight);
}

INSTANTIATE_TEST_SUITE_P(AboutCreditPixelRows, AboutCreditPixels, testing::ValuesIn(creditPixelsCases),
                         rowName);

// Frame after frame from a scroll position, the stars moving as they do,
// each frame against the same frame drawn line by line.
struct CreditRunCase
{
    const char *name;
    double scrollY; // before the first frame
    int frames;
    bool sowAgain;  // the stars sown anew after the buffer was made
};

void PrintTo(const CreditRunCase &c, std::ostream *out)
{
    *out << c.name;
}

// 885 frames take the block from the bottom past the top and back.
const std::vector<CreditRunCase> creditRunCases = {
    { "WholeScrollAndWrap", 221.0, 900, false },
    { "QuarterRows", 100.25, 60, false },
    { "ThreeQuarterRows", -30.75, 60, false },
    { "TenthsOfARow", 57.3, 60, false },
    // 10.5 + 2^-47 after the first step: rounded up as it stands, but
    // exactly on a half, and so to the even row, once 148 is added.
    { "HairAboveAHalf", 11.0 + 1.0 / (1ull << 47), 2, false },
    { "StarsSownAgain", 160.0, 60, true },
};

class AboutCreditRun : public AboutTest, public testing::WithParamInterface<CreditRunCase>
{
};

TEST_P(AboutCreditRun, everyFrameHasThePixelsOfTheCreditsDrawnLineByLine)
{
    const CreditRunCase &c = GetParam();
    about->LoadBuffer();
    if (c.sowAgain)
        about->LoadStjerner();
    double scrollY = c.scrollY;
    int framesWithInk = 0;
    for (int frame = 0; frame < c.frames; ++frame) {
        const QImage expected = frameDrawnLineByLine(about->Stars(), scrollY);
        about->frame(scrollY);
        const QImage drawn = about->BackBuffer().image().copy();
        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < drawn.height(); ++y) {
            const auto *got = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            const auto *want = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                if (got[x] != want[x] && differing++ == 0)
                    first = QPoint(x, y);
            }
        }
        ASSERT_EQ(differing, 0) << "frame " << frame << ", first at " << first.x() << "," << first.y();
        framesWithInk += textInk(drawn).found() ? 1 : 0;
    }
    // The run shows the credits, not only stars, and went where it says.
    EXPECT_GT(framesWithInk, c.frames / 2);
    EXPECT_EQ(scrollY, c.scrollY - 0.5 * c.frames + (c.frames > 884 ? 442 + 0.5 : 0));
}

INSTANTIATE_TEST_SUITE_P(AboutCreditRuns, AboutCreditRun, testing::ValuesIn(creditRunCases),
                         rowName);

TEST(AboutCreditFonts, closingFontIsVisiblySmallerThanTheNames)
{
    // Guards the row test above: it could not tell the two fonts apart otherwise.
    const Ink closing = referenceInk("Developed the year 2002", 12, 400);
    const Ink asName = referenceInk("Developed the year 2002", 16, 400);
    EXPECT_LT(closing.right + 20, asName.right);
    EXPECT_LT(closing.bottom - closing.top, asName.bottom - asName.top);
}

struct ScrollCase
{
    const char *name;
    double before;
    double after;
};

void PrintTo(const ScrollCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<ScrollCase> scrollCases = {
    { "UpHalfAPixel", 221.0, 220.5 },
    { "DownToMinusTheHeightStays", -220.5, -221.0 },
    { "BelowMinusTheHeightBackToTheBottom", -221.0, 221.0 },
    // Compared in single precision, where this is still -221.
    { "SinglePrecisionCompare", -220.5000000001, -221.0000000001 },
};

class AboutScroll : public AboutTest, public testing::WithParamInterface<ScrollCase>
{
};

TEST_P(AboutScroll, movesTheBlockUpAndWrapsIt)
{
    about->LoadBuffer();
    double scrollY = GetParam().before;
    about->frame(scrollY);
    EXPECT_EQ(scrollY, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(AboutScrollY, AboutScroll, testing::ValuesIn(scrollCases),
                         rowName);

// The loop.

TEST_F(AboutTest, eachFrameReachesThePictureInOneRepaint)
{
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    about->LoadBuffer();
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    picture1->installEventFilter(&counter);
    const QImage drawn = frameFrom(150.5);
    EXPECT_EQ(counter.paints, 1);
    const QImage shown = picture1->grab().toImage().copy(2, 2, 365, 221).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, drawn);
}

// A box nobody can see gets no frames; once shown they come at once.
TEST_F(AboutTest, loopDrawsNoFrameUntilTheBoxIsSeen)
{
    int frames = 0;
    int framesWhileUnseen = -1;
    const QMetaObject::Connection connection = QObject::connect(about, &About::framePresented, [&] {
        if (++frames == 3)
            QTimer::singleShot(0, cmdOK, [this] { QTest::mouseClick(cmdOK, Qt::LeftButton); });
    });
    QTimer::singleShot(50, about, [&] {
        framesWhileUnseen = frames;
        about->show();
    });
    RUD::instance()->ExitLoop();
    about->MainLoop();
    QObject::disconnect(connection);
    EXPECT_EQ(framesWhileUnseen, 0);
    EXPECT_EQ(frames, 3);
}

TEST_F(AboutTest, bufferLivesOnlyWhileTheLoopRuns)
{
    bool hadBuffer = false;
    bool wasRunning = false;
    runMainLoop(3, [&](int) {
        hadBuffer = !about->BackBuffer().isNull();
        wasRunning = about->Running() == Flag::True;
    });
    EXPECT_TRUE(hadBuffer);
    EXPECT_TRUE(wasRunning);
    EXPECT_TRUE(about->BackBuffer().isNull());
    EXPECT_EQ(about->Running(), Flag::False);
    EXPECT_FALSE(about->isVisible());
}

TEST_F(AboutTest, secondRunStartsTheCreditsAtTheBottomAndTheStarsWhereTheyStopped)
{
    // After 41 frames ScrollY is 221 - 20.5: the heading is at row 200.
    const Ink heading = referenceInk("The developer:", 16, 700);
    QImage firstRun;
    StarField::Array whenStopped;
    runMainLoop(41, [&](int frame) {
        if (frame == 41)
            firstRun = about->BackBuffer().image().copy();
    });
    whenStopped = about->Stars();

    QImage secondRun;
    StarField::Array afterFirstFrame;
    runMainLoop(41, [&](int frame) {
        if (frame == 1)
            afterFirstFrame = about->Stars();
        if (frame == 41)
            secondRun = about->BackBuffer().image().copy();
    });
    EXPECT_EQ(textInk(firstRun).top, 200 + heading.top);
    EXPECT_EQ(textInk(secondRun).top, 200 + heading.top);
    for (Star &star : whenStopped)
        StarField::move(star, 221);
    EXPECT_TRUE(sameStars(afterFirstFrame, whenStopped));
}

// At half the design's frame rate (--max-fps 30, on any screen that
// refreshes faster) each frame moves the stars and the credits twice as
// far: the heading reaches row 200 after 21 frames, not 41.
TEST_F(AboutTest, atHalfTheFrameRateEachFrameMovesTwiceAsFar)
{
    const Ink heading = referenceInk("The developer:", 16, 700);
    AnimationTurn::setFrameRateLimit(30);
    StarField::Array expected = about->Stars();
    StarField::Array afterFirstFrame;
    QImage last;
    runMainLoop(21, [&](int frame) {
        if (frame == 1)
            afterFirstFrame = about->Stars();
        if (frame == 21)
            last = about->BackBuffer().image().copy();
    });
    AnimationTurn::setFrameRateLimit(0);
    EXPECT_EQ(textInk(last).top, 200 + heading.top);
    for (Star &star : expected)
        StarField::move(star, 221, 2);
    EXPECT_TRUE(sameStars(afterFirstFrame, expected));
}

TEST_F(AboutTest, closeFromTheWindowSystemEndsTheLoopAndKeepsTheBox)
{
    RUD *window = RUD::instance();
    const StarField::Array seeded = about->Stars();
    int frames = 0;
    const QMetaObject::Connection connection = QObject::connect(about, &About::framePresented, [&] {
        if (++frames == 5)
            QTimer::singleShot(0, about, [this] { about->close(); });
    });
    window->ExitLoop();
    about->show();
    about->MainLoop();
    QObject::disconnect(connection);
    EXPECT_EQ(frames, 5);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(about->Running(), Flag::False);
    EXPECT_EQ(window->ExitFlag(), HelixModel::False);
    EXPECT_TRUE(Dialog::instance()->isEnabled());
    // The same box, its stars five frames on.
    EXPECT_EQ(About::instance(), about);
    EXPECT_FALSE(sameStars(About::instance()->Stars(), seeded));
}

// The loop nested in the helix's.

class AboutNesting : public AboutTest
{
protected:
    static double phaseOfFirstRung() { return RUD::instance()->Lines()[0].Phase; }
};

TEST_F(AboutNesting, aboutStopsTheHelixAndOkLetsItGoOn)
{
    RUD *window = RUD::instance();
    window->startUp();
    Dialog *dialog = Dialog::instance();
    dialog->show();

    std::optional<double> phaseWhenAboutStarted;
    bool helixStoodStill = true;
    bool dialogEnabledDuringLoop = false;
    int aboutFrames = 0;
    QTimer checker;
    QObject::connect(&checker, &QTimer::timeout, [&] {
        if (about->Running() != Flag::True)
            return;
        helixStoodStill = helixStoodStill && phaseOfFirstRung() == *phaseWhenAboutStarted;
        dialogEnabledDuringLoop = dialogEnabledDuringLoop || dialog->isEnabled();
    });
    const QMetaObject::Connection connection = QObject::connect(about, &About::framePresented, [&] {
        if (++aboutFrames == 200)
            QTimer::singleShot(0, cmdOK, [this] { QTest::mouseClick(cmdOK, Qt::LeftButton); });
    });

    std::optional<double> phaseAfterAbout;
    bool resumed = false;
    QElapsedTimer waited;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        resumed = phaseOfFirstRung() != *phaseAfterAbout;
        if (resumed || waited.elapsed() > 10000) {
            watcher.stop();
            window->ExitLoop();
        }
    });
    // The Options dialog's About button, from inside the helix loop's pump.
    QTimer::singleShot(0, window, [&] {
        window->ExitLoop();
        about->show();
        phaseWhenAboutStarted = phaseOfFirstRung();
        checker.start(0);
        about->MainLoop();
        checker.stop();
        EXPECT_EQ(window->ExitFlag(), HelixModel::False);
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(about->isVisible());
        phaseAfterAbout = phaseOfFirstRung();
        // The helix must turn again; a slow machine may take a while to show its next frame.
        waited.start();
        watcher.start(10);
    });
    window->StartDoLoop();
    QObject::disconnect(connection);

    ASSERT_EQ(aboutFrames, 200);
    EXPECT_TRUE(helixStoodStill);
    EXPECT_FALSE(dialogEnabledDuringLoop);
    EXPECT_EQ(*phaseAfterAbout, *phaseWhenAboutStarted);
    EXPECT_TRUE(resumed);
}

} // namespace
