// The Options dialog and the About box at the screen's text size: laid out
// at its logical resolution, every text whole in its control, no control
// over another, and the dialog on the screen. The layout tests run in this
// process at its own resolution, and again in a process of their own at
// each resolution of the table below.
#include "about/about.h"
#include "options/captionframe.h"
#include "options/dialog.h"
#include "options/optionslider.h"
#include "helix/rud.h"
#include "tests/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Set for a run at a resolution of the table: what it asked for.
double askedDpi()
{
    return qEnvironmentVariableIntValue("VRILLANE_TEST_DPI");
}

double screenDpi()
{
    return QGuiApplication::primaryScreen()->logicalDotsPerInchY();
}

// The text as drawn, without the mnemonic marks.
QString shownText(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The width a line of text takes in metrics, its glyphs' overhangs included.
int inkWidth(const QFontMetrics &metrics, const QString &text)
{
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

std::string describe(const QWidget *w)
{
    std::string name = w->objectName().toStdString();
    if (w->property("Index").isValid())
        name += "(" + std::to_string(w->property("Index").toInt()) + ")";
    return name;
}

// text, in the widget's font, inside room.
void expectFits(const QWidget *w, const QString &text, const QRect &room)
{
    const QFontMetrics metrics(w->font());
    const QString shown = shownText(text);
    EXPECT_LE(inkWidth(metrics, shown), room.width())
            << describe(w) << " cuts \"" << shown.toStdString() << "\" at " << screenDpi() << " dpi";
    EXPECT_LE(metrics.height(), room.height())
            << describe(w) << " is too low for \"" << shown.toStdString() << "\" at " << screenDpi() << " dpi";
}

void expectLabelFits(const QLabel *label)
{
    expectFits(label, label->text(), label->contentsRect());
}

void expectButtonFits(const QPushButton *button)
{
    if (button->text().isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    expectFits(button, button->text(), contents);
}

void expectRadioFits(const QRadioButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    expectFits(button, button->text(), contents);
}

void expectListFits(const QComboBox *list)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    for (int i = 0; i < list->count(); ++i)
        expectFits(list, list->itemText(i), field);
}

// Every text-bearing control of window.
void expectEveryTextFits(const QWidget *window)
{
    for (const QLabel *label : window->findChildren<QLabel *>())
        expectLabelFits(label);
    for (const QPushButton *button : window->findChildren<QPushButton *>())
        expectButtonFits(button);
    for (const QRadioButton *button : window->findChildren<QRadioButton *>())
        expectRadioFits(button);
    for (const QComboBox *list : window->findChildren<QComboBox *>())
        expectListFits(list);
    for (const CaptionFrame *frame : window->findChildren<CaptionFrame *>()) {
        const QRect caption = frame->captionRect();
        EXPECT_GE(caption.width(), inkWidth(frame->fontMetrics(), frame->title())) << describe(frame);
        EXPECT_LT(caption.right(), frame->width()) << describe(frame) << "'s caption runs out of it";
        // Nothing inside sits on the caption.
        for (const QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            EXPECT_FALSE(child->geometry().intersects(caption))
                    << describe(child) << " covers " << describe(frame) << "'s caption";
        }
    }
}

// No two controls side by side overlap, and each lies within its container.
void expectNoOverlaps(const QWidget *container)
{
    const QList<QWidget *> children = container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QWidget *a = children[i];
        if (a->isWindow())
            continue;
        EXPECT_TRUE(container->rect().contains(a->geometry()))
                << describe(a) << " runs out of " << describe(container) << " at " << screenDpi() << " dpi";
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            const QWidget *b = children[j];
            if (!b->isWindow()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << describe(a) << " overlaps " << describe(b) << " at " << screenDpi() << " dpi";
            }
        }
        expectNoOverlaps(a);
    }
}

class Layout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        delete Dialog::instance();
    }
};

TEST_F(Layout, screenHasTheResolutionAsked)
{
    if (askedDpi() > 0) {
        EXPECT_DOUBLE_EQ(screenDpi(), askedDpi());
    }
    EXPECT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
}

TEST_F(Layout, dialogGrowsWithTheScreensTextSize)
{
    Dialog *dialog = Dialog::instance();
    const double scale = screenDpi() / 96;
    EXPECT_NEAR(dialog->width(), 509 * scale, 1);
    EXPECT_NEAR(dialog->height(), 338 * scale, 1);
    // 8 points at the screen's resolution: 11 pixels at 96 dots per inch.
    EXPECT_EQ(dialog->font().pixelSize(), std::lround(8 * screenDpi() / 72.0));
    const QWidget *ok = dialog->findChild<QWidget *>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_NEAR(ok->width(), 81 * scale, 1);
    EXPECT_NEAR(ok->height(), 25 * scale, 1);
}

TEST_F(Layout, dialogShowsEveryTextWhole)
{
    Dialog *dialog = Dialog::instance();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    expectEveryTextFits(dialog);
    // The value labels at both ends of their sliders' ranges.
    for (OptionSlider *slider : dialog->findChildren<OptionSlider *>()) {
        const QLabel *label = nullptr;
        for (const QLabel *candidate : dialog->findChildren<QLabel *>()) {
            if (candidate->buddy() == slider)
                label = candidate;
        }
        ASSERT_NE(label, nullptr) << describe(slider) << " has no label";
        for (int value : { slider->minimum(), slider->maximum() }) {
            slider->setCheckedValue(value);
            expectLabelFits(label);
            EXPECT_LT(label->geometry().right(), slider->geometry().left()) << describe(label);
        }
    }
}

TEST_F(Layout, dialogControlsLieSideBySide)
{
    expectNoOverlaps(Dialog::instance());
}

TEST_F(Layout, dialogLiesWhollyOnTheScreen)
{
    Dialog *dialog = Dialog::instance();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const QRect area = dialog->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(dialog->frameGeometry()))
            << "frame at " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " size "
            << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height() << ", screen "
            << area.width() << "x" << area.height();
}

TEST_F(Layout, aboutBoxShowsEveryTextWholeWithItsControlsSideBySide)
{
    About *about = About::instance();
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    const double scale = screenDpi() / 96;
    EXPECT_NEAR(about->width(), 384 * scale, 1);
    EXPECT_NEAR(about->height(), 327 * scale, 1);
    expectEveryTextFits(about);
    expectNoOverlaps(about);
    about->hide();
}

struct ResolutionRow
{
    const char *name;
    int dpi; // logical dots per inch; 0 leaves it to the scale
    const char *scale; // QT_SCALE_FACTOR, or nothing
    QSize screen;
};

void PrintTo(const ResolutionRow &row, std::ostream *os)
{
    *os << row.name;
}

class AtResolution : public ::testing::TestWithParam<ResolutionRow>
{
};

TEST_P(AtResolution, layoutHolds)
{
    const ResolutionRow &row = GetParam();
    // The resolution is fixed when the application starts: the layout
    // tests run again in a process of their own, on a screen of the row's
    // size.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    putFile(config, QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                            .arg(row.screen.width())
                            .arg(row.screen.height())
                            .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.remove(QStringLiteral("QT_FONT_DPI"));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.remove(QStringLiteral("VRILLANE_TEST_DPI"));
    QString filter = QStringLiteral("Layout.*");
    if (row.dpi > 0) {
        // The text size alone, as a desktop's font setting gives it: a
        // logical resolution, no scaling of the pixels.
        environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
        environment.insert(QStringLiteral("QT_FONT_DPI"), QString::number(row.dpi));
        environment.insert(QStringLiteral("VRILLANE_TEST_DPI"), QString::number(row.dpi));
    }
    if (row.scale) {
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(row.scale));
        // Scaled pixels; the text size is the design's.
        filter += QStringLiteral("-Layout.screenHasTheResolutionAsked");
    }
    expectRunAgainPasses(environment, filter);
}

INSTANTIATE_TEST_SUITE_P(
        Resolutions, AtResolution,
        ::testing::Values(ResolutionRow { "dpi96", 96, nullptr, QSize(1280, 1024) },
                          ResolutionRow { "dpi120", 120, nullptr, QSize(1280, 1024) },
                          ResolutionRow { "dpi144", 144, nullptr, QSize(1920, 1080) },
                          ResolutionRow { "dpi192", 192, nullptr, QSize(1920, 1080) },
                          ResolutionRow { "dpi192OnASmallScreen", 192, nullptr, QSize(1280, 1024) },
                          ResolutionRow { "scaleOneAndAHalf", 0, "1.5", QSize(1920, 1080) },
                          ResolutionRow { "scaleTwo", 0, "2", QSize(1280, 1024) }),
        rowName);

} // namespace
