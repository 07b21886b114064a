#include "options/dialog.h"

#include "helix/colorschemes.h"
#include "helix/optionranges.h"
#include "helix/placement.h"
#include "options/accessiblefactory.h"
#include "options/captionframe.h"
#include "options/colorswatch.h"
#include "options/optionbutton.h"
#include "options/optionslider.h"
#include "app/rounding.h"
#include "app/runtimeerror.h"
#include "platform/display/qcolorvalue.h"
#include "platform/display/screengeometry.h"
#include "platform/process/twips.h"
#include "options/schemelist.h"
#include "settings/savesettings.h"
#include "settings/storedsettings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

constexpr ColorValue CaptionBlue = 0x00FF0000;
constexpr ColorValue DesignColorA = 0x00FF0000; // blue
constexpr ColorValue DesignColorB = 0x000000FF; // red

struct SliderRow
{
    const char *sliderName;
    const char *labelName;
    int top;
    int labelWidth;
    const char *caption; // the label reads "caption: (value)"
    void (*apply)(HelixModel &model, int value);
};

// In the order of the sliders' names. The label of HScroll5 is Label6:
// Label5 belongs to the scheme list.
constexpr SliderRow sliderRows[] = {
    { "HScroll1", "Label1", 360, 1335, "Sleep",
      [](HelixModel &m, int v) { m.setSov(std::int16_t(v)); } },
    { "HScroll2", "Label2", 720, 1335, "Speed",
      [](HelixModel &m, int v) { m.setFart(v / 10.0); } },
    { "HScroll3", "Label3", 1080, 1335, "Atom width",
      [](HelixModel &m, int v) { m.setAtom(std::int16_t(v)); } },
    // The slider shows the tilt; the model's Angle is a third of it.
    { "HScroll4", "Label4", 1440, 1335, "Angle",
      [](HelixModel &m, int v) { m.setAngle(v / 3.0); } },
    { "HScroll5", "Label6", 1800, 1455, "Line space",
      [](HelixModel &m, int v) { m.setLineSpace(v / 10.0); } },
    { "HScroll6", "Label7", 2160, 1455, "For each line",
      [](HelixModel &m, int v) { m.setDegrees(std::int16_t(v)); } },
    { "HScroll7", "Label8", 2520, 1455, "RUD Width",
      [](HelixModel &m, int v) { m.setDNAWidth(std::int16_t(v)); } },
    { "HScroll8", "Label9", 2880, 1575, "Number of lines",
      [](HelixModel &m, int v) { m.setNumberOfLines(std::int16_t(v)); } },
};

static_assert(std::size(sliderRows) == OptionRanges::Count);

// The slider's range, step and design value, shared with the command line.
const OptionRanges::Range &rangeOf(const SliderRow &row)
{
    return OptionRanges::sliders[std::size_t(&row - sliderRows)];
}

constexpr int RowLabelLeft = 120;
constexpr int RowLabelHeight = 255;
constexpr int RowControlLeft = 1920;
// A value label may widen up to 2 pixels short of its slider.
constexpr int ValueLabelRoom = RowControlLeft - RowLabelLeft - 30;
constexpr int RowControlWidth = 3975;
constexpr int SliderHeight = 255;
constexpr int ListTop = 3240;
constexpr int ListLabelWidth = 1455;
constexpr int ListHeight = 315;

// The client area's designed place and size.
constexpr int ClientLeft = 2760;
constexpr int ClientTop = 3750;
constexpr int ClientWidth = 7635;
constexpr int ClientHeight = 5070;

// Until the window system has framed the dialog its frame is not known:
// room for borders and a title bar as the main window's designed frame has.
constexpr QMargins EstimatedFrame(3, 31, 4, 3);

// The screen the dialog opens on: the one its designed place is on.
const QScreen *designScreen()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    const Platform::TwipScale scale = Platform::TwipScale::of(primary);
    const QPoint place(scale.pixels(ClientLeft), scale.pixels(ClientTop));
    const QScreen *screen = QGuiApplication::screenAt(place);
    return screen ? screen : primary;
}

// A real in plain decimal with the user's decimal separator, no trailing
// zeros and no decimal part when it is whole: 1.5, 1, 0.3.
QString realText(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

QString valueText(const SliderRow &row, int value)
{
    return rangeOf(row).divisor == 10 ? realText(value / 10.0) : QString::number(value);
}

QString labelText(const SliderRow &row, int value)
{
    return QLatin1String(row.caption) + QLatin1String(": (") + valueText(row, value) + QLatin1Char(')');
}

// The width a line of text needs, its glyphs' overhangs included.
int textWidth(const QFontMetrics &metrics, const QString &text)
{
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// The width the widest of a slider's label texts needs in font.
int widestLabelText(const SliderRow &row, const QFont &font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int value = rangeOf(row).minimum; value <= rangeOf(row).maximum; ++value)
        widest = std::max(widest, textWidth(metrics, labelText(row, value)));
    return widest;
}

// The font one step smaller, or nothing when it is as small as it may get.
std::optional<QFont> smallerFont(QFont font)
{
    constexpr int SmallestPixelSize = 6;
    constexpr double SmallestPointSize = 4.5;
    if (font.pixelSize() > 0) {
        if (font.pixelSize() <= SmallestPixelSize)
            return std::nullopt;
        font.setPixelSize(font.pixelSize() - 1);
    } else {
        if (font.pointSizeF() <= SmallestPointSize)
            return std::nullopt;
        font.setPointSizeF(std::max(SmallestPointSize, font.pointSizeF() - 0.5));
    }
    return font;
}

// The colour mode is the number its text starts with: after blanks, a sign,
// digits with at most one point among them, and an exponent. A text that
// does not start with one reads as 0. The point is always '.', whatever the
// user's locale. A number beyond the range of a double reads as infinity
// when it is too large and as 0 when it is too small.
double leadingNumber(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t end = 0;
    while (end < text.size() && blank(text[end]))
        ++end;
    const bool negative = end < text.size() && text[end] == '-';
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    // from_chars takes a minus sign but no plus sign.
    const std::size_t begin = negative ? end - 1 : end;

    // The power of ten just above the mantissa's first significant digit.
    long magnitude = 0;
    bool significant = false;
    bool mantissa = false;
    for (; end < text.size() && digit(text[end]); ++end) {
        mantissa = true;
        significant = significant || text[end] != '0';
        magnitude += significant;
    }
    if (end < text.size() && text[end] == '.') {
        ++end;
        for (; end < text.size() && digit(text[end]); ++end) {
            mantissa = true;
            if (!significant && text[end] == '0')
                --magnitude;
            significant = significant || text[end] != '0';
        }
    }
    if (!mantissa)
        return 0;

    long exponent = 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t at = end + 1;
        const bool negativeExponent = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (at < text.size() && digit(text[at])) {
            for (; at < text.size() && digit(text[at]); ++at)
                exponent = std::min(exponent * 10 + (text[at] - '0'), 100000L);
            if (negativeExponent)
                exponent = -exponent;
            end = at;
        }
    }

    double value = 0;
    const auto [ptr, error] = std::from_chars(text.data() + begin, text.data() + end, value);
    if (error == std::errc::result_out_of_range) {
        value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
        return negative ? -value : value;
    }
    return value;
}

// A dialog to assistive technology, though a window of its own.
class DialogAccessible : public QAccessibleWidget
{
public:
    explicit DialogAccessible(Dialog *dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog)
    {
    }
};

// Runs one step of loading; a step that fails is given up, and the next
// one runs all the same.
template<typename Step>
void tryStep(Step step)
{
    try {
        step();
    } catch (const RuntimeError &) {
    }
}

} // namespace

Dialog::Dialog(HelixModel &model, QWidget *pickerOwner)
    : m_model(model), m_pickerOwner(pickerOwner), m_scale(Platform::TwipScale::of(designScreen()))
{
    QAccessible::installFactory(accessibleFactory<Dialog, DialogAccessible>);
    setWindowTitle(QStringLiteral("Options"));
    // A window of its own, with a taskbar button and no owner, so the main
    // window can come in front of it; the close box is its only button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // All of it on the screen it opens on, as near its designed place as
    // that allows.
    const QRect client = m_scale.rect(ClientLeft, ClientTop, ClientWidth, ClientHeight);
    setGeometry(Placement::onScreen(client, EstimatedFrame, Platform::availableScreenAreas()));
    setFixedSize(client.size());
    // The platform's dialog font at the design's point size; the usual
    // desktop font is larger and would cut the value labels short.
    QFont dialogFont = font();
    dialogFont.setPixelSize(m_scale.pointsToPixels(Platform::DialogFontPoints));
    setFont(dialogFont);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setGeometry(m_scale.rect(6240, 120, 1215, 375));
    m_aboutButton = new QPushButton(QStringLiteral("About"), this);
    m_aboutButton->setObjectName(QStringLiteral("Command2"));
    m_aboutButton->setGeometry(m_scale.rect(6240, 600, 1215, 375));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_cancelButton->setGeometry(m_scale.rect(6240, 1080, 1215, 375));
    // Neither Enter nor Escape belongs to a button.
    for (QPushButton *button : { m_okButton, m_aboutButton, m_cancelButton }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_okButton, &QPushButton::clicked, this, &Dialog::okClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &Dialog::cancelClicked);
    connect(m_aboutButton, &QPushButton::clicked, this, &Dialog::aboutClicked);

    m_frame1 = new CaptionFrame(QStringLiteral("RUD:"), CaptionBlue, m_scale, this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(m_scale.rect(120, 120, 6015, 4815));
    createSliderRows(m_frame1);
    createColorControls(m_frame1);
    fitValueLabels();

    arrangeTabOrder();
    m_okButton->setFocus();
}

void Dialog::createSliderRows(QWidget *frame)
{
    for (int i = 0; i < SliderCount; ++i) {
        const SliderRow &row = sliderRows[i];
        QLabel *label = new QLabel(labelText(row, rangeOf(row).designValue), frame);
        label->setObjectName(QLatin1String(row.labelName));
        label->setGeometry(m_scale.rect(RowLabelLeft, row.top, row.labelWidth, RowLabelHeight));
        m_valueLabels[i] = label;

        OptionSlider *slider = new OptionSlider(rangeOf(row).minimum, rangeOf(row).maximum, rangeOf(row).designValue, frame);
        slider->setObjectName(QLatin1String(row.sliderName));
        slider->setGeometry(m_scale.rect(RowControlLeft, row.top, RowControlWidth, SliderHeight));
        // Heard as its caption and the value its label shows, the label
        // being the one that labels it.
        slider->setAccessibleName(QLatin1String(row.caption));
        slider->setValueFormat([&row](int value) { return valueText(row, value); }, rangeOf(row).divisor);
        label->setBuddy(slider);
        connect(slider, &OptionSlider::changed, this, [this, i](int value) { sliderChanged(i, value); });
        m_sliders[i] = slider;
    }

    m_listLabel = new QLabel(QStringLiteral("Line colors:"), frame);
    m_listLabel->setObjectName(QStringLiteral("Label5"));
    m_listLabel->setGeometry(m_scale.rect(RowLabelLeft, ListTop, ListLabelWidth, RowLabelHeight));

    QStringList entries;
    for (const ColorSchemes::Scheme &scheme : ColorSchemes::table)
        entries << QLatin1String(scheme.name);
    m_list = new SchemeList(entries, frame);
    m_list->setObjectName(QStringLiteral("Combo2"));
    // Its label to assistive technology; some platforms want a name too.
    m_listLabel->setBuddy(m_list);
    m_list->setAccessibleName(QStringLiteral("Line colors"));
    m_list->setGeometry(m_scale.rect(RowControlLeft, ListTop, RowControlWidth, ListHeight));
    connect(m_list, &SchemeList::picked, this, &Dialog::listPicked);
}

void Dialog::createColorControls(QWidget *frame)
{
    m_frame2 = new CaptionFrame(QStringLiteral("Atom colors"), CaptionBlue, m_scale, frame);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(m_scale.rect(120, 3720, 5775, 975));

    const QString captions[2] = { QStringLiteral("To colors"), QStringLiteral("Random colors") };
    const QRect optionPlaces[2] = { m_scale.rect(120, 240, 1095, 255), m_scale.rect(120, 600, 1575, 255) };
    const ColorValue designColors[2] = { DesignColorA, DesignColorB };
    const QString atoms[2] = { QStringLiteral("A"), QStringLiteral("B") };
    const QRect swatchPlaces[2] = { m_scale.rect(1800, 240, 1755, 315), m_scale.rect(3840, 240, 1755, 315) };
    for (int i = 0; i < 2; ++i) {
        OptionButton *option = new OptionButton(captions[i], m_frame2);
        option->setObjectName(QStringLiteral("Option1"));
        option->setProperty("Index", i);
        option->setGeometry(optionPlaces[i]);
        m_options[i] = option;

        ColorSwatch *swatch = new ColorSwatch(designColors[i], m_frame2);
        swatch->setObjectName(QStringLiteral("Combo1"));
        swatch->setProperty("Index", i);
        swatch->move(swatchPlaces[i].topLeft());
        swatch->setBoxSize(swatchPlaces[i].size());
        swatch->setAccessibleName(QStringLiteral("Color of atom ") + atoms[i]);
        connect(swatch, &ColorSwatch::pickRequested, this, [this, i] { colorButtonClicked(i, m_swatches[i]); });
        m_swatches[i] = swatch;

        QPushButton *button = swatch->button();
        button->setObjectName(QStringLiteral("Command1"));
        button->setProperty("Index", i);
        button->setAccessibleName(QStringLiteral("Choose color of atom ") + atoms[i]);
        connect(button, &QPushButton::clicked, this, [this, i] { colorButtonClicked(i, m_colorButtons[i]); });
        m_colorButtons[i] = button;
    }
    // Selected at design, before anything listens.
    m_options[0]->setChecked(true);

    // The two buttons are one group kept here, since loading clears both.
    for (int i = 0; i < 2; ++i) {
        connect(m_options[i], &QAbstractButton::toggled, this, [this, i](bool checked) {
            if (!checked)
                return;
            m_options[1 - i]->setChecked(false);
            optionClicked(i);
        });
    }
}

void Dialog::arrangeTabOrder()
{
    QWidget *const order[] = {
        m_okButton, m_cancelButton, m_options[0], m_options[1], m_swatches[0], m_swatches[1],
        m_sliders[0], m_sliders[1], m_sliders[2], m_sliders[3], m_list, m_sliders[4],
        m_colorButtons[0], m_colorButtons[1], m_aboutButton, m_sliders[5], m_sliders[6], m_sliders[7],
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Dialog::fitValueLabels()
{
    // Every text a label can show fits it whole, never cut short: the
    // label widens from its designed width up to its room before the
    // slider, and a text too wide even for that, or too tall for the
    // designed row, gets a smaller font.
    for (int i = 0; i < SliderCount; ++i) {
        QLabel *label = m_valueLabels[i];
        if (!label)
            return;
        const SliderRow &row = sliderRows[i];
        const int room = m_scale.pixels(RowLabelLeft + ValueLabelRoom) - m_scale.pixels(RowLabelLeft);
        label->setFont(QFont());
        QFont font = label->font();
        int needed = widestLabelText(row, font);
        while (needed > room || QFontMetrics(font).height() > label->height()) {
            const std::optional<QFont> smaller = smallerFont(font);
            if (!smaller)
                break;
            font = *smaller;
            needed = widestLabelText(row, font);
        }
        if (font != label->font())
            label->setFont(font);
        const int designWidth = m_scale.rect(RowLabelLeft, row.top, row.labelWidth, RowLabelHeight).width();
        label->resize(std::clamp(needed, designWidth, room), label->height());
    }
}

void Dialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        fitValueLabels();
    QWidget::changeEvent(event);
}

bool Dialog::randomColorsSelected() const
{
    return m_options[1]->isChecked();
}

void Dialog::LoadThing()
{
    // The atom colours come from the swatches, not from the model.
    tryStep([&] {
        m_snapshot.ColorA = m_swatches[0]->backgroundColor();
        m_snapshot.ColorB = m_swatches[1]->backgroundColor();
    });
    // Cleared by code, which runs nothing, so that the colour mode chosen
    // last always runs the buttons' handler.
    tryStep([&] {
        m_options[0]->setChecked(false);
        m_options[1]->setChecked(false);
    });
    tryStep([&] {
        m_snapshot.Sov = m_model.Sov();
        m_snapshot.Fart = m_model.Fart();
        m_snapshot.Tilt = m_model.Angle() * 3;
        m_snapshot.Atom = m_model.Atom();
        m_snapshot.ListIndex = m_model.ListIndex();
    });
    // Runs the list's handler only if the entry changes.
    tryStep([&] { m_list->setListIndex(m_snapshot.ListIndex); });
    tryStep([&] {
        m_snapshot.LineSpace = m_model.LineSpace();
        m_snapshot.Degrees = m_model.Degrees();
        m_snapshot.DNAWidth = m_model.DNAWidth();
        m_snapshot.NumberOfLines = m_model.NumberOfLines();
    });
    // One step per slider: a value it refuses leaves that slider, its label
    // and the model as they were; a value between two positions is replaced
    // by the rounded position's.
    tryStep([&] { m_sliders[0]->setCheckedValue(m_snapshot.Sov); });
    tryStep([&] { m_sliders[1]->setCheckedValue(RoundToInt16(m_snapshot.Fart * 10)); });
    tryStep([&] { m_sliders[2]->setCheckedValue(m_snapshot.Atom); });
    tryStep([&] { m_sliders[3]->setCheckedValue(RoundToInt16(m_snapshot.Tilt)); });
    tryStep([&] { m_sliders[4]->setCheckedValue(RoundToInt16(m_snapshot.LineSpace * 10)); });
    tryStep([&] { m_sliders[5]->setCheckedValue(m_snapshot.Degrees); });
    tryStep([&] { m_sliders[6]->setCheckedValue(m_snapshot.DNAWidth); });
    tryStep([&] { m_sliders[7]->setCheckedValue(m_snapshot.NumberOfLines); });
    // Both buttons are clear, so this always runs the buttons' handler.
    tryStep([&] { m_options[leadingNumber(m_model.C()) == 0 ? 0 : 1]->setChecked(true); });
}

void Dialog::loadStoredColors(const SettingLookup &lookup)
{
    if (lookup(SettingKeys::key(SettingKeys::ColorA)))
        m_swatches[0]->setBackgroundColor(m_model.ColorA());
    if (lookup(SettingKeys::key(SettingKeys::ColorB)))
        m_swatches[1]->setBackgroundColor(m_model.ColorB());
}

void Dialog::sliderChanged(int slider, int value)
{
    const SliderRow &row = sliderRows[slider];
    m_valueLabels[slider]->setText(labelText(row, value));
    row.apply(m_model, value);
}

void Dialog::optionClicked(int index)
{
    const bool fixedColors = m_options[0]->isChecked();
    for (QPushButton *button : m_colorButtons)
        button->setEnabled(fixedColors);
    if (index == 0) {
        m_model.SetColor(m_swatches[0]->backgroundColor(), 0);
        m_model.SetColor(m_swatches[1]->backgroundColor(), 1);
    }
    m_model.setC(index == 0 ? "0" : "1");
}

void Dialog::listPicked(int index)
{
    // Cancel therefore keeps the latest scheme.
    m_snapshot.ListIndex = std::int16_t(index);
    m_model.setListIndex(std::int16_t(index));
}

void Dialog::colorButtonClicked(int index, QWidget *opener)
{
    // Every opening starts afresh: no preset colour, sixteen black custom
    // colours.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::black);
    // The picker belongs to the main window and blocks only that; this
    // dialog stays usable, and may even be closed, meanwhile.
    QPointer<Dialog> self(this);
    QColorDialog picker(m_pickerOwner);
    picker.setOption(QColorDialog::DontUseNativeDialog);
    picker.setWindowModality(Qt::WindowModal);
    picker.setCurrentColor(Qt::black);
    const bool accepted = picker.exec() == QDialog::Accepted;
    if (accepted) {
        const ColorValue color = Platform::toColorValue(picker.selectedColor());
        // Closed while the picker was open: the colour goes to its successor.
        Dialog *dialog = self ? self.data() : Dialog::instance();
        dialog->applyPickedColor(index, color);
    }
    // The main window, the picker's owner, became the active window as the
    // picker closed. A keyboard user goes on where the pick started, in
    // this dialog if it is still on screen; a refused pick leaves it where
    // it is in the window order all the same.
    if (!self || !self->isVisible())
        return;
    self->activateWindow();
    opener->setFocus(Qt::OtherFocusReason);
}

void Dialog::applyPickedColor(int index, ColorValue color)
{
    m_swatches[index]->setBackgroundColor(color);
    m_model.SetColor(color, std::int16_t(index));
    // Back in front of the main window, which owned the picker.
    show();
    raise();
    activateWindow();
}

std::string Dialog::optionText() const
{
    return m_options[0]->isChecked() ? "0" : "1";
}

void Dialog::okClicked()
{
    Save(optionText());
    hide();
}

void Dialog::cancelClicked()
{
    // The colour mode is not restored, so OptionText follows the buttons.
    const std::string text = optionText();
    m_model.SetColor(m_snapshot.ColorA, 0);
    m_model.SetColor(m_snapshot.ColorB, 1);
    m_model.setSov(m_snapshot.Sov);
    m_model.setFart(m_snapshot.Fart);
    m_model.setAngle(m_snapshot.Tilt / 3);
    m_model.setAtom(m_snapshot.Atom);
    m_model.setListIndex(m_snapshot.ListIndex);
    m_model.setLineSpace(m_snapshot.LineSpace);
    m_model.setDegrees(m_snapshot.Degrees);
    m_model.setDNAWidth(m_snapshot.DNAWidth);
    m_model.setNumberOfLines(m_snapshot.NumberOfLines);
    Save(text);
    hide();
}

void Dialog::closeEvent(QCloseEvent *event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    cancelClicked();
    event->accept();
    // Destroyed once back in the event pump; the next reference, which the
    // animation loop makes at its next frame, creates a new dialog in its
    // design state, so random colouring stops until the next LoadThing.
    Q_EMIT discarded();
    deleteLater();
}

void Dialog::aboutClicked()
{
    // The About box's loop runs nested in this handler.
    QPointer<Dialog> self(this);
    Q_EMIT aboutRequested();
    // The button lost the focus while the box disabled this dialog. The
    // keyboard goes on from it, and shows that it does, however the box
    // was reached.
    if (!self || !isVisible())
        return;
    activateWindow();
    setAttribute(Qt::WA_KeyboardFocusChange);
    m_aboutButton->setFocus(Qt::OtherFocusReason);
}

void Dialog::Save(const std::string &OptionText)
{
    saveSettings(StoredSettings::optionTexts(m_model.options(), OptionText), this);
}
