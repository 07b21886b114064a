/*
 * Drives the Options dialog through its real widgets and checks what each action does to the
 * controls and labels, to the model that the main window (RUD) holds, and to the stored "Options"
 * keys. DialogTest empties the store and deletes the dialog before a test, so the next dialog()
 * call meets one in its design state; startUp() then loads the store into model and controls, and
 * rightClick() opens the window. OpenDialogTest and KeyboardTest build on that order. The main
 * window itself is not recreated, so a test that relies on model values calls startUp() or sets
 * them first. Tables of rows feed the parameterised tests; their lambdas find the widgets when a
 * test runs.
 */
#include "about/about.h"
#include "options/captionframe.h"
#include "options/colorswatch.h"
#include "settings/storedsettings.h"
#include "options/dialog.h"
#include "helix/helixmodel.h"
#include "options/optionbutton.h"
#include "options/optionslider.h"
#include "helix/rud.h"
#include "platform/display/qcolorvalue.h"
#include "platform/process/eventpump.h"
#include "app/runtimeerror.h"
#include "options/schemelist.h"
#include "tests/testsupport.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QColorDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A ColorValue keeps red in the lowest byte and blue in the third: 16711680 is 0xff0000 and means
// blue, 255 means red. That is the reverse of Qt's QRgb order, so the two must not be compared
// without a conversion.
constexpr ColorValue Blue = 16711680;
constexpr ColorValue Red = 255;
constexpr ColorValue Green = 0x0000ff00;

// The names under which OK and Cancel store the options. Tests walk this list to show that either
// all of them were written or none was, so a new option has to be added here to be covered.
const char *const optionKeys[] = { "Sleep", "Speed", "ColorA", "ColorB", "Option", "Atom",
                                   "Angle", "ListIndex", "LineSpace", "Degrees", "DNAWidth", "NumberOfLines" };

// Asked for anew at each use and not kept, because the dialog can be destroyed in mid-test: after
// a close and an event pump the next call gives another object, back in its design state.
Dialog *dialog()
{
    return Dialog::instance();
}

RUD *rud()
{
    return RUD::instance();
}

// Searches the dialog's whole widget tree by type and object name, so the control may sit inside a
// frame. A miss is recorded as a failure and returned as null, which does not stop the test;
// callers that use the result directly depend on the name being there.
template<typename T>
T *control(const char *name)
{
    T *found = dialog()->findChild<T *>(QLatin1String(name));
    if (!found)
        ADD_FAILURE() << "no control " << name;
    return found;
}

// A member of a control array, by its Index.
template<typename T>
T *member(const char *name, int index)
{
    // The members of an array share one object name and differ in their dynamic property "Index".
    // A widget without that property would count as index 0, since an invalid variant converts to
    // 0.
    for (T *candidate : dialog()->findChildren<T *>(QLatin1String(name))) {
        if (candidate->property("Index").toInt() == index)
            return candidate;
    }
    ADD_FAILURE() << "no control " << name << "(" << index << ")";
    return nullptr;
}

// Number 3 becomes "HScroll3". The temporary string lives until the whole expression has been
// evaluated, so the pointer from c_str() stays valid during the search.
OptionSlider *slider(int number)
{
    return control<OptionSlider>(("HScroll" + std::to_string(number)).c_str());
}

QString labelText(const char *name)
{
    return control<QLabel>(name)->text();
}

// The marker "<absent>" keeps a missing key apart from a key that holds an empty text, and lets
// callers compare with plain strings in both cases.
std::string stored(const char *key)
{
    const std::optional<QString> text = TestStore::read("Options", key);
    return text ? text->toStdString() : std::string("<absent>");
}

// The option values of the model, to compare whole.
struct ModelValues
{
    // The order of these fields is part of their use: modelValues() fills them by position, and so
    // does the literal in the LoadThing test, { 0, 1, "0", 3, 45, ... }. Two neighbours of the
    // same type swapped here would compile and compare the wrong options.
    std::int16_t Sov;
    double Fart;
    std::string C;
    std::int16_t Atom;
    double Tilt;
    std::int16_t ListIndex;
    double LineSpace;
    std::int16_t Degrees;
    std::int16_t DNAWidth;
    std::int16_t NumberOfLines;
    ColorValue ColorA;
    ColorValue ColorB;

    // The doubles are compared exactly. That holds for a snapshot set against a later one, because
    // an untouched option gives back the very same bits.
    bool operator==(const ModelValues &) const = default;
};

// GoogleTest finds this by argument lookup and prints the named values when a comparison fails;
// without it the message would show raw bytes.
void PrintTo(const ModelValues &v, std::ostream *os)
{
    *os << "{Sov " << v.Sov << ", Fart " << v.Fart << ", C \"" << v.C << "\", Atom " << v.Atom << ", Tilt " << v.Tilt
        << ", ListIndex " << v.ListIndex << ", LineSpace " << v.LineSpace << ", Degrees " << v.Degrees
        << ", DNAWidth " << v.DNAWidth << ", NumberOfLines " << v.NumberOfLines << ", ColorA " << v.ColorA
        << ", ColorB " << v.ColorB << "}";
}

ModelValues modelValues()
{
    const RUD *m = rud();
    return { m->Sov(),       m->Fart(),    m->C(),        m->Atom(),          m->Tilt(),      m->ListIndex(),
             m->LineSpace(), m->Degrees(), m->DNAWidth(), m->NumberOfLines(), m->ColorA(),    m->ColorB() };
}

// The seeded phase pattern: rung i at (i + 1) x step, modulo 360.
bool phasesSeeded(int step)
{
    const auto &lines = rud()->Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Exact comparison is right because the phases are whole numbers below 360. With a step of
        // 10, rung 0 stands at 10, rung 34 at 350 and rung 35 at 0 again.
        if (lines[i].Phase != double((int(i + 1) * step) % 360))
            return false;
    }
    return true;
}

// Asks the style where a part of the bar lies, in the bar's own coordinates, so that clicks hit
// arrows, trough and thumb in whatever style is running. The option is filled by hand because the
// function with which QScrollBar fills it is protected.
QRect scrollBarPart(const QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    // The style is told the direction in the state flags as well as in the orientation field, as
    // QScrollBar does for itself.
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    // The thumb is placed by the slider position and not by the value, since the two differ while
    // the thumb is being dragged.
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Every test starts from an empty store and a dialog not yet created.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestStore::clear();
        // Positions, colours and the selected mode live in the widgets and would pass from one
        // test to the next. The delete makes the next dialog() call build them afresh.
        delete Dialog::instance();
    }

    // Some tests make German the default locale for the whole process; this takes it back, so that
    // later tests again see a decimal point where they expect one.
    void TearDown() override { QLocale::setDefault(m_locale); }

    static void startUp() { rud()->startUp(); }
    // The user's way in: a right click in the main window.
    static void rightClick() { QTest::mouseClick(rud(), Qt::RightButton); }

private:
    // Default-constructed, so it holds the default locale at the moment the fixture is made, which
    // is before SetUp() and the test body can change it.
    const QLocale m_locale;
};

// --- The window in its design state -------------------------------------

TEST_F(DialogTest, newDialogShowsItsDesignValuesWithoutTouchingTheModel)
{
    // These values differ from what the dialog shows by design (0, 1 and fixed colours), so a
    // handler that ran while the dialog was being built would leave a visible change in the model.
    rud()->setSov(42);
    rud()->setFart(2.5);
    rud()->setC("1");
    // The snapshot has to come before the first labelText() call, because that call is what
    // creates the dialog.
    const ModelValues before = modelValues();

    EXPECT_EQ(labelText("Label1"), "Sleep: (0)");
    EXPECT_EQ(labelText("Label2"), "Speed: (1)");
    EXPECT_EQ(labelText("Label3"), "Atom width: (3)");
    EXPECT_EQ(labelText("Label4"), "Angle: (5)");
    EXPECT_EQ(labelText("Label5"), "Line colors:");
    EXPECT_EQ(labelText("Label6"), "Line space: (1)");
    EXPECT_EQ(labelText("Label7"), "For each line: (10)");
    EXPECT_EQ(labelText("Label8"), "RUD Width: (50)");
    EXPECT_EQ(labelText("Label9"), "Number of lines: (50)");
    // This slider counts in tenths: position 10 is what Label6 shows as 1. The sliders for sleep
    // or number of lines show their position unchanged.
    EXPECT_EQ(slider(5)->value(), 10);
    EXPECT_EQ(slider(8)->value(), 50);

    SchemeList *list = control<SchemeList>("Combo2");
    // No entry is chosen in the design state. The move from -1 to 0 at start-up is therefore a
    // real change, and it runs the list's handler.
    EXPECT_EQ(list->ListIndex(), -1);
    ASSERT_EQ(list->count(), 18);
    EXPECT_EQ(list->itemText(0), "Red - Blue");
    EXPECT_EQ(list->itemText(8), "Blue - Light blue");
    EXPECT_EQ(list->itemText(17), "Green - Green");

    EXPECT_TRUE(member<OptionButton>("Option1", 0)->isChecked());
    EXPECT_FALSE(member<OptionButton>("Option1", 1)->isChecked());
    EXPECT_FALSE(dialog()->randomColorsSelected());
    // By design atom A is blue and atom B red. The stored defaults are the other way round, so
    // these colours tell which of the two sources was used.
    EXPECT_EQ(member<ColorSwatch>("Combo1", 0)->backgroundColor(), Blue);
    EXPECT_EQ(member<ColorSwatch>("Combo1", 1)->backgroundColor(), Red);
    EXPECT_TRUE(member<QPushButton>("Command1", 0)->isEnabled());
    EXPECT_TRUE(member<QPushButton>("Command1", 1)->isEnabled());

    EXPECT_EQ(modelValues(), before);
    EXPECT_FALSE(dialog()->isVisible());
}

TEST_F(DialogTest, windowIsAFixedOwnerlessWindowWithOnlyACloseBox)
{
    Dialog *d = dialog();
    EXPECT_EQ(d->windowTitle(), "Options");
    EXPECT_TRUE(d->isWindow());
    EXPECT_EQ(d->parentWidget(), nullptr);
    const Qt::WindowFlags flags = d->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(d->geometry(), QRect(184, 250, 509, 338));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(d->minimumSize(), QSize(509, 338));
    EXPECT_EQ(d->maximumSize(), QSize(509, 338));
}

TEST_F(DialogTest, focusStartsOnOkAndFollowsTheDesignedOrder)
{
    Dialog *d = dialog();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_EQ(d->focusWidget(), control<QPushButton>("OKButton"));

    const QStringList expected = { "OKButton", "CancelButton", "Option1(0)", "Option1(1)", "Combo1(0)",
                                   "Combo1(1)", "HScroll1", "HScroll2", "HScroll3", "HScroll4", "Combo2",
                                   "HScroll5", "Command1(0)", "Command1(1)", "Command2", "HScroll6",
                                   "HScroll7", "HScroll8" };
    QStringList order;
    QWidget *w = control<QPushButton>("OKButton");
    // Starts at OK, follows Qt's focus chain and stops when it comes round to OK again. The limit
    // of 40 entries ends the walk if the chain never leads back there.
    do {
        // The chain also holds labels, frames and other widgets that Tab passes over; they have no
        // tab focus and are left out of the list.
        if (w->focusPolicy() & Qt::TabFocus) {
            const QVariant index = w->property("Index");
            order << (index.isValid() ? QStringLiteral("%1(%2)").arg(w->objectName()).arg(index.toInt())
                                      : w->objectName());
        }
        w = w->nextInFocusChain();
    } while (w != control<QPushButton>("OKButton") && order.size() < 40);
    EXPECT_EQ(order, expected);
}

TEST_F(DialogTest, framesDrawOnlyTheirCaptionsInBlue)
{
    Dialog *d = dialog();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    const QImage image = d->grab().toImage();
    // Counts clearly blue pixels: strong blue with little red or green, so that the pale edges of
    // smoothed text and grey surfaces are not taken for a caption. QRect's bottom() and right()
    // are inclusive, hence the <= in both loops.
    const auto blueIn = [&](const QRect &area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.blue() > 160 && c.red() < 90 && c.green() < 90;
            }
        }
        return count;
    };
    // Brings a widget nested at any depth into the dialog's coordinates, which are also the pixel
    // coordinates of the grabbed image as long as one unit is one pixel.
    const auto areaOf = [&](QWidget *w) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); };
    QWidget *frame1 = control<QWidget>("Frame1");
    QWidget *frame2 = control<QWidget>("Frame2");
    // Just the strip at the top left, where the caption stands, is searched; the blue swatch
    // inside the frames would otherwise be enough to pass.
    EXPECT_GT(blueIn(QRect(areaOf(frame1).topLeft(), QSize(60, 16))), 0);
    EXPECT_GT(blueIn(QRect(areaOf(frame2).topLeft(), QSize(80, 16))), 0);
    // Controls inside the frames must not take over the caption's colour, so no blue may be found
    // in a label or an option button.
    EXPECT_EQ(blueIn(areaOf(control<QLabel>("Label1"))), 0);
    EXPECT_EQ(blueIn(areaOf(member<QWidget>("Option1", 0))), 0);
}

TEST_F(DialogTest, swatchHasItsArrowButtonFlushAtTheRightOfItsInnerArea)
{
    for (int i = 0; i < 2; ++i) {
        ColorSwatch *swatch = member<ColorSwatch>("Combo1", i);
        const QRect inner = swatch->contentsRect();
        EXPECT_EQ(inner.size(), QSize(113, 17));
        QPushButton *button = member<QPushButton>("Command1", i);
        EXPECT_EQ(button->parentWidget(), swatch);
        // The swatch is 117 by 21 with a border of 2, so its inner area starts at x 2 and its last
        // column is 114. 114 - 16 = 98, and a button 17 wide from there covers 98 to 114, the very
        // right end.
        EXPECT_EQ(button->geometry(), QRect(inner.right() - 16, inner.top(), 17, 17));
        // QRgb has red on top and blue in the low byte, so the blue swatch reads 0x0000ff here
        // although Blue is 0xff0000 as a ColorValue. The mask drops the alpha byte.
        EXPECT_EQ(swatch->palette().color(QPalette::Window).rgb() & 0xffffff, i == 0 ? 0x0000ffu : 0xff0000u);
    }
}

// --- Value labels --------------------------------------------------------

struct HandlerRow
{
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores.
    const char *name;
    int slider;
    int from; // a value other than the one tested, so that moving to it is a change
    int value;
    const char *label;
    const char *labelText;
    // A function and not an expected value, since the rows are built before a test has run while
    // the model has to be read after the slider moved.
    std::function<void()> checkModel;
};

// Keeps the test listing and failure messages to the row's name; GoogleTest would otherwise print
// the bytes of the struct.
void PrintTo(const HandlerRow &row, std::ostream *os)
{
    *os << row.name;
}

// DialogTest brings the clean store and dialog, WithParamInterface the row through GetParam(). The
// other parameterised fixtures below are put together in the same way.
class SliderHandler : public DialogTest, public ::testing::WithParamInterface<HandlerRow>
{
};

TEST_P(SliderHandler, writesItsLabelAndSetsItsProperty)
{
    const HandlerRow &row = GetParam();
    startUp();
    OptionSlider *s = slider(row.slider);
    s->setCheckedValue(row.from);
    s->setCheckedValue(row.value);
    EXPECT_EQ(s->value(), row.value);
    EXPECT_EQ(labelText(row.label), row.labelText);
    row.checkModel();
}

INSTANTIATE_TEST_SUITE_P(
        DialogValueLabels, SliderHandler,
        ::testing::Values(
                HandlerRow { "sleepMaximum", 1, 0, 100, "Label1", "Sleep: (100)", [] { EXPECT_EQ(rud()->Sov(), 100); } },
                HandlerRow { "speedMinimum", 2, 10, 1, "Label2", "Speed: (0.1)", [] { EXPECT_EQ(rud()->Fart(), 0.1); } },
                HandlerRow { "speedMaximum", 2, 10, 40, "Label2", "Speed: (4)", [] { EXPECT_EQ(rud()->Fart(), 4.0); } },
                HandlerRow { "speedFraction", 2, 10, 15, "Label2", "Speed: (1.5)", [] { EXPECT_EQ(rud()->Fart(), 1.5); } },
                HandlerRow { "atomWidth", 3, 3, 10, "Label3", "Atom width: (10)", [] { EXPECT_EQ(rud()->Atom(), 10); } },
                HandlerRow { "angleIsTheTilt", 4, 45, 10, "Label4", "Angle: (10)",
                             [] {
                                 // The slider sets the tilt, and the model's Angle is a third of
                                 // it: 10 gives 3.33, just as the start-up tilt of 45 goes with an
                                 // angle of 15.
                                 EXPECT_DOUBLE_EQ(rud()->Tilt(), 10);
                                 EXPECT_DOUBLE_EQ(rud()->Angle(), 10.0 / 3);
                             } },
                HandlerRow { "lineSpaceMinimum", 5, 70, 10, "Label6", "Line space: (1)",
                             [] { EXPECT_EQ(rud()->LineSpace(), 1.0); } },
                HandlerRow { "lineSpaceFraction", 5, 70, 13, "Label6", "Line space: (1.3)",
                             [] { EXPECT_EQ(rud()->LineSpace(), 1.3); } },
                HandlerRow { "phaseStepReseeds", 6, 10, 360, "Label7", "For each line: (360)",
                             [] {
                                 // Every multiple of 360 is 0 modulo 360, so a step of 360 puts
                                 // all rungs at phase 0. That is the same pattern as a step of 0,
                                 // which is what phasesSeeded(0) checks.
                                 EXPECT_EQ(rud()->Degrees(), 360);
                                 EXPECT_TRUE(phasesSeeded(0));
                             } },
                HandlerRow { "widthRebuildsTables", 7, 50, 0, "Label8", "RUD Width: (0)",
                             [] {
                                 // The second check makes sure that the new width reached the
                                 // offsets as well and not just the stored number.
                                 EXPECT_EQ(rud()->DNAWidth(), 0);
                                 EXPECT_EQ(rud()->XOffset(90), 0);
                             } },
                HandlerRow { "mostLines", 8, 50, 300, "Label9", "Number of lines: (300)",
                             [] { EXPECT_EQ(rud()->Lines().size(), 301u); } },
                HandlerRow { "fewestLines", 8, 50, 10, "Label9", "Number of lines: (10)",
                             [] { EXPECT_EQ(rud()->Lines().size(), 11u); } }),
        rowName);

TEST_F(DialogTest, realsUseTheUsersDecimalSeparator)
{
    // Set before start-up, so that the labels are written with the comma from the first load on. A
    // whole number shows no separator: position 10 reads "1", position 15 reads "1,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    startUp();
    slider(2)->setCheckedValue(15);
    EXPECT_EQ(labelText("Label2"), "Speed: (1,5)");
    slider(5)->setCheckedValue(10);
    EXPECT_EQ(labelText("Label6"), "Line space: (1)");
}

// --- Event rules of the sliders ------------------------------------------

TEST_F(DialogTest, draggedThumbChangesNothingUntilReleased)
{
    startUp();
    dialog()->show();
    OptionSlider *s = slider(1);
    ASSERT_EQ(s->value(), 0);
    // Taken before the press, while the thumb is still at rest at the left end; the press has to
    // land on the thumb itself, or it would be a click in the trough.
    const QPoint grip = scrollBarPart(s, QStyle::SC_ScrollBarSlider).center();
    const QPoint away = grip + QPoint(80, 0);

    QTest::mousePress(s, Qt::LeftButton, {}, grip);
    QTest::mouseMove(s, grip + QPoint(40, 0));
    QTest::mouseMove(s, away);
    // The thumb follows the mouse while the value waits. Label and model hang on the value, so
    // they too must still show 0 in the middle of the drag.
    EXPECT_GT(s->sliderPosition(), 0) << "the thumb did not follow the drag";
    EXPECT_EQ(s->value(), 0);
    EXPECT_EQ(labelText("Label1"), "Sleep: (0)");
    EXPECT_EQ(rud()->Sov(), 0);

    QTest::mouseRelease(s, Qt::LeftButton, {}, away);
    const int dropped = s->value();
    // How far 80 pixels carry the value depends on the style's measures, so the test asks only
    // that it moved and that label and model agree on the number.
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(labelText("Label1"), QStringLiteral("Sleep: (%1)").arg(dropped));
    EXPECT_EQ(rud()->Sov(), dropped);
}

struct StepRow
{
    const char *name;
    std::function<void(OptionSlider *)> act;
    // In slider positions, which for the speed are tenths. A click in the trough and a page key
    // move by one just as an arrow does.
    int delta;
};

void PrintTo(const StepRow &row, std::ostream *os)
{
    *os << row.name;
}

class SliderStep : public DialogTest, public ::testing::WithParamInterface<StepRow>
{
};

void clickPart(OptionSlider *s, QStyle::SubControl part)
{
    // The place is worked out from the bar as it stands now, because the trough's two parts grow
    // and shrink as the thumb moves.
    QTest::mouseClick(s, Qt::LeftButton, {}, scrollBarPart(s, part).center());
}

TEST_P(SliderStep, movesByOneAndRunsTheHandler)
{
    startUp();
    dialog()->show();
    OptionSlider *s = slider(2);
    // Position 20 lies well inside the range of 1 to 40, so a step in either direction is
    // possible. The rows then expect 21, shown as 2.1, or 19, shown as 1.9.
    s->setCheckedValue(20);
    GetParam().act(s);
    const int expected = 20 + GetParam().delta;
    EXPECT_EQ(s->value(), expected);
    EXPECT_EQ(labelText("Label2"), QStringLiteral("Speed: (%1)").arg(QLocale().toString(expected / 10.0)));
    EXPECT_EQ(rud()->Fart(), expected / 10.0);
}

INSTANTIATE_TEST_SUITE_P(
        DialogEventRules, SliderStep,
        ::testing::Values(StepRow { "rightArrow", [](OptionSlider *s) { clickPart(s, QStyle::SC_ScrollBarAddLine); }, 1 },
                          StepRow { "leftArrow", [](OptionSlider *s) { clickPart(s, QStyle::SC_ScrollBarSubLine); }, -1 },
                          StepRow { "troughRight", [](OptionSlider *s) { clickPart(s, QStyle::SC_ScrollBarAddPage); }, 1 },
                          StepRow { "troughLeft", [](OptionSlider *s) { clickPart(s, QStyle::SC_ScrollBarSubPage); }, -1 },
                          StepRow { "rightKey", [](OptionSlider *s) { QTest::keyClick(s, Qt::Key_Right); }, 1 },
                          StepRow { "leftKey", [](OptionSlider *s) { QTest::keyClick(s, Qt::Key_Left); }, -1 },
                          StepRow { "pageDownKey", [](OptionSlider *s) { QTest::keyClick(s, Qt::Key_PageDown); }, 1 },
                          StepRow { "pageUpKey", [](OptionSlider *s) { QTest::keyClick(s, Qt::Key_PageUp); }, -1 }),
        rowName);

TEST_F(DialogTest, settingTheCurrentValueRunsNothing)
{
    startUp();
    // Model values the handlers would overwrite if they ran.
    rud()->setSov(77);
    for (HelixLine &line : rud()->Lines())
        line.Phase = 123;

    slider(1)->setCheckedValue(slider(1)->value());
    // 50 is where start-up left this slider. If its handler ran all the same, it would seed the
    // rungs again and the mark of 123 would be gone.
    slider(8)->setCheckedValue(50);

    EXPECT_EQ(rud()->Sov(), 77);
    EXPECT_EQ(rud()->Lines().front().Phase, 123);
    EXPECT_EQ(labelText("Label1"), "Sleep: (0)");
}

struct RefusalRow
{
    const char *name;
    int slider;
    // Just outside the range on one side: 101 for a slider that ends at 100, 9 for one that starts
    // at 10.
    int value;
    const char *label;
};

void PrintTo(const RefusalRow &row, std::ostream *os)
{
    *os << row.name;
}

class SliderRefusal : public DialogTest, public ::testing::WithParamInterface<RefusalRow>
{
};

TEST_P(SliderRefusal, leavesSliderLabelAndModelAsTheyWere)
{
    const RefusalRow &row = GetParam();
    startUp();
    OptionSlider *s = slider(row.slider);
    // All three states are noted before the attempt, so that afterwards a refusal which had
    // already moved the slider, the label or the model would show.
    const int value = s->value();
    const QString text = labelText(row.label);
    const ModelValues model = modelValues();
    // Written out as try and catch instead of EXPECT_THROW because the kind of the error is
    // checked too. Reaching the line after the call means the value was taken.
    try {
        s->setCheckedValue(row.value);
        ADD_FAILURE() << "accepted " << row.value;
    } catch (const RuntimeError &error) {
        EXPECT_EQ(error.kind(), RuntimeError::InvalidArgument);
    }
    EXPECT_EQ(s->value(), value);
    EXPECT_EQ(labelText(row.label), text);
    EXPECT_EQ(modelValues(), model);
}

INSTANTIATE_TEST_SUITE_P(DialogEventRules, SliderRefusal,
                         ::testing::Values(RefusalRow { "sleepAboveMaximum", 1, 101, "Label1" },
                                           RefusalRow { "sleepBelowMinimum", 1, -1, "Label1" },
                                           RefusalRow { "speedZero", 2, 0, "Label2" },
                                           RefusalRow { "lineSpaceBelowOne", 5, 9, "Label6" },
                                           RefusalRow { "linesAboveMaximum", 8, 301, "Label9" }),
                         rowName);

// --- Event rules of the list and the option buttons ------------------------

TEST_F(DialogTest, listRefusesIndicesOutsideItsEntries)
{
    startUp();
    SchemeList *list = control<SchemeList>("Combo2");
    ASSERT_EQ(list->ListIndex(), 0);
    // The list has 18 entries, so -1 to 17 are its indices, with -1 for no selection. -2 and 18
    // are the nearest values beyond each end.
    for (int index : { -2, 18 }) {
        EXPECT_THROW(list->setListIndex(index), RuntimeError) << index;
        EXPECT_EQ(list->ListIndex(), 0);
        EXPECT_EQ(rud()->ListIndex(), 0);
    }
    // The current entry again runs nothing; -1 is a selection like any other.
    rud()->setListIndex(7);
    // The list still stands at 0 while the model was given 7 behind its back. Had the handler run,
    // it would have copied 0 into the model.
    list->setListIndex(0);
    EXPECT_EQ(rud()->ListIndex(), 7);
    list->setListIndex(-1);
    EXPECT_EQ(list->currentText(), "");
    EXPECT_EQ(rud()->ListIndex(), -1);
}

TEST_F(DialogTest, userPickInTheListSetsTheScheme)
{
    startUp();
    SchemeList *list = control<SchemeList>("Combo2");
    // Start-up left the list on entry 0, so one press of Down picks entry 1 the way a user does,
    // through the widget and not through setListIndex().
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), "Red - Green");
    EXPECT_EQ(rud()->ListIndex(), 1);
    // Rung 0 of "Red - Green" is red, the last one green.
    EXPECT_EQ(rud()->Lines().back().Color, Green);
}

TEST_F(DialogTest, optionButtonsRunTheirHandlerOnlyWhenSelected)
{
    startUp();
    OptionButton *fixed = member<OptionButton>("Option1", 0);
    OptionButton *random = member<OptionButton>("Option1", 1);

    QTest::mouseClick(random, Qt::LeftButton);
    EXPECT_TRUE(random->isChecked());
    EXPECT_FALSE(fixed->isChecked());
    EXPECT_EQ(rud()->C(), "1");
    EXPECT_FALSE(member<QPushButton>("Command1", 0)->isEnabled());
    EXPECT_FALSE(member<QPushButton>("Command1", 1)->isEnabled());
    EXPECT_TRUE(dialog()->randomColorsSelected());

    // Clicking the selected button, or clearing one from code, runs nothing.
    rud()->setC("untouched");
    QTest::mouseClick(random, Qt::LeftButton);
    EXPECT_TRUE(random->isChecked());
    // This leaves both buttons unselected, since clearing one does not select the other. The space
    // bar further down is then a real selection of the first button and runs its handler.
    random->setChecked(false);
    EXPECT_FALSE(fixed->isChecked());
    EXPECT_EQ(rud()->C(), "untouched");

    // Selecting "To colors" gives the atoms the swatches' colours.
    rud()->SetColor(0, 0);
    // The second argument picks the atom. Both are made black first, so that the blue and red
    // found later can only have come from the swatches.
    rud()->SetColor(0, 1);
    QTest::keyClick(fixed, Qt::Key_Space);
    EXPECT_EQ(rud()->C(), "0");
    EXPECT_EQ(rud()->ColorA(), Blue);
    EXPECT_EQ(rud()->ColorB(), Red);
    EXPECT_TRUE(member<QPushButton>("Command1", 0)->isEnabled());
}

TEST_F(DialogTest, enterAndEscapeBelongToNoButton)
{
    startUp();
    rightClick();
    ASSERT_TRUE(dialog()->isVisible());
    for (const char *name : { "OKButton", "CancelButton" }) {
        // The keys go to the button itself, as if it had the focus, which is where a default or
        // cancel button would react to them.
        QTest::keyClick(control<QPushButton>(name), Qt::Key_Return);
        QTest::keyClick(control<QPushButton>(name), Qt::Key_Enter);
        QTest::keyClick(control<QPushButton>(name), Qt::Key_Escape);
    }
    EXPECT_TRUE(dialog()->isVisible());
    // OK and Cancel are what write the options, so an empty store shows that neither of them ran.
    EXPECT_EQ(stored("Sleep"), "<absent>");

    // The space bar presses the focused button.
    QTest::keyClick(control<QPushButton>("OKButton"), Qt::Key_Space);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_EQ(stored("Sleep"), "0");
}

// --- Start-up and LoadThing ------------------------------------------------

TEST_F(DialogTest, firstRunLoadsTheDefaultsIntoDialogAndModel)
{
    startUp();
    // With nothing stored, the atoms get the swatches' design colours.
    EXPECT_EQ(rud()->ColorA(), Blue);
    EXPECT_EQ(rud()->ColorB(), Red);
    EXPECT_EQ(rud()->C(), "0");
    EXPECT_DOUBLE_EQ(rud()->Angle(), 15);
    EXPECT_DOUBLE_EQ(rud()->Tilt(), 45);
    EXPECT_EQ(rud()->LineSpace(), 7);
    EXPECT_EQ(rud()->ListIndex(), 0);
    EXPECT_EQ(rud()->Sov(), 0);
    EXPECT_EQ(rud()->Fart(), 1);
    EXPECT_EQ(rud()->Atom(), 3);
    EXPECT_EQ(rud()->Degrees(), 10);
    EXPECT_EQ(rud()->DNAWidth(), 50);
    EXPECT_EQ(rud()->NumberOfLines(), 50);
    // There is one rung more than NumberOfLines says: 50 lines give 51 rungs, and the slider's
    // ends of 10 and 300 give 11 and 301.
    EXPECT_EQ(rud()->Lines().size(), 51u);
    EXPECT_TRUE(phasesSeeded(10));
    EXPECT_NEAR(rud()->TiltFactor(), 35.355, 0.001);

    EXPECT_EQ(slider(4)->value(), 45);
    EXPECT_EQ(labelText("Label4"), "Angle: (45)");
    EXPECT_EQ(slider(5)->value(), 70);
    EXPECT_EQ(labelText("Label6"), "Line space: (7)");
    EXPECT_EQ(control<SchemeList>("Combo2")->currentText(), "Red - Blue");
    EXPECT_TRUE(member<OptionButton>("Option1", 0)->isChecked());
    EXPECT_FALSE(dialog()->isVisible());
}

struct StoredColoursRow
{
    const char *name;
    const char *storedA; // nullptr: not in the store
    const char *storedB;
    // One expectation serves three places: the swatch, the model, and the text that the next OK
    // writes for it.
    ColorValue atomA; // after start-up, on the swatch and in the model
    ColorValue atomB;
};

void PrintTo(const StoredColoursRow &row, std::ostream *os)
{
    *os << row.name;
}

class StoredColours : public DialogTest, public ::testing::WithParamInterface<StoredColoursRow>
{
};

// In "To colors" mode start-up gives the atoms the stored colours, and the
// next OK writes them back; without stored colours the atoms take the
// swatches' design colours.
TEST_P(StoredColours, areKeptByStartUpAndWrittenByOk)
{
    const StoredColoursRow &row = GetParam();
    // A null entry leaves the key out of the store, which is a different case from storing an
    // empty text or a 0.
    if (row.storedA)
        TestStore::write("Options", "ColorA", QString::fromLatin1(row.storedA));
    if (row.storedB)
        TestStore::write("Options", "ColorB", QString::fromLatin1(row.storedB));
    startUp();
    EXPECT_EQ(rud()->ColorA(), row.atomA);
    EXPECT_EQ(rud()->ColorB(), row.atomB);
    EXPECT_EQ(member<ColorSwatch>("Combo1", 0)->backgroundColor(), row.atomA);
    EXPECT_EQ(member<ColorSwatch>("Combo1", 1)->backgroundColor(), row.atomB);
    EXPECT_TRUE(member<OptionButton>("Option1", 0)->isChecked());

    rightClick();
    QTest::mouseClick(control<QPushButton>("OKButton"), Qt::LeftButton);
    // Colours are stored as decimal text. Green is 0x00ff00, so it has to come back as "65280",
    // the same text the row put in.
    EXPECT_EQ(stored("ColorA"), std::to_string(row.atomA));
    EXPECT_EQ(stored("ColorB"), std::to_string(row.atomB));
}

INSTANTIATE_TEST_SUITE_P(
        DialogStartUp, StoredColours,
        ::testing::Values(StoredColoursRow { "both", "65280", "65535", Green, 0x0000ffff },
                          // The stored defaults, red and blue, not the swatches' blue and red.
                          StoredColoursRow { "theDefaults", "255", "16711680", Red, Blue },
                          StoredColoursRow { "onlyA", "65280", nullptr, Green, Red },
                          StoredColoursRow { "onlyB", nullptr, "65280", Blue, Green },
                          StoredColoursRow { "none", nullptr, nullptr, Blue, Red }),
        rowName);

// Start-up up to the dialog's step, then marks in the model that only a
// setter could remove: LoadThing on a first run may recolour the rungs
// (the list moves to 0) but must neither re-seed nor reallocate them.
TEST_F(DialogTest, firstRunLoadThingCallsOnlyTheSettersOfTheMovedControls)
{
    // Repeats start-up by hand as far as the dialog's step, so that marks can be set in the model
    // just before LoadThing() and read just after it.
    rud()->storeFields(StoredSettings::defaultOptions());
    rud()->allocateLines();
    rud()->SetColors(HelixModel::True);
    std::vector<HelixLine> &lines = rud()->Lines();
    // An unchanged address shows that the vector was not reallocated. Refilling it in place would
    // keep the address, which is why each rung's phase is marked as well.
    const HelixLine *storage = lines.data();
    for (HelixLine &line : lines) {
        line.Phase = 123;
        // 1 is not a colour of the "Red - Blue" scheme, so Red on the first rung and Blue on the
        // last prove that the list's handler recoloured them.
        line.Color = 1;
    }

    dialog()->LoadThing();

    ASSERT_EQ(rud()->Lines().data(), storage) << "the rungs were reallocated";
    for (const HelixLine &line : rud()->Lines())
        ASSERT_EQ(line.Phase, 123) << "the phases were re-seeded";
    EXPECT_EQ(rud()->Lines().front().Color, Red) << "the list's handler did not recolour";
    EXPECT_EQ(rud()->Lines().back().Color, Blue);
    // The values stand in the field order of ModelValues. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(modelValues(), (ModelValues { 0, 1, "0", 3, 45, 0, 7, 10, 50, 50, Blue, Red }));
}

struct StoredRow
{
    const char *name;
    const char *key;
    const char *text;
    // Run twice, after start-up and again after the right click, so it may look at state but must
    // not change it.
    std::function<void()> checkLoaded;
    const char *written; // by the next Cancel
};

void PrintTo(const StoredRow &row, std::ostream *os)
{
    *os << row.name;
}

class StoredValue : public DialogTest, public ::testing::WithParamInterface<StoredRow>
{
};

TEST_P(StoredValue, isLoadedAsTheControlsAllowAndWrittenBack)
{
    const StoredRow &row = GetParam();
    TestStore::write("Options", row.key, QString::fromLatin1(row.text));
    startUp();
    row.checkLoaded();
    // A refused value costs only its own step: the tilt slider and the
    // colour mode, loaded after it, are still set.
    EXPECT_EQ(slider(4)->value(), 45);
    EXPECT_TRUE(member<OptionButton>("Option1", 0)->isChecked() || dialog()->randomColorsSelected());
    rightClick();
    // Opening the dialog must not shift what start-up loaded, nor replace a value that a control
    // had refused.
    row.checkLoaded();
    QTest::mouseClick(control<QPushButton>("CancelButton"), Qt::LeftButton);
    EXPECT_EQ(stored(row.key), row.written);
}

INSTANTIATE_TEST_SUITE_P(
        DialogLoadThing, StoredValue,
        ::testing::Values(
                StoredRow { "sleepRefusedBySlider", "Sleep", "150",
                            [] {
                                // The slider ends at 100 and refuses 150, so it stays at 0 with
                                // its label. The model keeps the stored number, and Cancel writes
                                // 150 back instead of cutting it down to what the slider can show.
                                EXPECT_EQ(slider(1)->value(), 0);
                                EXPECT_EQ(labelText("Label1"), "Sleep: (0)");
                                EXPECT_EQ(rud()->Sov(), 150);
                            },
                            "150" },
                StoredRow { "speedBetweenPositions", "Speed", "0.25",
                            [] {
                                // 0.25 lies between positions 2 and 3. The slider takes 2 and its
                                // handler passes that on, so the model and the stored text both
                                // become 0.2. Unlike a refused value, this one is changed by
                                // loading it.
                                EXPECT_EQ(slider(2)->value(), 2);
                                EXPECT_EQ(labelText("Label2"), "Speed: (0.2)");
                                EXPECT_EQ(rud()->Fart(), 0.2);
                            },
                            "0.2" },
                StoredRow { "lineSpaceRefusedBySlider", "LineSpace", "0.5",
                            [] {
                                // 0.5 would be position 5, below the slider's minimum of 10. The
                                // slider keeps its design position, shown as 1, while the model
                                // stays at 0.5.
                                EXPECT_EQ(slider(5)->value(), 10);
                                EXPECT_EQ(labelText("Label6"), "Line space: (1)");
                                EXPECT_EQ(rud()->LineSpace(), 0.5);
                            },
                            "0.5" },
                StoredRow { "schemeRefusedByList", "ListIndex", "20",
                            [] {
                                // Entry 20 does not exist in a list of 18, so the list stays
                                // without a selection and the model keeps the number for the next
                                // write.
                                EXPECT_EQ(rud()->ListIndex(), 20);
                                EXPECT_EQ(control<SchemeList>("Combo2")->ListIndex(), -1);
                            },
                            "20" },
                StoredRow { "emptyColourModeIsFixed", "Option", "",
                            [] {
                                EXPECT_TRUE(member<OptionButton>("Option1", 0)->isChecked());
                                EXPECT_EQ(rud()->C(), "0");
                                EXPECT_EQ(rud()->ColorA(), Blue);
                            },
                            "0" },
                StoredRow { "otherNumberIsRandom", "Option", "2",
                            [] {
                                // A number other than 0 means random colours. The 2 is not kept as
                                // such: the option button's handler puts "1" in the model, and
                                // that is what gets written.
                                EXPECT_TRUE(dialog()->randomColorsSelected());
                                EXPECT_FALSE(member<QPushButton>("Command1", 0)->isEnabled());
                                EXPECT_EQ(rud()->C(), "1");
                            },
                            "1" }),
        rowName);

// --- OK and Cancel ---------------------------------------------------------

class OpenDialogTest : public DialogTest
{
protected:
    void SetUp() override
    {
        // The base must run first. It empties the store and deletes the dialog, and what startUp()
        // loads depends on both.
        DialogTest::SetUp();
        startUp();
        rightClick();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on with
        // a dialog that never opened.
        ASSERT_TRUE(dialog()->isVisible());
    }

    static void cancel() { QTest::mouseClick(control<QPushButton>("CancelButton"), Qt::LeftButton); }

    static void expectAllKeysWritten()
    {
        // Reports each missing key by name instead of stopping at the first one.
        for (const char *key : optionKeys)
            EXPECT_NE(stored(key), "<absent>") << key;
    }
};

struct CancelRow
{
    const char *name;
    // Makes one change through the open dialog. Cancel follows at once, so what is left of the
    // change afterwards is Cancel's doing.
    std::function<void()> edit;
    std::function<void()> checkAfterCancel;
    const char *key;
    const char *written;
};

void PrintTo(const CancelRow &row, std::ostream *os)
{
    *os << row.name;
}

class CancelUndo : public OpenDialogTest, public ::testing::WithParamInterface<CancelRow>
{
};

TEST_P(CancelUndo, restoresTheSnapshotAndWritesIt)
{
    const CancelRow &row = GetParam();
    row.edit();
    cancel();
    EXPECT_FALSE(dialog()->isVisible());
    row.checkAfterCancel();
    // Cancel writes as well, after putting back the snapshot: an atom width moved from 3 to 4 is
    // stored as "3". The colour scheme and the colour mode are not put back, and for them the
    // edited value is stored.
    EXPECT_EQ(stored(row.key), row.written);
    expectAllKeysWritten();
}

INSTANTIATE_TEST_SUITE_P(
        DialogCancel, CancelUndo,
        ::testing::Values(
                CancelRow { "atomWidthUndone", [] { QTest::keyClick(slider(3), Qt::Key_Right); },
                            [] {
                                EXPECT_EQ(rud()->Atom(), 3);
                                // The controls keep the edit until the next LoadThing.
                                EXPECT_EQ(slider(3)->value(), 4);
                                EXPECT_EQ(labelText("Label3"), "Atom width: (4)");
                            },
                            "Atom", "3" },
                CancelRow { "schemeKept", [] { QTest::keyClick(control<SchemeList>("Combo2"), Qt::Key_Down); },
                            [] { EXPECT_EQ(rud()->ListIndex(), 1); }, "ListIndex", "1" },
                CancelRow { "colourModeKept", [] { QTest::mouseClick(member<OptionButton>("Option1", 1), Qt::LeftButton); },
                            [] {
                                EXPECT_EQ(rud()->C(), "1");
                                EXPECT_TRUE(dialog()->randomColorsSelected());
                            },
                            "Option", "1" },
                CancelRow { "pickedColourUndoneButKeptInItsSwatch", [] { dialog()->applyPickedColor(0, Green); },
                            [] {
                                // Cancel restores the model's colour but leaves the swatch green,
                                // so the two disagree until the dialog is opened again.
                                EXPECT_EQ(rud()->ColorA(), Blue);
                                EXPECT_EQ(member<ColorSwatch>("Combo1", 0)->backgroundColor(), Green);
                            },
                            "ColorA", "16711680" },
                CancelRow { "rungsReallocatedToTheEarlierCount", [] { QTest::keyClick(slider(8), Qt::Key_Right); },
                            [] {
                                // The key moved the count from 50 to 51, so Cancel has to build
                                // the rungs anew for 50 and seed their phases with the step of 10.
                                EXPECT_EQ(rud()->NumberOfLines(), 50);
                                EXPECT_EQ(rud()->Lines().size(), 51u);
                                EXPECT_TRUE(phasesSeeded(10));
                            },
                            "NumberOfLines", "50" }),
        rowName);

TEST_F(OpenDialogTest, pickedColourReturnsWithTheNextRightClickAfterCancel)
{
    dialog()->applyPickedColor(0, Green);
    EXPECT_EQ(rud()->ColorA(), Green);
    cancel();
    ASSERT_EQ(rud()->ColorA(), Blue);
    // Opening the dialog in fixed-colour mode copies the swatches to the atoms. The swatch still
    // holds the green that Cancel had taken out of the model, so the green comes back.
    rightClick();
    EXPECT_EQ(rud()->ColorA(), Green);
    EXPECT_EQ(rud()->ColorB(), Red);
}

TEST_F(OpenDialogTest, okKeepsTheEditsAndWritesThem)
{
    QTest::keyClick(slider(3), Qt::Key_Right);
    QTest::keyClick(slider(2), Qt::Key_Right);
    QTest::mouseClick(control<QPushButton>("OKButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_EQ(rud()->Atom(), 4);
    EXPECT_EQ(stored("Atom"), "4");
    EXPECT_EQ(stored("Speed"), "1.1");
    // The store holds the model's angle, not the slider's tilt: the slider stands at 45 and a
    // third of that is written.
    EXPECT_EQ(stored("Angle"), "15");
    EXPECT_EQ(stored("ColorA"), "16711680");
    EXPECT_EQ(stored("Option"), "0");
    expectAllKeysWritten();
}

// --- The colour buttons ----------------------------------------------------

class DialogColorPicker : public OpenDialogTest
{
protected:
    // Answers the picker once it is open, noting how it was opened.
    void answerPicker(bool accept)
    {
        // The click that opens the picker does not return until the picker is closed, so the
        // answer has to be queued before the click. The zero timer then fires inside the picker's
        // own event loop.
        QTimer::singleShot(0, [this, accept] {
            QColorDialog *picker = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (!picker) {
                ADD_FAILURE() << "no colour picker open";
                return;
            }
            // Only noted here and compared in the test body, because the picker is gone by the
            // time the click returns.
            owner = picker->parentWidget();
            modality = picker->windowModality();
            initial = picker->currentColor();
            // Qt keeps the custom colours for the whole process and not per dialog, so they can be
            // read without asking the picker itself.
            for (int i = 0; i < QColorDialog::customCount(); ++i)
                allCustomBlack = allCustomBlack && QColorDialog::customColor(i) == QColor(Qt::black);
            // Although a modal picker is up, the Options dialog should stay usable: it must still
            // be enabled and must not be a child of the picker.
            dialogUsable = dialog()->isEnabled() && !QApplication::activeModalWidget()->isAncestorOf(dialog());
            // Set whether the picker is then accepted or refused, so that a refusal has a changed
            // colour to throw away.
            picker->setCurrentColor(QColor(0, 255, 0));
            if (accept)
                picker->accept();
            else
                picker->reject();
        });
    }

    // These start values fail the checks by themselves: had the queued answer found no picker,
    // there would be no owner, no modality and no usable dialog.
    QWidget *owner = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QColor initial;
    // Starts as true because the loop joins the colours with "and"; one colour that is not black
    // turns it false for good.
    bool allCustomBlack = true;
    bool dialogUsable = false;
};

TEST_F(DialogColorPicker, acceptedColourGoesToSwatchAndAtomAndShowsTheDialog)
{
    // A white entry among the custom colours, which opening the picker has to turn black again.
    // Without it the check could pass on colours that were black already.
    QColorDialog::setCustomColor(3, Qt::white);
    // The dialog is hidden first, so that its being visible at the end shows that accepting a
    // colour brought it back.
    dialog()->hide();
    answerPicker(true);
    QTest::mouseClick(member<QPushButton>("Command1", 1), Qt::LeftButton);

    EXPECT_EQ(owner, rud());
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(initial, QColor(Qt::black));
    EXPECT_TRUE(allCustomBlack);
    EXPECT_TRUE(dialogUsable);
    EXPECT_EQ(member<ColorSwatch>("Combo1", 1)->backgroundColor(), Green);
    EXPECT_EQ(rud()->ColorB(), Green);
    EXPECT_EQ(rud()->ColorA(), Blue);
    EXPECT_TRUE(dialog()->isVisible());
}

TEST_F(DialogColorPicker, refusalChangesNothing)
{
    // Hidden here too, but a refused picker must leave it that way.
    dialog()->hide();
    answerPicker(false);
    QTest::mouseClick(member<QPushButton>("Command1", 0), Qt::LeftButton);

    EXPECT_EQ(owner, rud());
    EXPECT_EQ(member<ColorSwatch>("Combo1", 0)->backgroundColor(), Blue);
    EXPECT_EQ(rud()->ColorA(), Blue);
    EXPECT_FALSE(dialog()->isVisible());
}

// --- The close box -----------------------------------------------------------

TEST_F(DialogTest, closeBoxCancelsDestroysAndStopsRandomColouringUntilTheNextRightClick)
{
    // Stored before start-up, so that the dialog comes up in random mode without a click on the
    // option button.
    TestStore::write("Options", "Option", QStringLiteral("1"));
    startUp();
    // The loop draws, and colours, only a window someone can see.
    rud()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rud()));
    rightClick();
    ASSERT_TRUE(dialog()->randomColorsSelected());
    rud()->loopTurn();
    EXPECT_NE(rud()->ColorA(), Blue) << "random colouring did not run";
    // An edit for the close to undo: the atom width goes from 3 to 4 and has to be stored as "3".
    QTest::keyClick(slider(3), Qt::Key_Right);

    // A QPointer turns null when its object is destroyed, which is how the test can ask about the
    // dialog after it has gone.
    QPointer<Dialog> closed = dialog();
    ASSERT_TRUE(closed->close());
    // As Cancel: the snapshot restored and written, the colour mode kept.
    EXPECT_EQ(stored("Option"), "1");
    EXPECT_EQ(stored("Atom"), "3");
    EXPECT_EQ(rud()->ColorA(), Blue);
    EXPECT_EQ(rud()->ColorB(), Red);
    for (const char *key : optionKeys)
        EXPECT_NE(stored(key), "<absent>") << key;

    // Closing does not destroy the dialog on the spot; it goes when events are processed. Calling
    // dialog() earlier would still find the closed one.
    Platform::pumpEvents();
    EXPECT_TRUE(closed.isNull()) << "the dialog was not destroyed";

    // The next frame's reference makes a new dialog in its design state.
    rud()->loopTurn();
    EXPECT_FALSE(dialog()->randomColorsSelected());
    EXPECT_EQ(rud()->ColorA(), Blue);
    EXPECT_EQ(rud()->ColorB(), Red);
    // The model still says random. What stops the colouring is the new dialog, whose design state
    // has fixed colours selected, so a turn of the loop leaves blue and red alone.
    EXPECT_EQ(rud()->C(), "1");
    EXPECT_EQ(labelText("Label3"), "Atom width: (3)");

    // The right click loads the model's mode into the new dialog, and from then on each turn of
    // the loop colours at random again.
    rightClick();
    EXPECT_TRUE(dialog()->randomColorsSelected());
    rud()->loopTurn();
    EXPECT_NE(rud()->ColorA(), Blue);
    EXPECT_NE(rud()->ColorB(), Red);
}

TEST_F(DialogTest, closedDialogComesBackWithTheDesignSwatches)
{
    startUp();
    rightClick();
    dialog()->applyPickedColor(0, Green);
    dialog()->close();
    // Lets the closed dialog be destroyed, so that the right click opens a new one. After a mere
    // Cancel the same dialog would return with its green swatch.
    Platform::pumpEvents();
    rightClick();
    EXPECT_EQ(member<ColorSwatch>("Combo1", 0)->backgroundColor(), Blue);
    EXPECT_EQ(rud()->ColorA(), Blue);
}

// --- Assistive technology ------------------------------------------------------

QAccessibleInterface *accessible(QWidget *w)
{
    // The interface belongs to Qt's accessibility cache, so callers use it without deleting it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        ADD_FAILURE() << "no accessible interface for " << w->objectName().toStdString();
    return iface;
}

struct AccessibleRow
{
    const char *name;
    // Finds the widget when the test runs; no dialog exists yet when the rows are built.
    std::function<QWidget *()> control;
    QAccessible::Role role;
    const char *accessibleName;
    const char *value;
};

void PrintTo(const AccessibleRow &row, std::ostream *os)
{
    *os << row.name;
}

class AccessibleControl : public DialogTest, public ::testing::WithParamInterface<AccessibleRow>
{
};

TEST_P(AccessibleControl, isAnnouncedByItsRoleNameAndValue)
{
    const AccessibleRow &row = GetParam();
    startUp();
    QAccessibleInterface *iface = accessible(row.control());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), row.role);
    // Both conditions are needed: the role limits the exception to the drop-down list, and the
    // comparison applies it only where Qt reports the selected text as the name.
    if (row.role == QAccessible::ComboBox && iface->text(QAccessible::Name) == row.value) {
        // Where Qt names a drop-down list by its text, its label names it.
        const auto labels = iface->relations(QAccessible::Label);
        ASSERT_FALSE(labels.isEmpty()) << "no label points at the list";
        // A relation is a pair whose first part is the interface at the other end, here the label.
        // The label's text ends in a colon that the row's name leaves out: "Line colors" against
        // "Line colors:".
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), QString::fromLatin1(row.accessibleName) + u':');
    } else {
        EXPECT_EQ(iface->text(QAccessible::Name), row.accessibleName);
    }
    EXPECT_EQ(iface->text(QAccessible::Value), row.value);
}

INSTANTIATE_TEST_SUITE_P(
        DialogAccessibility, AccessibleControl,
        ::testing::Values(
                AccessibleRow { "okButton", [] { return control<QWidget>("OKButton"); }, QAccessible::Button, "OK", "" },
                AccessibleRow { "cancelButton", [] { return control<QWidget>("CancelButton"); }, QAccessible::Button, "Cancel", "" },
                AccessibleRow { "aboutButton", [] { return control<QWidget>("Command2"); }, QAccessible::Button, "About", "" },
                AccessibleRow { "optionsFrame", [] { return control<QWidget>("Frame1"); }, QAccessible::Grouping, "RUD:", "" },
                AccessibleRow { "colorsFrame", [] { return control<QWidget>("Frame2"); }, QAccessible::Grouping, "Atom colors", "" },
                AccessibleRow { "toColors", [] { return member<QWidget>("Option1", 0); }, QAccessible::RadioButton, "To colors", "" },
                AccessibleRow { "randomColors", [] { return member<QWidget>("Option1", 1); }, QAccessible::RadioButton, "Random colors", "" },
                AccessibleRow { "swatchA", [] { return member<QWidget>("Combo1", 0); }, QAccessible::ButtonDropDown,
                                "Color of atom A", "red 0, green 0, blue 255" },
                AccessibleRow { "swatchB", [] { return member<QWidget>("Combo1", 1); }, QAccessible::ButtonDropDown,
                                "Color of atom B", "red 255, green 0, blue 0" },
                AccessibleRow { "arrowA", [] { return member<QWidget>("Command1", 0); }, QAccessible::Button, "Choose color of atom A", "" },
                AccessibleRow { "arrowB", [] { return member<QWidget>("Command1", 1); }, QAccessible::Button, "Choose color of atom B", "" },
                AccessibleRow { "sleep", [] { return slider(1); }, QAccessible::ScrollBar, "Sleep", "0" },
                AccessibleRow { "speed", [] { return slider(2); }, QAccessible::ScrollBar, "Speed", "1" },
                AccessibleRow { "atomWidth", [] { return slider(3); }, QAccessible::ScrollBar, "Atom width", "3" },
                AccessibleRow { "angle", [] { return slider(4); }, QAccessible::ScrollBar, "Angle", "45" },
                AccessibleRow { "schemeList", [] { return control<QWidget>("Combo2"); }, QAccessible::ComboBox, "Line colors", "Red - Blue" },
                AccessibleRow { "lineSpace", [] { return slider(5); }, QAccessible::ScrollBar, "Line space", "7" },
                AccessibleRow { "forEachLine", [] { return slider(6); }, QAccessible::ScrollBar, "For each line", "10" },
                AccessibleRow { "rudWidth", [] { return slider(7); }, QAccessible::ScrollBar, "RUD Width", "50" },
                AccessibleRow { "numberOfLines", [] { return slider(8); }, QAccessible::ScrollBar, "Number of lines", "50" }),
        rowName);

struct SliderValueRow
{
    const char *name;
    int slider;
    // The raw slider position. For the speed 15 stands for 1.5, and the fields below hold that
    // number with its range of 0.1 to 4 and its step of 0.1.
    int value;
    const char *label;
    const char *valueText;
    double shown; // the number the label shows
    double minimum;
    double maximum;
    double step;
    QLocale locale;
};

void PrintTo(const SliderValueRow &row, std::ostream *os)
{
    *os << row.name;
}

class AccessibleSliderValue : public DialogTest, public ::testing::WithParamInterface<SliderValueRow>
{
};

// A screen reader hears the number the label shows, never the raw position.
TEST_P(AccessibleSliderValue, isTheNumberItsLabelShows)
{
    const SliderValueRow &row = GetParam();
    QLocale::setDefault(row.locale);
    startUp();
    OptionSlider *s = slider(row.slider);
    // Goes to the far end first, so that the next call is a change and the label gets rewritten:
    // for position 10 of the range 10 to 300 it moves to 300 and back.
    s->setCheckedValue(row.value == s->minimum() ? s->maximum() : s->minimum());
    s->setCheckedValue(row.value);
    QAccessibleInterface *iface = accessible(s);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Value), row.valueText);
    const QString label = labelText(row.label);
    // Text and label must agree to the character, decimal separator included: with the German
    // locale both say 1,5.
    EXPECT_TRUE(label.endsWith(QLatin1Char('(') + QLatin1String(row.valueText) + QLatin1Char(')'))) << label.toStdString();
    QAccessibleValueInterface *value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    // The numeric side of the interface uses the label's units too, so a screen reader can work
    // out a percentage or a step that fits the text it reads.
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), row.shown);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), row.minimum);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), row.maximum);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), row.step);
}

INSTANTIATE_TEST_SUITE_P(
        DialogAccessibility, AccessibleSliderValue,
        ::testing::Values(SliderValueRow { "speedInTenths", 2, 15, "Label2", "1.5", 1.5, 0.1, 4, 0.1, QLocale::c() },
                          SliderValueRow { "speedWhole", 2, 10, "Label2", "1", 1, 0.1, 4, 0.1, QLocale::c() },
                          SliderValueRow { "speedWithADecimalComma", 2, 15, "Label2", "1,5", 1.5, 0.1, 4, 0.1,
                                           QLocale(QLocale::German) },
                          SliderValueRow { "lineSpaceWhole", 5, 70, "Label6", "7", 7, 1, 7, 0.1, QLocale::c() },
                          SliderValueRow { "sleepMaximum", 1, 100, "Label1", "100", 100, 0, 100, 1, QLocale::c() },
                          SliderValueRow { "angle", 4, 30, "Label4", "30", 30, 0, 90, 1, QLocale::c() },
                          SliderValueRow { "fewestLines", 8, 10, "Label9", "10", 10, 10, 300, 1, QLocale::c() }),
        rowName);

struct SetValueRow
{
    const char *name;
    int slider;
    double given; // in the label's numbers
    int position;
    const char *label;
    const char *labelText;
};

void PrintTo(const SetValueRow &row, std::ostream *os)
{
    *os << row.name;
}

class AccessibleSetValue : public DialogTest, public ::testing::WithParamInterface<SetValueRow>
{
};

TEST_P(AccessibleSetValue, movesTheSliderAsTheUserDoes)
{
    const SetValueRow &row = GetParam();
    startUp();
    QAccessibleValueInterface *value = accessible(slider(row.slider))->valueInterface();
    ASSERT_NE(value, nullptr);
    // The number is turned into a position, rounded and held within the range: 3.04 becomes 30,
    // 400 becomes the speed's last position 40, and -5 its first, 1. setCheckedValue() by contrast
    // refuses what lies outside.
    value->setCurrentValue(row.given);
    EXPECT_EQ(slider(row.slider)->value(), row.position);
    EXPECT_EQ(labelText(row.label), row.labelText);
}

INSTANTIATE_TEST_SUITE_P(
        DialogAccessibility, AccessibleSetValue,
        ::testing::Values(SetValueRow { "atomWidth", 3, 7, 7, "Label3", "Atom width: (7)" },
                          SetValueRow { "speedInTenths", 2, 2.5, 25, "Label2", "Speed: (2.5)" },
                          SetValueRow { "lineSpaceBetweenPositions", 5, 3.04, 30, "Label6", "Line space: (3)" },
                          SetValueRow { "speedBeyondItsMaximum", 2, 400, 40, "Label2", "Speed: (4)" },
                          SetValueRow { "speedBelowItsMinimum", 2, -5, 1, "Label2", "Speed: (0.1)" }),
        rowName);

TEST_F(DialogTest, assistiveTechnologyMovesASliderAsTheUserDoes)
{
    startUp();
    QAccessibleValueInterface *value = accessible(slider(3))->valueInterface();
    ASSERT_NE(value, nullptr);
    value->setCurrentValue(7);
    EXPECT_EQ(slider(3)->value(), 7);
    EXPECT_EQ(labelText("Label3"), "Atom width: (7)");
    // The model has to follow as well, which shows that the slider's handler ran and not just that
    // the thumb moved.
    EXPECT_EQ(rud()->Atom(), 7);
}

struct LabelledByRow
{
    const char *name;
    std::function<QWidget *()> control;
    const char *label; // the one label that labels it, or none
};

void PrintTo(const LabelledByRow &row, std::ostream *os)
{
    *os << row.name;
}

class AccessibleLabel : public DialogTest, public ::testing::WithParamInterface<LabelledByRow>
{
};

// Each control is labelled by its own label alone, never by the frame
// round it.
TEST_P(AccessibleLabel, isTheControlsOwn)
{
    const LabelledByRow &row = GetParam();
    startUp();
    QAccessibleInterface *iface = accessible(row.control());
    ASSERT_NE(iface, nullptr);
    QStringList labels;
    // Collects every label that Qt reports for the control. The whole list is compared, so a
    // second label, such as the frame around the control, fails the test as surely as a missing
    // one.
    for (const auto &relation : iface->relations(QAccessible::Label))
        labels << relation.first->object()->objectName();
    // A row without a label expects an empty list, not a list with an empty name in it.
    const QStringList expected = row.label ? QStringList { QLatin1String(row.label) } : QStringList();
    EXPECT_EQ(labels, expected) << labels.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
        DialogAccessibility, AccessibleLabel,
        ::testing::Values(
                LabelledByRow { "sleep", [] { return slider(1); }, "Label1" },
                LabelledByRow { "speed", [] { return slider(2); }, "Label2" },
                LabelledByRow { "atomWidth", [] { return slider(3); }, "Label3" },
                LabelledByRow { "angle", [] { return slider(4); }, "Label4" },
                LabelledByRow { "lineSpace", [] { return slider(5); }, "Label6" },
                LabelledByRow { "forEachLine", [] { return slider(6); }, "Label7" },
                LabelledByRow { "rudWidth", [] { return slider(7); }, "Label8" },
                LabelledByRow { "numberOfLines", [] { return slider(8); }, "Label9" },
                LabelledByRow { "schemeList", [] { return control<QWidget>("Combo2"); }, "Label5" },
                LabelledByRow { "sleepLabel", [] { return control<QWidget>("Label1"); }, nullptr },
                LabelledByRow { "colorsFrame", [] { return control<QWidget>("Frame2"); }, nullptr },
                LabelledByRow { "toColors", [] { return member<QWidget>("Option1", 0); }, nullptr },
                LabelledByRow { "randomColors", [] { return member<QWidget>("Option1", 1); }, nullptr },
                LabelledByRow { "swatchA", [] { return member<QWidget>("Combo1", 0); }, nullptr },
                LabelledByRow { "swatchB", [] { return member<QWidget>("Combo1", 1); }, nullptr }),
        rowName);

TEST_F(DialogTest, optionsWindowIsADialogAndTheMainWindowAFrameThatSaysHowToReachIt)
{
    startUp();
    QAccessibleInterface *options = accessible(dialog());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->role(), QAccessible::Dialog);
    EXPECT_EQ(options->text(QAccessible::Name), "Options");
    QAccessibleInterface *main = accessible(rud());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->role(), QAccessible::Window);
    EXPECT_EQ(main->text(QAccessible::Name), "Vrillane");
    // Just the key words are looked for, so the sentence may be reworded as long as it still says
    // what is shown and which keys lead to the options.
    const QString description = main->text(QAccessible::Description);
    EXPECT_TRUE(description.contains(QLatin1String("helix"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QLatin1String("Menu key"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QLatin1String("Shift+F10"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QLatin1String("Options"))) << description.toStdString();
}

TEST_F(DialogTest, optionButtonsAreRadioButtonsWhoseActionSelectsButNeverClears)
{
    startUp();
    QAccessibleInterface *fixed = accessible(member<QWidget>("Option1", 0));
    QAccessibleInterface *random = accessible(member<QWidget>("Option1", 1));
    ASSERT_TRUE(fixed && random);
    EXPECT_TRUE(fixed->state().checkable);
    EXPECT_TRUE(fixed->state().checked);
    EXPECT_FALSE(random->state().checked);
    ASSERT_NE(fixed->actionInterface(), nullptr);
    const QString toggle = QAccessibleActionInterface::toggleAction();
    ASSERT_TRUE(fixed->actionInterface()->actionNames().contains(toggle));

    // The selected button's action runs nothing; the other's selects it.
    rud()->setC("untouched");
    // Toggling a check box would clear it here. A selected option button has to stay selected, as
    // there is no other way to leave it than to choose its neighbour.
    fixed->actionInterface()->doAction(toggle);
    EXPECT_TRUE(fixed->state().checked);
    EXPECT_EQ(rud()->C(), "untouched");
    random->actionInterface()->doAction(toggle);
    EXPECT_TRUE(random->state().checked);
    EXPECT_FALSE(fixed->state().checked);
    EXPECT_EQ(rud()->C(), "1");
}

// Answers the colour picker as soon as one is open, noting the atom colour
// index it was opened for by the colour it leaves there.
class PickerAnswer
{
public:
    // Must be constructed before the action that opens the picker, because that action blocks in
    // the picker's event loop and the timer does its work from there. If no picker comes, the
    // count stays at 0 and the timer ends with this object.
    explicit PickerAnswer(bool accept)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, accept] {
            // Looks through the top-level windows every 5 milliseconds, so it does not matter how
            // soon the picker appears or whether it is the active one.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                QColorDialog *picker = qobject_cast<QColorDialog *>(w);
                if (!picker || !picker->isVisible())
                    continue;
                // Stopped before the answer, so that events handled while the picker closes cannot
                // bring the timer back here and count the same picker twice.
                m_timer.stop();
                ++m_openings;
                picker->setCurrentColor(QColor(0, 255, 0));
                if (accept)
                    picker->accept();
                else
                    picker->reject();
                return;
            }
        });
        m_timer.start(5);
    }

    int openings() const { return m_openings; }

private:
    QTimer m_timer;
    int m_openings = 0;
};

TEST_F(DialogTest, swatchPressActionOpensThePickerOnlyForFixedColours)
{
    startUp();
    QAccessibleInterface *swatch = accessible(member<QWidget>("Combo1", 1));
    ASSERT_TRUE(swatch && swatch->actionInterface());
    const QString press = QAccessibleActionInterface::pressAction();
    {
        // The block ends the first answerer before the second is made, so that two timers never
        // wait for the same picker.
        PickerAnswer answer(true);
        swatch->actionInterface()->doAction(press);
        EXPECT_EQ(answer.openings(), 1);
    }
    EXPECT_EQ(member<ColorSwatch>("Combo1", 1)->backgroundColor(), Green);
    EXPECT_EQ(swatch->text(QAccessible::Value), "red 0, green 255, blue 0");

    QTest::mouseClick(member<QWidget>("Option1", 1), Qt::LeftButton);
    EXPECT_FALSE(swatch->actionInterface()->actionNames().contains(press));
    PickerAnswer answer(true);
    // Run even though the action is no longer offered, since a client may still ask for it. An
    // opened picker would be answered and counted, so the test cannot hang on it.
    swatch->actionInterface()->doAction(press);
    EXPECT_EQ(answer.openings(), 0);
}

// --- Keyboard focus ----------------------------------------------------------

class KeyboardTest : public OpenDialogTest
{
protected:
    void SetUp() override
    {
        OpenDialogTest::SetUp();
        // Qt reports a focus widget only for the active window. Without this wait the first
        // focusWidget() could be null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog()));
        ASSERT_EQ(QApplication::focusWidget(), control<QWidget>("OKButton"));
    }

    // Tab, as the user presses it, up to target; false if it never came.
    static bool tabTo(QWidget *target)
    {
        // The dialog has 18 tab stops, so 40 presses go round it twice before giving up.
        for (int presses = 0; presses < 40; ++presses) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                return false;
            // Presses first and compares afterwards, so a target that has the focus already is
            // reached by going all the way round.
            QTest::keyClick(focus, Qt::Key_Tab);
            if (QApplication::focusWidget() == target)
                return true;
        }
        return false;
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
};

struct FocusStopRow
{
    const char *name;
    std::function<QWidget *()> control;
};

void PrintTo(const FocusStopRow &row, std::ostream *os)
{
    *os << row.name;
}

class FocusStop : public KeyboardTest, public ::testing::WithParamInterface<FocusStopRow>
{
};

TEST_P(FocusStop, showsThatItHasTheFocus)
{
    QWidget *stop = GetParam().control();
    // One Tab first, so that both pictures are of a window the keyboard
    // moves about in.
    press(Qt::Key_Tab);
    // Tab from OK lands on Cancel, and for that row one more press is needed before the picture
    // without focus can be taken.
    if (QApplication::focusWidget() == stop)
        press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), stop);
    // Grabs the control alone, so the sign of focus has to lie within its own area to be found.
    const QImage without = stop->grab().toImage();
    ASSERT_TRUE(tabTo(stop));
    const QImage with = stop->grab().toImage();
    EXPECT_NE(with, without) << "not one pixel changed";
}

INSTANTIATE_TEST_SUITE_P(
        DialogKeyboard, FocusStop,
        ::testing::Values(FocusStopRow { "okButton", [] { return control<QWidget>("OKButton"); } },
                          FocusStopRow { "cancelButton", [] { return control<QWidget>("CancelButton"); } },
                          FocusStopRow { "toColors", [] { return member<QWidget>("Option1", 0); } },
                          FocusStopRow { "randomColors", [] { return member<QWidget>("Option1", 1); } },
                          FocusStopRow { "swatchA", [] { return member<QWidget>("Combo1", 0); } },
                          FocusStopRow { "swatchB", [] { return member<QWidget>("Combo1", 1); } },
                          FocusStopRow { "sleep", [] { return slider(1); } },
                          FocusStopRow { "speed", [] { return slider(2); } },
                          FocusStopRow { "atomWidth", [] { return slider(3); } },
                          FocusStopRow { "angle", [] { return slider(4); } },
                          FocusStopRow { "schemeList", [] { return control<QWidget>("Combo2"); } },
                          FocusStopRow { "lineSpace", [] { return slider(5); } },
                          FocusStopRow { "arrowA", [] { return member<QWidget>("Command1", 0); } },
                          FocusStopRow { "arrowB", [] { return member<QWidget>("Command1", 1); } },
                          FocusStopRow { "aboutButton", [] { return control<QWidget>("Command2"); } },
                          FocusStopRow { "forEachLine", [] { return slider(6); } },
                          FocusStopRow { "rudWidth", [] { return slider(7); } },
                          FocusStopRow { "numberOfLines", [] { return slider(8); } }),
        rowName);

TEST_F(KeyboardTest, swatchFocusStaysVisibleOnAColourLikeTheFocusFrame)
{
    // A swatch in the style's own focus colour still shows its focus.
    ColorSwatch *swatch = member<ColorSwatch>("Combo1", 0);
    // Takes the highlight colour of the running style and converts it into the model's byte order,
    // which makes this the hardest case for a focus frame of that colour.
    dialog()->applyPickedColor(0, Platform::toColorValue(swatch->palette().color(QPalette::Highlight)));
    press(Qt::Key_Tab);
    const QImage without = swatch->grab().toImage();
    ASSERT_TRUE(tabTo(swatch));
    const QImage with = swatch->grab().toImage();
    // Leaves out the arrow button at the right: of the 113 columns inside the border its 17 are
    // cut off, so 96 columns of plain colour remain.
    const QRect colour = swatch->contentsRect().adjusted(0, 0, -swatch->button()->width(), 0);
    int changed = 0;
    for (int y = colour.top(); y <= colour.bottom(); ++y) {
        for (int x = colour.left(); x <= colour.right(); ++x)
            changed += qGray(with.pixel(x, y)) - qGray(without.pixel(x, y)) != 0;
    }
    EXPECT_GT(changed, 20) << "the focus is not seen against the colour itself";
}

struct SwatchKeyRow
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const SwatchKeyRow &row, std::ostream *os)
{
    *os << row.name;
}

class SwatchKey : public KeyboardTest, public ::testing::WithParamInterface<SwatchKeyRow>
{
};

TEST_P(SwatchKey, opensThePickerForItsAtomOnlyForFixedColours)
{
    const SwatchKeyRow &row = GetParam();
    ColorSwatch *swatch = member<ColorSwatch>("Combo1", 1);
    ASSERT_TRUE(tabTo(swatch));
    {
        PickerAnswer answer(true);
        press(row.key, row.modifiers);
        EXPECT_EQ(answer.openings(), 1);
    }
    EXPECT_EQ(swatch->backgroundColor(), Green);
    EXPECT_EQ(rud()->ColorB(), Green);
    EXPECT_EQ(member<ColorSwatch>("Combo1", 0)->backgroundColor(), Blue);

    // With random colours the arrow buttons are disabled, and so is this.
    QTest::mouseClick(member<QWidget>("Option1", 1), Qt::LeftButton);
    // The closed picker may leave no window active; make the dialog active again.
    QApplication::setActiveWindow(dialog());
    // The swatch can take the focus in random mode too. Giving it directly, with Tab as the
    // reason, does not depend on where the focus was left by the mouse click.
    swatch->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == swatch; }, 5000));
    PickerAnswer answer(true);
    press(row.key, row.modifiers);
    EXPECT_EQ(answer.openings(), 0);
}

INSTANTIATE_TEST_SUITE_P(DialogKeyboard, SwatchKey,
                         ::testing::Values(SwatchKeyRow { "space", Qt::Key_Space, Qt::NoModifier },
                                           SwatchKeyRow { "altDown", Qt::Key_Down, Qt::AltModifier },
                                           SwatchKeyRow { "f4", Qt::Key_F4, Qt::NoModifier }),
                         rowName);

struct PickerReturnRow
{
    const char *name;
    // The arrow button or the swatch itself; both belong to atom A, which is why the test looks at
    // ColorA for every row.
    std::function<QWidget *()> opener;
    Qt::Key key; // pressed on the opener
    bool accept;
};

void PrintTo(const PickerReturnRow &row, std::ostream *os)
{
    *os << row.name;
}

class PickerReturn : public KeyboardTest, public ::testing::WithParamInterface<PickerReturnRow>
{
};

TEST_P(PickerReturn, givesTheFocusBackToTheControlThatOpenedIt)
{
    const PickerReturnRow &row = GetParam();
    QWidget *opener = row.opener();
    ASSERT_TRUE(tabTo(opener));
    {
        PickerAnswer answer(row.accept);
        press(row.key);
        ASSERT_EQ(answer.openings(), 1);
    }
    // The window system may activate the dialog only some time after the picker has closed, so the
    // test waits for it before asking about the focus.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == dialog(); }))
            << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    EXPECT_EQ(QApplication::focusWidget(), opener);
    EXPECT_EQ(rud()->ColorA(), row.accept ? Green : Blue);
    // The keyboard goes on from there.
    press(Qt::Key_Tab);
    // A focus that is merely remembered would not be enough; the next Tab has to move on from the
    // opener and stay inside the dialog.
    EXPECT_NE(QApplication::focusWidget(), opener);
    EXPECT_EQ(QApplication::focusWidget()->window(), dialog());
}

INSTANTIATE_TEST_SUITE_P(
        DialogKeyboard, PickerReturn,
        ::testing::Values(PickerReturnRow { "arrowAccepted", [] { return member<QWidget>("Command1", 0); }, Qt::Key_Space, true },
                          PickerReturnRow { "arrowRefused", [] { return member<QWidget>("Command1", 0); }, Qt::Key_Space, false },
                          PickerReturnRow { "swatchAccepted", [] { return member<QWidget>("Combo1", 0); }, Qt::Key_Space, true },
                          PickerReturnRow { "swatchRefused", [] { return member<QWidget>("Combo1", 0); }, Qt::Key_Space, false }),
        rowName);

struct AboutReturnRow
{
    const char *name;
    bool openedByKeyboard; // Space on the About button reached by Tab; else a click
    bool leftByEscape; // else a click on the box's OK
};

void PrintTo(const AboutReturnRow &row, std::ostream *os)
{
    *os << row.name;
}

class AboutReturn : public KeyboardTest, public ::testing::WithParamInterface<AboutReturnRow>
{
};

TEST_P(AboutReturn, givesTheFocusBackToTheAboutButtonVisibly)
{
    const AboutReturnRow &row = GetParam();
    QWidget *aboutButton = control<QWidget>("Command2");
    // The instance is needed before it is shown: the answer below must be connected first, because
    // the press that opens the box does not return until the box has been left.
    About *box = About::instance();
    bool left = false;
    // Once the box shows its first frame, from its loop's event pump.
    QObject::connect(
            box, &About::framePresented, box,
            [&] {
                // One step through the event loop, so that the box is not closed from within its
                // own signal. The captured locals are still alive then, because this function
                // waits in the button's handler.
                QTimer::singleShot(0, box, [&] {
                    if (row.leftByEscape)
                        QTest::keyClick(box, Qt::Key_Escape);
                    else
                        QTest::mouseClick(box->findChild<QWidget *>(QStringLiteral("cmdOK")), Qt::LeftButton);
                    // Set last, so that it is true only when the box was really left through the
                    // chosen way.
                    left = true;
                });
            },
            Qt::SingleShotConnection);
    // The box runs nested in the button's handler.
    if (row.openedByKeyboard) {
        ASSERT_TRUE(tabTo(aboutButton));
        press(Qt::Key_Space);
    } else {
        QTest::mouseClick(aboutButton, Qt::LeftButton);
    }
    ASSERT_TRUE(left) << "the About box did not run";
    ASSERT_FALSE(box->isVisible());

    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == dialog(); }))
            << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    EXPECT_EQ(QApplication::focusWidget(), aboutButton);
    // Taken before further keys are pressed, since the next Tab moves the focus away and changes
    // how the button looks.
    const QImage shown = aboutButton->grab().toImage();
    // The button as it looks when Tab reaches it, and without the focus.
    press(Qt::Key_Tab);
    const QImage without = aboutButton->grab().toImage();
    ASSERT_TRUE(tabTo(aboutButton));
    const QImage focused = aboutButton->grab().toImage();
    // Makes the final comparison mean something: if the focused and the unfocused button looked
    // alike, any picture would match.
    ASSERT_NE(focused, without);
    EXPECT_EQ(shown, focused) << "the focus is not seen";
}

INSTANTIATE_TEST_SUITE_P(DialogKeyboard, AboutReturn,
                         ::testing::Values(AboutReturnRow { "keyboardThenEscape", true, true },
                                           AboutReturnRow { "keyboardThenOk", true, false },
                                           AboutReturnRow { "mouseThenEscape", false, true },
                                           AboutReturnRow { "mouseThenOk", false, false }),
                         rowName);

// --- Value labels show their whole text ------------------------------------

// The label's text fits its contents, and the label ends before its slider.
void expectLabelFits(const QLabel *label, const OptionSlider *s)
{
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    const int room = label->contentsRect().width();
    // The advance is the distance the pen travels, and the bounding rectangle below covers the
    // ink, which may reach further with slanted or overhanging glyphs. Both have to fit. The + 1
    // turns the inclusive right() into a width.
    EXPECT_LE(metrics.horizontalAdvance(text), room) << text.toStdString() << " at " << label->font().pixelSize() << " px";
    EXPECT_LE(metrics.boundingRect(text).right() + 1, room) << text.toStdString();
    EXPECT_LE(metrics.height(), label->contentsRect().height()) << text.toStdString();
    // Label and slider are measured in the same container. The label's last column must lie left
    // of the slider's first, so that a widened label does not run under it.
    EXPECT_LT(label->geometry().right(), s->geometry().left()) << text.toStdString();
}

struct LabelExtremeRow
{
    const char *name;
    int slider;
    const char *label;
    bool maximum;
};

void PrintTo(const LabelExtremeRow &row, std::ostream *os)
{
    *os << row.name;
}

class LabelExtreme : public DialogTest, public ::testing::WithParamInterface<LabelExtremeRow>
{
};

// Also run by the scaled cases below, with QT_SCALE_FACTOR set.
TEST_P(LabelExtreme, showsItsWholeText)
{
    const LabelExtremeRow &row = GetParam();
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    if (!scale.isEmpty()) {
        // Compared only when a scale was asked for. If the setting had no effect, the scaled run
        // would repeat the plain one and prove nothing.
        EXPECT_DOUBLE_EQ(dialog()->devicePixelRatioF(), scale.toDouble()) << "the scale was not applied";
    }
    OptionSlider *s = slider(row.slider);
    const int value = row.maximum ? s->maximum() : s->minimum();
    // Several sliders already stand at one end in their design state, such as sleep at 0. Going to
    // the other end first makes sure that the label is written by the handler.
    s->setCheckedValue(row.maximum ? s->minimum() : s->maximum());
    s->setCheckedValue(value);
    const QLabel *label = control<QLabel>(row.label);
    ASSERT_TRUE(label->text().endsWith(QLatin1Char('(') + s->valueText() + QLatin1Char(')')));
    // Laid out in device-independent pixels, in the designed place.
    EXPECT_EQ(label->pos(), s->pos() - QPoint(120, 0));
    EXPECT_EQ(label->height(), 17);
    expectLabelFits(label, s);
}

INSTANTIATE_TEST_SUITE_P(DialogValueLabels, LabelExtreme,
                         ::testing::Values(LabelExtremeRow { "sleepMinimum", 1, "Label1", false },
                                           LabelExtremeRow { "sleepMaximum", 1, "Label1", true },
                                           LabelExtremeRow { "speedMinimum", 2, "Label2", false },
                                           LabelExtremeRow { "speedMaximum", 2, "Label2", true },
                                           LabelExtremeRow { "atomWidthMinimum", 3, "Label3", false },
                                           LabelExtremeRow { "atomWidthMaximum", 3, "Label3", true },
                                           LabelExtremeRow { "angleMinimum", 4, "Label4", false },
                                           LabelExtremeRow { "angleMaximum", 4, "Label4", true },
                                           LabelExtremeRow { "lineSpaceMinimum", 5, "Label6", false },
                                           LabelExtremeRow { "lineSpaceMaximum", 5, "Label6", true },
                                           LabelExtremeRow { "forEachLineMinimum", 6, "Label7", false },
                                           LabelExtremeRow { "forEachLineMaximum", 6, "Label7", true },
                                           LabelExtremeRow { "rudWidthMinimum", 7, "Label8", false },
                                           LabelExtremeRow { "rudWidthMaximum", 7, "Label8", true },
                                           LabelExtremeRow { "linesMinimum", 8, "Label9", false },
                                           LabelExtremeRow { "linesMaximum", 8, "Label9", true }),
                         rowName);

struct ScaleRow
{
    const char *name;
    const char *factor;
};

void PrintTo(const ScaleRow &row, std::ostream *os)
{
    *os << row.name;
}

class LabelScale : public ::testing::TestWithParam<ScaleRow>
{
};

TEST_P(LabelScale, everyLabelShowsItsWholeTextOnAScaledScreen)
{
    // The scale is fixed when the application starts, so the labels are
    // checked by this program run again with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(GetParam().factor));
    // The second run needs no display and leaves the user's screen alone.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The count in the expected text comes from LabelExtreme's rows: eight sliders with two ends
    // each. A row added or removed there has to be counted here too.
    expectRunAgainPasses(environment, QStringLiteral("DialogValueLabels/LabelExtreme.*"),
                         QStringLiteral("[  PASSED  ] 16 tests"));
}

INSTANTIATE_TEST_SUITE_P(DialogValueLabels, LabelScale,
                         ::testing::Values(ScaleRow { "oneAndAHalfTimes", "1.5" }, ScaleRow { "twice", "2" }),
                         rowName);

struct FontSizeRow
{
    const char *name;
    // The design size is 11 pixels; 16 and 22 stand for one and a half times and twice that, with
    // the half pixel dropped.
    int pixelSize;
};

void PrintTo(const FontSizeRow &row, std::ostream *os)
{
    *os << row.name;
}

class LabelFont : public DialogTest, public ::testing::WithParamInterface<FontSizeRow>
{
};

TEST_P(LabelFont, everyLabelShowsItsWholeTextAtBothExtremes)
{
    QFont font = dialog()->font();
    font.setPixelSize(GetParam().pixelSize);
    dialog()->setFont(font);
    for (int number = 1; number <= 8; ++number) {
        OptionSlider *s = slider(number);
        const QLabel *label = nullptr;
        for (QLabel *candidate : dialog()->findChildren<QLabel *>()) {
            // The label beside a slider is recognised by its equal top edge, so this loop needs no
            // table of label names.
            if (candidate->geometry().top() == s->geometry().top())
                label = candidate;
        }
        ASSERT_NE(label, nullptr) << "no label beside HScroll" << number;
        // A label may use a smaller font than the dialog to make its text fit, but not a larger
        // one.
        EXPECT_LE(label->font().pixelSize(), GetParam().pixelSize);
        for (int value : { s->minimum(), s->maximum() }) {
            s->setCheckedValue(value == s->minimum() ? s->maximum() : s->minimum());
            s->setCheckedValue(value);
            expectLabelFits(label, s);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DialogValueLabels, LabelFont,
                         ::testing::Values(FontSizeRow { "designFont", 11 }, FontSizeRow { "oneAndAHalfTimes", 16 },
                                           FontSizeRow { "twice", 22 }),
                         rowName);

TEST_F(DialogTest, labelsKeepTheDesignFontWhereItFits)
{
    // Sleep, speed and the list's caption fit at the full design size. The longer "Number of
    // lines" text is the one expected at 10 pixels in the layout test.
    EXPECT_EQ(control<QLabel>("Label1")->font().pixelSize(), 11);
    EXPECT_EQ(control<QLabel>("Label2")->font().pixelSize(), 11);
    EXPECT_EQ(control<QLabel>("Label5")->font().pixelSize(), 11);
    EXPECT_EQ(control<QLabel>("Label1")->width(), 89) << "wider than designed though its texts fit";
}

// --- The frames --------------------------------------------------------------

class FrameDrawing : public DialogTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FrameDrawing, putsItsBorderWhereTheDesignedFrameHasItAndCrossesNoControl)
{
    CaptionFrame *frame = control<CaptionFrame>(GetParam());
    dialog()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()));
    // The frame's own painting alone, over its background.
    QImage image(frame->size(), QImage::Format_RGB32);
    const QRgb background = frame->palette().color(QPalette::Window).rgb();
    image.fill(background);
    // The flags leave out DrawChildren, so the controls inside are not painted and a differing
    // pixel can only be the frame's line or caption.
    frame->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const auto painted = [&](int x, int y) { return image.pixel(x, y) != background; };

    // Looks at the area of each direct child and counts the frame's pixels in it; a line or
    // caption there would be hidden by the control or show at its edge.
    for (QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect area = child->geometry();
        int crossed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                crossed += painted(x, y);
        }
        EXPECT_EQ(crossed, 0) << child->objectName().toStdString() << " lies under the frame's lines";
    }

    // The top line runs through the middle of the caption, which interrupts it.
    const int captionHeight = frame->fontMetrics().height();
    // Whole-number division, so a caption 13 pixels high puts the line in row 6.
    const int middle = captionHeight / 2;
    // A column near the right edge, beyond the caption's text, where the first painted pixel from
    // the top down has to belong to the top line.
    const int right = frame->width() - 8;
    int top = -1;
    for (int y = 0; y < frame->height() && top < 0; ++y) {
        if (painted(right, y))
            top = y;
    }
    EXPECT_EQ(top, middle);
    EXPECT_EQ(frame->borderRect().top(), middle);
    const QRect caption = frame->captionRect();
    EXPECT_EQ(caption.top(), 0);
    EXPECT_EQ(caption.height(), captionHeight);
    // Glyphs may cross the middle row, so look at the columns just beside
    // the caption: the line stops short of the text on both sides.
    for (int x : { caption.left() - 1, caption.right() + 1 })
        EXPECT_FALSE(painted(x, middle) || painted(x, middle + 1)) << "the line reaches the caption at x " << x;
    EXPECT_TRUE(painted(1, middle) || painted(1, middle + 1)) << "the line starts at the frame's left";
    // Left and right lines, and the bottom one, at the frame's edges.
    EXPECT_TRUE(painted(0, frame->height() / 2));
    EXPECT_TRUE(painted(frame->width() - 1, frame->height() / 2));
    EXPECT_TRUE(painted(frame->width() / 2, frame->height() - 1));
}

INSTANTIATE_TEST_SUITE_P(DialogFrames, FrameDrawing, ::testing::Values("Frame1", "Frame2"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(DialogTest, framesHaveTheirDesignedPlaces)
{
    EXPECT_EQ(control<QWidget>("Frame1")->geometry(), QRect(8, 8, 401, 321));
    EXPECT_EQ(control<QWidget>("Frame2")->geometry(), QRect(8, 248, 385, 65));
}

// --- The layout at the design resolution -------------------------------------

struct PlaceRow
{
    // Differs from the object name for array members, which share one: "Option1_0" and "Option1_1"
    // are both called Option1.
    const char *name;
    const char *objectName;
    int index; // in its control array; -1 for the others
    QRect geometry; // in its container, at 96 dots per inch
};

void PrintTo(const PlaceRow &row, std::ostream *os)
{
    *os << row.name;
}

class ControlPlace : public DialogTest, public ::testing::WithParamInterface<PlaceRow>
{
};

// At 96 dots per inch, 15 twips to the pixel, each control where it has
// always been; the value labels as wide as their texts need.
TEST_P(ControlPlace, isTheDesignedOneAtTheDesignResolution)
{
    const PlaceRow &row = GetParam();
    // The expected rectangles are in pixels and hold at this resolution only. Elsewhere the test
    // stops here instead of reporting each control as misplaced.
    ASSERT_DOUBLE_EQ(dialog()->screen()->logicalDotsPerInchY(), 96.0);
    const QWidget *w = row.index < 0 ? control<QWidget>(row.objectName) : member<QWidget>(row.objectName, row.index);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), row.geometry);
    // Label9 has to hold "Number of lines: (300)" in front of its slider and is expected one pixel
    // smaller for that; the other controls in the table keep the design size.
    EXPECT_EQ(w->font().pixelSize(), w->objectName() == "Label9" ? 10 : 11);
}

INSTANTIATE_TEST_SUITE_P(
        DialogLayout, ControlPlace,
        ::testing::Values(
                          PlaceRow { "OKButton", "OKButton", -1, QRect(416, 8, 81, 25) },
                          PlaceRow { "Command2", "Command2", -1, QRect(416, 40, 81, 25) },
                          PlaceRow { "CancelButton", "CancelButton", -1, QRect(416, 72, 81, 25) },
                          PlaceRow { "Frame1", "Frame1", -1, QRect(8, 8, 401, 321) },
                          PlaceRow { "Label1", "Label1", -1, QRect(8, 24, 89, 17) },
                          PlaceRow { "HScroll1", "HScroll1", -1, QRect(128, 24, 265, 17) },
                          PlaceRow { "Label2", "Label2", -1, QRect(8, 48, 89, 17) },
                          PlaceRow { "HScroll2", "HScroll2", -1, QRect(128, 48, 265, 17) },
                          PlaceRow { "Label3", "Label3", -1, QRect(8, 72, 93, 17) },
                          PlaceRow { "HScroll3", "HScroll3", -1, QRect(128, 72, 265, 17) },
                          PlaceRow { "Label4", "Label4", -1, QRect(8, 96, 89, 17) },
                          PlaceRow { "HScroll4", "HScroll4", -1, QRect(128, 96, 265, 17) },
                          PlaceRow { "Label6", "Label6", -1, QRect(8, 120, 97, 17) },
                          PlaceRow { "HScroll5", "HScroll5", -1, QRect(128, 120, 265, 17) },
                          PlaceRow { "Label7", "Label7", -1, QRect(8, 144, 107, 17) },
                          PlaceRow { "HScroll6", "HScroll6", -1, QRect(128, 144, 265, 17) },
                          PlaceRow { "Label8", "Label8", -1, QRect(8, 168, 97, 17) },
                          PlaceRow { "HScroll7", "HScroll7", -1, QRect(128, 168, 265, 17) },
                          PlaceRow { "Label9", "Label9", -1, QRect(8, 192, 113, 17) },
                          PlaceRow { "HScroll8", "HScroll8", -1, QRect(128, 192, 265, 17) },
                          PlaceRow { "Label5", "Label5", -1, QRect(8, 216, 97, 17) },
                          PlaceRow { "Combo2", "Combo2", -1, QRect(128, 216, 265, 21) },
                          PlaceRow { "Frame2", "Frame2", -1, QRect(8, 248, 385, 65) },
                          PlaceRow { "Option1_0", "Option1", 0, QRect(8, 16, 73, 17) },
                          PlaceRow { "Combo1_0", "Combo1", 0, QRect(120, 16, 117, 21) },
                          PlaceRow { "Command1_0", "Command1", 0, QRect(98, 2, 17, 17) },
                          PlaceRow { "Option1_1", "Option1", 1, QRect(8, 40, 105, 17) },
                          PlaceRow { "Combo1_1", "Combo1", 1, QRect(256, 16, 117, 21) },
                          PlaceRow { "Command1_1", "Command1", 1, QRect(98, 2, 17, 17) }),
        rowName);

// --- Closing while the About box runs ----------------------------------------

struct DisabledCloseRow
{
    const char *name;
    // One row closes the widget directly, the other closes its native window, which is the way a
    // click on the close box arrives. Both have to end in the same behaviour.
    std::function<void()> close;
};

void PrintTo(const DisabledCloseRow &row, std::ostream *os)
{
    *os << row.name;
}

class DisabledClose : public OpenDialogTest, public ::testing::WithParamInterface<DisabledCloseRow>
{
};

TEST_P(DisabledClose, isRefusedAndRunsNothing)
{
    // Moves the atom width to 4, so that a Cancel that ran by mistake would show by putting back
    // 3.
    QTest::keyClick(slider(3), Qt::Key_Right);
    QPointer<Dialog> d = dialog();
    // The test disables the dialog itself instead of running the About box, which keeps it free of
    // a nested event loop.
    d->setEnabled(false);
    GetParam().close();
    // A destruction that was merely put off would happen during this pump, so the check for a
    // living dialog has to come after it.
    Platform::pumpEvents();
    ASSERT_FALSE(d.isNull()) << "the dialog was destroyed";
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(rud()->Atom(), 4) << "Cancel ran";
    for (const char *key : optionKeys)
        EXPECT_EQ(stored(key), "<absent>") << key;

    // Enabled again, the same request closes it as Cancel.
    d->setEnabled(true);
    // The same request goes through now, which shows that the refusal depended on the disabled
    // state and left nothing behind.
    GetParam().close();
    EXPECT_EQ(rud()->Atom(), 3);
    EXPECT_EQ(stored("Atom"), "3");
    Platform::pumpEvents();
    EXPECT_TRUE(d.isNull());
}

INSTANTIATE_TEST_SUITE_P(DialogCloseBox, DisabledClose,
                         ::testing::Values(DisabledCloseRow { "fromCode", [] { dialog()->close(); } },
                                           DisabledCloseRow { "fromTheWindowSystem", [] { dialog()->windowHandle()->close(); } }),
                         rowName);

// --- The colour mode's number, whatever the C library's locale ---------------------

// Every test of this group runs with a C locale whose decimal point is a comma.
class CommaLocaleTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // A null name only asks for the current setting. The answer is copied into a string
        // because a later setlocale() call may overwrite the buffer it points to.
        m_saved = std::setlocale(LC_NUMERIC, nullptr);
        for (const char *name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                  "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8" }) {
            // setlocale() gives null for a locale that is not installed. The decimal point is
            // looked at as well, since the comma is what the test needs and not the name; the
            // std::string makes the comparison one of text and not of pointers.
            if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point == std::string(","))
                return;
        }
#ifdef VRILLANE_TEST_LOCALES
        // The one the build made, where the system has none.
        qputenv("LOCPATH", VRILLANE_TEST_LOCALES);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && std::localeconv()->decimal_point == std::string(","))
            return;
        qunsetenv("LOCPATH");
#endif
        // Puts the old setting back before skipping. A skip in SetUp() keeps the test body from
        // running.
        std::setlocale(LC_NUMERIC, m_saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8 makes one)";
    }

    void TearDown() override
    {
        // The C locale belongs to the whole process, so a comma left in place would change how
        // later tests read and print numbers.
        std::setlocale(LC_NUMERIC, m_saved.c_str());
        qunsetenv("LOCPATH");
        DialogTest::TearDown();
    }

private:
    std::string m_saved;
};

struct ColourModeRow
{
    const char *name;
    const char *text;
    // True when the number at the start of the text is not 0; a text without such a number counts
    // as 0 and means fixed colours.
    bool random;
};

void PrintTo(const ColourModeRow &row, std::ostream *os)
{
    *os << row.name;
}

class StoredColourMode : public CommaLocaleTest, public ::testing::WithParamInterface<ColourModeRow>
{
};

TEST_P(StoredColourMode, isTheNumberItsTextStartsWith)
{
    const ColourModeRow &row = GetParam();
    TestStore::write("Options", "Option", QString::fromLatin1(row.text));
    startUp();
    // Reading stops at the first character that cannot belong to the number, and only a point is a
    // decimal sign. So "0,5" is 0 and fixed, where C's strtod() under this locale would read a
    // half. "0x1" is 0 as well, "1e999" is too large but still not 0, and "1e-999" is too small
    // and becomes 0.
    EXPECT_EQ(dialog()->randomColorsSelected(), row.random);
    EXPECT_EQ(member<OptionButton>("Option1", 0)->isChecked(), !row.random);
    // Whatever the text was, the model ends up with one of two values, so "0.5 colours" turns into
    // plain "1".
    EXPECT_EQ(rud()->C(), row.random ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(DialogLoadThing, StoredColourMode,
                         ::testing::Values(ColourModeRow { "pointHalfIsRandom", "0.5", true },
                                           ColourModeRow { "commaHalfIsZero", "0,5", false },
                                           ColourModeRow { "pointAloneBeforeDigits", ".5", true },
                                           ColourModeRow { "trailingPoint", "3.", true },
                                           ColourModeRow { "blanksAndPlusSign", " \t+0.25", true },
                                           ColourModeRow { "negativeZero", "-0.0", false },
                                           ColourModeRow { "exponent", "5e-1", true },
                                           ColourModeRow { "zeroWithExponent", "0e7", false },
                                           ColourModeRow { "exponentWithoutDigits", "0e+", false },
                                           ColourModeRow { "textAfterTheNumber", "0.5 colours", true },
                                           ColourModeRow { "tooLargeIsNotZero", "1e999", true },
                                           ColourModeRow { "tooSmallIsZero", "1e-999", false },
                                           ColourModeRow { "hexadecimalStopsAtTheX", "0x1", false },
                                           ColourModeRow { "noNumber", "random", false },
                                           ColourModeRow { "pointWithoutDigits", ".", false }),
                         rowName);

} // namespace
