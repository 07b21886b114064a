#include "options/dialog.h"

#include "helix/colorschemes.h"
#include "options/captionframe.h"
#include "options/colorswatch.h"
#include "options/optionbutton.h"
#include "options/optionslider.h"
#include "app/rounding.h"
#include "app/runtimeerror.h"
#include "platform/qcolorvalue.h"
#include "platform/twips.h"
#include "options/schemelist.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "settings/storedsettings.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

using Platform::twipsRect;

constexpr ColorValue CaptionBlue = 0x00FF0000;
constexpr ColorValue DesignColorA = 0x00FF0000; // blue
constexpr ColorValue DesignColorB = 0x000000FF; // red

struct SliderRow
{
    const char *sliderName;
    const char *labelName;
    int top;
    int labelWidth;
    int minimum;
    int maximum;
    int designValue;
    const char *prefix;
    bool tenths; // the value shown and given is the slider's value / 10
    void (*apply)(HelixModel &model, int value);
};

// In the order of the sliders' names. The label of HScroll5 is Label6:
// Label5 belongs to the scheme list.
constexpr SliderRow sliderRows[] = {
    { "HScroll1", "Label1", 360, 1335, 0, 100, 0, "Sleep: (", false,
      [](HelixModel &m, int v) { m.setSov(std::int16_t(v)); } },
    { "HScroll2", "Label2", 720, 1335, 1, 40, 10, "Speed: (", true,
      [](HelixModel &m, int v) { m.setFart(v / 10.0); } },
    { "HScroll3", "Label3", 1080, 1335, 1, 10, 3, "Atom width: (", false,
      [](HelixModel &m, int v) { m.setAtom(std::int16_t(v)); } },
    // The slider shows the tilt; the model's Angle is a third of it.
    { "HScroll4", "Label4", 1440, 1335, 0, 90, 5, "Angle: (", false,
      [](HelixModel &m, int v) { m.setAngle(v / 3.0); } },
    { "HScroll5", "Label6", 1800, 1455, 10, 70, 10, "Line space: (", true,
      [](HelixModel &m, int v) { m.setLineSpace(v / 10.0); } },
    { "HScroll6", "Label7", 2160, 1455, 0, 360, 10, "For each line: (", false,
      [](HelixModel &m, int v) { m.setDegrees(std::int16_t(v)); } },
    { "HScroll7", "Label8", 2520, 1455, 0, 150, 50, "RUD Width: (", false,
      [](HelixModel &m, int v) { m.setDNAWidth(std::int16_t(v)); } },
    { "HScroll8", "Label9", 2880, 1575, 10, 300, 50, "Number of lines: (", false,
      [](HelixModel &m, int v) { m.setNumberOfLines(std::int16_t(v)); } },
};

constexpr int RowLabelLeft = 120;
constexpr int RowLabelHeight = 255;
constexpr int ValueLabelRoom = 1920 - 120 - 30;
constexpr int RowControlLeft = 1920;
constexpr int RowControlWidth = 3975;
constexpr int SliderHeight = 255;
constexpr int ListTop = 3240;
constexpr int ListLabelWidth = 1455;
constexpr int ListHeight = 315;

// A real in plain decimal with the user's decimal separator, no trailing
// zeros and no decimal part when it is whole: 1.5, 1, 0.3.
QString realText(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

QString labelText(const SliderRow &row, int value)
{
    const QString number = row.tenths ? realText(value / 10.0) : QString::number(value);
    return QLatin1String(row.prefix) + number + QLatin1Char(')');
}

// The colour mode is the number its text starts with; a text that does not
// start with one reads as 0.
double leadingNumber(const std::string &text)
{
    std::size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    std::size_t end = begin;
    const auto digits = [&] {
        const std::size_t from = end;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        return end > from;
    };
    if (end < text.size() && (text[end] == '+' || text[end] == '-'))
        ++end;
    bool mantissa = digits();
    if (end < text.size() && text[end] == '.') {
        ++end;
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return 0;
    const std::size_t beforeExponent = end;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        ++end;
        if (end < text.size() && (text[end] == '+' || text[end] == '-'))
            ++end;
        if (!digits())
            end = beforeExponent;
    }
    return std::strtod(text.substr(begin, end - begin).c_str(), nullptr);
}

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
    : m_model(model), m_pickerOwner(pickerOwner)
{
    setWindowTitle(QStringLiteral("Options"));
    // A window of its own, with a taskbar button and no owner, so the main
    // window can come in front of it; the close box is its only button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    const QRect client = twipsRect(2760, 3750, 7635, 5070);
    setGeometry(client);
    setFixedSize(client.size());
    // The layout is made for an 8-point dialog font, 11 pixels high; the
    // usual desktop font is larger and would cut the value labels short.
    QFont dialogFont = font();
    dialogFont.setPixelSize(11);
    setFont(dialogFont);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setGeometry(twipsRect(6240, 120, 1215, 375));
    m_aboutButton = new QPushButton(QStringLiteral("About"), this);
    m_aboutButton->setObjectName(QStringLiteral("Command2"));
    m_aboutButton->setGeometry(twipsRect(6240, 600, 1215, 375));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_cancelButton->setGeometry(twipsRect(6240, 1080, 1215, 375));
    // Neither Enter nor Escape belongs to a button.
    for (QPushButton *button : { m_okButton, m_aboutButton, m_cancelButton }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_okButton, &QPushButton::clicked, this, &Dialog::okClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &Dialog::cancelClicked);
    connect(m_aboutButton, &QPushButton::clicked, this, &Dialog::aboutClicked);

    m_frame1 = new CaptionFrame(QStringLiteral("RUD:"), CaptionBlue, this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(twipsRect(120, 120, 6015, 4815));
    createSliderRows(m_frame1);
    createColorControls(m_frame1);

    arrangeTabOrder();
    m_okButton->setFocus();
}

void Dialog::createSliderRows(QWidget *frame)
{
    for (int i = 0; i < SliderCount; ++i) {
        const SliderRow &row = sliderRows[i];
        QLabel *label = new QLabel(labelText(row, row.designValue), frame);
        label->setObjectName(QLatin1String(row.labelName));
        // The label may run on up to its slider: the widest values do not
        // fit the designed widths in the fonts found on most desktops.
        label->setGeometry(twipsRect(RowLabelLeft, row.top, std::max(row.labelWidth, ValueLabelRoom), RowLabelHeight));
        m_valueLabels[i] = label;

        OptionSlider *slider = new OptionSlider(row.minimum, row.maximum, row.designValue, frame);
        slider->setObjectName(QLatin1String(row.sliderName));
        slider->setGeometry(twipsRect(RowControlLeft, row.top, RowControlWidth, SliderHeight));
        connect(slider, &OptionSlider::changed, this, [this, i](int value) { sliderChanged(i, value); });
        m_sliders[i] = slider;
    }

    m_listLabel = new QLabel(QStringLiteral("Line colors:"), frame);
    m_listLabel->setObjectName(QStringLiteral("Label5"));
    m_listLabel->setGeometry(twipsRect(RowLabelLeft, ListTop, ListLabelWidth, RowLabelHeight));

    QStringList entries;
    for (const ColorSchemes::Scheme &scheme : ColorSchemes::table)
        entries << QLatin1String(scheme.name);
    m_list = new SchemeList(entries, frame);
    m_list->setObjectName(QStringLiteral("Combo2"));
    m_list->setGeometry(twipsRect(RowControlLeft, ListTop, RowControlWidth, ListHeight));
    connect(m_list, &SchemeList::picked, this, &Dialog::listPicked);
}

void Dialog::createColorControls(QWidget *frame)
{
    m_frame2 = new CaptionFrame(QStringLiteral("Atom colors"), CaptionBlue, frame);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(twipsRect(120, 3720, 5775, 975));

    const QString captions[2] = { QStringLiteral("To colors"), QStringLiteral("Random colors") };
    const QRect optionPlaces[2] = { twipsRect(120, 240, 1095, 255), twipsRect(120, 600, 1575, 255) };
    const ColorValue designColors[2] = { DesignColorA, DesignColorB };
    const QRect swatchPlaces[2] = { twipsRect(1800, 240, 1755, 315), twipsRect(3840, 240, 1755, 315) };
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
        m_swatches[i] = swatch;

        QPushButton *button = swatch->button();
        button->setObjectName(QStringLiteral("Command1"));
        button->setProperty("Index", i);
        connect(button, &QPushButton::clicked, this, [this, i] { colorButtonClicked(i); });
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

void Dialog::colorButtonClicked(int index)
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
    if (picker.exec() != QDialog::Accepted)
        return;
    const ColorValue color = Platform::toColorValue(picker.selectedColor());
    // Closed while the picker was open: the colour goes to its successor.
    Dialog *dialog = self ? self.data() : Dialog::instance();
    dialog->applyPickedColor(index, color);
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
    Q_EMIT aboutRequested();
}

void Dialog::Save(const std::string &OptionText)
{
    for (const auto &[id, text] : StoredSettings::optionTexts(m_model.options(), OptionText))
        SettingsStore::write(SettingKeys::key(id), text);
}
