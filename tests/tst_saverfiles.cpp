// The screen saver's settings description, as the classic collection's
// settings program reads it: every flag it passes is one the program takes,
// and every slider has the Options dialog's range, step and first-run value.
#include "app/commandline.h"
#include "helix/colorschemes.h"
#include "helix/helixmodel.h"
#include "helix/optionranges.h"
#include "options/dialog.h"
#include "options/optionslider.h"
#include "options/schemelist.h"
#include "saver/saveroptions.h"
#include "settings/runoverrides.h"
#include "settings/storedsettings.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// What the description holds, read once.
struct Slider
{
    // A template: argumentsAt() puts a value where the % stands and splits the result at spaces,
    // so "--speed %" at 2.5 gives the two arguments --speed and 2.5.
    QString arg;
    // In the unit the flag takes, not in slider positions; a slider that moves in tenths has a
    // tenth of the control's number here.
    double low = 0;
    double high = 0;
    double defaultValue = 0;
};

struct Choice
{
    // Compared with the text of the dialog's scheme list.
    QString label;
    // The flags this choice adds to the command, parted by spaces. Empty means the choice passes
    // nothing and leaves the result to the command's own arguments.
    QString argSet;
};

struct Description
{
    QString name;
    QString command;
    // Inserting an id a second time replaces the first entry, so a repeated id shows up as a count
    // that is too low.
    QMap<QString, Slider> sliders; // by id
    // In file order, which the tests rely on: the position in the list is the scheme's number.
    QList<Choice> schemes;
    // In file order too: the first entry passes no flag, and the entry at index n asks for zoom n.
    QList<Choice> zooms;
    QMap<QString, QString> booleans; // id to arg-set
    QString text;
    // Empty after a complete read; otherwise the reason the other members are empty or only partly
    // filled.
    QString error;
};

// Parses the file on the first call and hands out the same object after that, so references into
// it stay valid between tests. It doesn't fail by itself: a caller that needs a complete read
// checks error.
const Description &description()
{
    static const Description read = [] {
        Description d;
        QFile file(QStringLiteral(VRILLANE_SAVER_SETTINGS));
        if (!file.open(QIODevice::ReadOnly)) {
            d.error = QStringLiteral("cannot read ") + file.fileName();
            return d;
        }
        QXmlStreamReader xml(&file);
        // Kept outside the loop because an option element doesn't name its select: the id of the
        // select opened last decides which list the option joins.
        QString select;
        while (!xml.atEnd()) {
            // Nesting isn't tracked; elements are told apart by name alone, wherever they stand in
            // the file.
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            const auto value = [&](const char *name) { return a.value(QLatin1String(name)).toString(); };
            if (xml.name() == QLatin1String("screensaver")) {
                d.name = value("name");
            } else if (xml.name() == QLatin1String("command")) {
                d.command = value("arg");
            } else if (xml.name() == QLatin1String("number")) {
                d.sliders.insert(value("id"), { value("arg"), value("low").toDouble(), value("high").toDouble(),
                                                value("default").toDouble() });
            } else if (xml.name() == QLatin1String("select")) {
                select = value("id");
            } else if (xml.name() == QLatin1String("option")) {
                (select == QLatin1String("zoom") ? d.zooms : d.schemes).append({ value("_label"), value("arg-set") });
            } else if (xml.name() == QLatin1String("boolean")) {
                d.booleans.insert(value("id"), value("arg-set"));
            } else if (xml.name() == QLatin1String("_description")) {
                // This moves the reader on to the element's end tag, and a child element inside
                // the text would count as a read error.
                d.text = xml.readElementText().trimmed();
            }
        }
        // Malformed XML also makes atEnd() true, so the loop ends early and what was read until
        // then is kept beside the error.
        if (xml.hasError())
            d.error = xml.errorString();
        return d;
    }();
    return read;
}

// The arguments of a slider's arg at value, as the settings program makes them.
QStringList argumentsAt(const QString &arg, double value)
{
    QString text = arg;
    // The format 'g' drops trailing zeros, so 30 becomes "30" and not "30.0000", while 0.5 stays
    // "0.5".
    text.replace(QLatin1Char('%'), QString::number(value, 'g', 6));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The command's own arguments, as the settings program passes them.
QStringList commandArguments()
{
    return description().command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The exit status the parser settles on, or nullopt when it accepts the arguments and the program
// would go on to run. The program's name goes first, in the place it has on a real command line.
std::optional<int> runStatus(const QStringList &arguments)
{
    const CommandLine::Outcome outcome = CommandLine::parse(QStringList{ QStringLiteral("vrillane") } + arguments);
    return outcome.exitStatus;
}

TEST(SaverSettings, describesVrillaneStartedOnTheRootWindow)
{
    const Description &d = description();
    // Checked first and fatal, since a file that can't be read would make the checks below fail
    // for a misleading reason.
    ASSERT_EQ(d.error.toStdString(), "");
    EXPECT_EQ(d.name, QStringLiteral("vrillane"));
    EXPECT_EQ(d.command, QStringLiteral("--root --defaults"));
    EXPECT_FALSE(d.text.isEmpty());
    // As many as the cases of SaverSettingsSliderTest, so a slider added to the description fails
    // here until the count is changed, a reminder to give it a case there.
    EXPECT_EQ(d.sliders.size(), 8);
}

// A first run's options as the dialog shows them once loaded.
class SaverSettingsSliderTest : public ::testing::TestWithParam<std::pair<const char *, const char *>>
{
protected:
    void SetUp() override
    {
        // The model gets its options before its lines, colours and tilt are set up, and is
        // complete before the dialog is built on it and loaded.
        model.storeFields(StoredSettings::defaultOptions());
        model.allocateLines();
        model.SetColors(HelixModel::True);
        model.updateTiltFactor();
        dialog = std::make_unique<Dialog>(model);
        dialog->LoadThing();
    }

    // Declared before the dialog, so it is destroyed after the dialog that was built on it.
    HelixModel model;
    std::unique_ptr<Dialog> dialog;
};

TEST_P(SaverSettingsSliderTest, hasTheDialogsRangeAndFirstRunValue)
{
    const auto [id, sliderName] = GetParam();
    // Needed before value(), which would answer an unknown id with a Slider of zeros.
    ASSERT_TRUE(description().sliders.contains(QLatin1String(id))) << id;
    const Slider &slider = description().sliders.value(QLatin1String(id));
    const OptionSlider *control = dialog->findChild<OptionSlider *>(QLatin1String(sliderName));
    ASSERT_NE(control, nullptr);
    // The speed and line space sliders move in tenths.
    const bool tenths = slider.arg.startsWith(QLatin1String("--speed "))
            || slider.arg.startsWith(QLatin1String("--line-space "));
    // A double, so that the divisions below keep their fraction: position 25 of a slider in tenths
    // is 2.5.
    const double divisor = tenths ? 10 : 1;
    EXPECT_DOUBLE_EQ(slider.low, control->minimum() / divisor);
    EXPECT_DOUBLE_EQ(slider.high, control->maximum() / divisor);
    EXPECT_DOUBLE_EQ(slider.defaultValue, control->value() / divisor);

    // The program takes the ends and the default, and nothing a step past them.
    for (const double value : { slider.low, slider.high, slider.defaultValue })
        EXPECT_EQ(runStatus(QStringList{ QStringLiteral("--root") } + argumentsAt(slider.arg, value)), std::nullopt)
                << slider.arg.toStdString() << " " << value;
    // One step is 0.1 for the sliders in tenths and 1 for the others. Status 2 is the parser's
    // refusal.
    for (const double value : { slider.low - 1 / divisor, slider.high + 1 / divisor })
        EXPECT_EQ(runStatus(QStringList{ QStringLiteral("--root") } + argumentsAt(slider.arg, value)), 2)
                << slider.arg.toStdString() << " " << value;
}

// Pairs a slider's id in the description with the object name of its control in the dialog. The id
// also becomes the test's name, so it must be unique and hold no characters such as hyphens.
INSTANTIATE_TEST_SUITE_P(SaverSettings, SaverSettingsSliderTest,
                         ::testing::Values(std::pair{ "sleep", "HScroll1" }, std::pair{ "speed", "HScroll2" },
                                           std::pair{ "atom", "HScroll3" }, std::pair{ "tilt", "HScroll4" },
                                           std::pair{ "linespace", "HScroll5" },
                                           std::pair{ "foreachline", "HScroll6" }, std::pair{ "width", "HScroll7" },
                                           std::pair{ "lines", "HScroll8" }),
                         [](const auto &info) { return std::string(info.param.first); });

// Uses the fixture for its model and dialog alone; outside a TEST_P there is no parameter, so
// GetParam() must not be called here.
TEST_F(SaverSettingsSliderTest, schemesAreTheDialogsListInOrder)
{
    const QList<Choice> &schemes = description().schemes;
    const SchemeList *list = dialog->findChild<SchemeList *>(QStringLiteral("Combo2"));
    ASSERT_NE(list, nullptr);
    // Fatal, because the loop indexes both lists with the same i.
    ASSERT_EQ(schemes.size(), list->count());
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_EQ(schemes[i].label, list->itemText(i)) << i;
        // The first run's scheme is the one that passes nothing.
        if (i == list->ListIndex()) {
            EXPECT_EQ(schemes[i].argSet, QString()) << i;
            continue;
        }
        EXPECT_EQ(schemes[i].argSet, QStringLiteral("--scheme %1").arg(i));
        const CommandLine::Outcome outcome = CommandLine::parse(
                QStringList{ QStringLiteral("vrillane"), QStringLiteral("--root") }
                + schemes[i].argSet.split(QLatin1Char(' ')));
        ASSERT_EQ(outcome.exitStatus, std::nullopt) << i;
        ASSERT_EQ(outcome.request.overrides.size(), 1u);
        // The override carries the number as text: entry 3 passes "--scheme 3" and must arrive as
        // "3".
        EXPECT_EQ(outcome.request.overrides.front().second, std::to_string(i));
    }
}

TEST(SaverSettings, colourModeIsABooleanTheProgramTakes)
{
    ASSERT_EQ(description().booleans.size(), 1);
    const QString argSet = description().booleans.first();
    EXPECT_EQ(argSet, QStringLiteral("--random-colors"));
    EXPECT_EQ(runStatus({ QStringLiteral("--root"), argSet }), std::nullopt);
    // Unchecked, the first run's: fixed colours.
    EXPECT_EQ(StoredSettings::defaultOptions().C, "0");
}

// What the panel shows is what the saver draws, whatever the main window's
// Options dialog stored: a control at its default passes no flag, so the
// command itself must give the panel's defaults.
namespace PanelAgreement {

using namespace SettingKeys;

// A store with every option away from the panel's default.
const StoredSettings::Texts &storedElsewhere()
{
    // Any of these values turning up in a result means the stored options got past the command's
    // --defaults.
    static const StoredSettings::Texts texts = {
        { Sleep, "50" }, { Speed, "3" }, { Atom, "7" }, { Angle, "20" }, { LineSpace, "4" }, { Degrees, "100" },
        { DNAWidth, "120" }, { NumberOfLines, "200" }, { ListIndex, "5" }, { Option, "1" }, { ColorA, "65280" },
        { ColorB, "16776960" },
    };
    return texts;
}

// The options the saver draws with for these arguments after the command's.
std::pair<HelixOptions, CommandLine::Request> drawnWith(const QStringList &controls)
{
    // The controls' flags follow the command's, in the order the settings program gives them, so
    // this also tests that --defaults doesn't undo a flag that comes after it.
    const CommandLine::Outcome outcome =
            CommandLine::parse(QStringList{ QStringLiteral("vrillane") } + commandArguments() + controls);
    EXPECT_EQ(outcome.exitStatus, std::nullopt) << outcome.standardError.toStdString();
    // Two layers of lookup: the stored texts lie over a source that finds nothing, and the command
    // line's overrides go on top of both, so an override wins over the store.
    const SettingLookup stored = RunOverrides::over(storedElsewhere(), [](const SettingKey &) {
        return std::optional<std::string>();
    });
    return { SaverOptions::read(RunOverrides::over(outcome.request.overrides, stored), 159), outcome.request };
}

OptionRanges::Id rangeOf(const QString &id)
{
    static const QMap<QString, OptionRanges::Id> ranges = {
        { QStringLiteral("sleep"), OptionRanges::Sleep }, { QStringLiteral("speed"), OptionRanges::Speed },
        { QStringLiteral("atom"), OptionRanges::Atom }, { QStringLiteral("tilt"), OptionRanges::Tilt },
        { QStringLiteral("linespace"), OptionRanges::LineSpace },
        { QStringLiteral("foreachline"), OptionRanges::Degrees },
        { QStringLiteral("width"), OptionRanges::DNAWidth }, { QStringLiteral("lines"), OptionRanges::NumberOfLines },
    };
    // An id that isn't in the table gives Count, so a new slider needs an entry here as well.
    return ranges.value(id, OptionRanges::Count);
}

// The slider value the saver's options stand for.
double shownValue(const HelixOptions &options, const QString &id)
{
    const OptionRanges::Id range = rangeOf(id);
    const std::optional<int> position = OptionRanges::position(options, range);
    // Converted to double before dividing, so a position in tenths keeps its fraction; -1 stands
    // for options that have no position in the range.
    return position ? double(*position) / OptionRanges::range(range).divisor : -1;
}

TEST(SaverPanel, everyControlAtItsDefaultDrawsThePanelsDefaults)
{
    const auto [options, request] = drawnWith({});
    for (auto it = description().sliders.begin(); it != description().sliders.end(); ++it)
        EXPECT_DOUBLE_EQ(shownValue(options, it.key()), it->defaultValue) << it.key().toStdString();
    // The scheme that passes nothing, fixed colours of a first run, the zoom that fits.
    int plainScheme = -1;
    // If no scheme passes nothing, plainScheme stays -1; if several did, the last would count.
    for (int i = 0; i < description().schemes.size(); ++i) {
        if (description().schemes[i].argSet.isEmpty())
            plainScheme = i;
    }
    EXPECT_EQ(options.ListIndex, plainScheme);
    EXPECT_FALSE(SaverOptions::randomColors(options));
    EXPECT_EQ(options.ColorA, SaverOptions::DesignColorA);
    EXPECT_EQ(options.ColorB, SaverOptions::DesignColorB);
    ASSERT_FALSE(description().zooms.isEmpty());
    EXPECT_EQ(description().zooms.first().argSet, QString());
    EXPECT_EQ(request.zoom, 0);
}

TEST(SaverPanel, aControlMovedDrawsWhatItShows)
{
    for (auto it = description().sliders.begin(); it != description().sliders.end(); ++it) {
        // Both ends are tried, so at least one of them differs from the default and proves that
        // the flag has an effect.
        for (const double value : { it->low, it->high }) {
            const HelixOptions options = drawnWith(argumentsAt(it->arg, value)).first;
            EXPECT_DOUBLE_EQ(shownValue(options, it.key()), value) << it.key().toStdString();
        }
    }
    for (int i = 0; i < description().schemes.size(); ++i) {
        const QString &argSet = description().schemes[i].argSet;
        // Splitting an empty string would give one empty argument instead of none.
        const QStringList controls = argSet.isEmpty() ? QStringList() : argSet.split(QLatin1Char(' '));
        EXPECT_EQ(drawnWith(controls).first.ListIndex, i) << i;
    }
    EXPECT_TRUE(SaverOptions::randomColors(drawnWith(description().booleans.values()).first));
    // The entry without a flag and zooms 1 to 8; fatal because the loop uses the zoom as the
    // index.
    ASSERT_EQ(description().zooms.size(), 9);
    for (int zoom = 1; zoom <= 8; ++zoom) {
        const QString &argSet = description().zooms[zoom].argSet;
        EXPECT_EQ(drawnWith(argSet.split(QLatin1Char(' '))).second.zoom, zoom) << argSet.toStdString();
    }
}

} // namespace PanelAgreement

// The real program takes every flag of the description at once: it gets as
// far as looking for the X display.
TEST(SaverSettings, theProgramTakesEveryFlagAtOnce)
{
    QStringList arguments = commandArguments();
    for (const Slider &slider : description().sliders)
        arguments += argumentsAt(slider.arg, slider.high);
    // The last scheme, like the last zoom below, has to be one that passes a flag, or the split
    // would add an empty argument.
    arguments += description().schemes.last().argSet.split(QLatin1Char(' '));
    ASSERT_FALSE(description().zooms.isEmpty());
    arguments += description().zooms.last().argSet.split(QLatin1Char(' '));
    arguments += description().booleans.values();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display the run ends by itself soon after the arguments are accepted, even on a
    // machine with a desktop. The window variable goes too, so that a test started from within a
    // saver behaves the same.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VRILLANE_BINARY), arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 2);
    // The exit status alone proves nothing, as refused arguments also end with 2; this message
    // shows the program got past them.
    EXPECT_TRUE(program.readAllStandardError().contains("no X display can be reached"))
            << arguments.join(QLatin1Char(' ')).toStdString();
}

} // namespace
