/*
 * Turns the program's arguments into an Outcome: either a text to print with an exit status, or a
 * Request that says where to draw and which helix options to override for this run. parse lets
 * answeredAtOnce settle malformed lines, --help and --version; then readHelixOptions fills the
 * overrides and readTarget the target, zoom and frame limit, the first error ending the reading.
 * Slider values are rewritten as the texts the stored settings use. withoutQtOptions and
 * dropIgnoredOptions are separate passes that thin out an argument list.
 */
#include "app/commandline.h"

#include "app/rounding.h"
#include "helix/colorschemes.h"
#include "helix/optionranges.h"
#include "saver/saverlayout.h"
#include "saver/saveroptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#ifndef VRILLANE_VERSION
#error "VRILLANE_VERSION comes from the project's version in CMake"
#endif

namespace CommandLine {

namespace {

const QString &programName()
{
    static const QString name = QStringLiteral("vrillane");
    return name;
}

// What the user typed, as a message quotes it back: cut to a few dozen
// characters, so that a pasted page makes a line and not a screenful, and
// with control characters shown as '?', so that the message stays one line.
QString quoted(const QString &text)
{
    // Counted in UTF-16 units: a text of 40 is shown whole, one of 41 becomes its first 40 and
    // three dots.
    constexpr qsizetype kept = 40;
    QString shown = text;
    if (shown.size() > kept) {
        qsizetype end = kept;
        // A character outside the 16-bit range takes two units. If the cut would fall between them
        // the first half goes too, so 39 units are kept and no half character is printed.
        if (shown.at(end - 1).isHighSurrogate())
            --end;
        shown = shown.left(end) + QStringLiteral("...");
    }
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return QLatin1Char('\'') + shown + QLatin1Char('\'');
}

QString usageError(const QString &message)
{
    return programName() + QStringLiteral(": ") + message + QStringLiteral("\nTry '") + programName()
           + QStringLiteral(" --help' for more information.\n");
}

// The argument as typed, for an option the parser names without its dashes.
QString spelledOption(const QStringList &arguments, const QString &name)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        // Value and dashes both come off for the comparison: --colour=3 and -colour=3 each give
        // colour. The return below gives back the typed dashes without the value.
        QString bare = argument.section(QLatin1Char('='), 0, 0);
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (argument.startsWith(QLatin1Char('-')) && bare == name)
            return argument.section(QLatin1Char('='), 0, 0);
    }
    // Reached when no argument matches; the usual spelling is made up instead, by the length of
    // the name.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString helpText(const QCommandLineParser &parser)
{
    // The parser's own usage line names the executable by the path it was
    // started with; the program's name reads better.
    QString options = parser.helpText();
    // Cuts the first line with its line break. Without a break indexOf gives -1, the count becomes
    // 0 and the text stays whole.
    options.remove(0, options.indexOf(QLatin1Char('\n')) + 1);
    return QStringLiteral("Usage: ") + programName() + QStringLiteral(" [options]\n") + options
           + QStringLiteral("\nA right click on the helix, the Menu key or Shift+F10 opens the Options dialog.\n"
                            "The helix options above apply to this run only; the stored ones are read for the\n"
                            "rest. With --window-id or --root the program is a screen saver: it draws into that\n"
                            "window, never writes its settings, and ends when the window goes away.\n"
                            "Qt's standard options, such as -platform, -style and -display, work as well.\n");
}

void print(std::FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Qt's own options, which the application object takes out of the command
// line: those that take the next argument as their value, and the rest.
constexpr const char *qtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "style", "stylesheet",
    "ncols", "cmap", "qmljsdebugger", "qwindowscreen",
};
constexpr const char *qtFlags[] = { "reverse", "widgetcount", "nograb", "dograb", "sync", "testability" };

// A flag that sets one of the helix options for the run, with the values
// the option's slider in the Options dialog can give.
struct OptionFlag
{
    const char *name;
    // The range and the key need not share a name: --tilt pairs the range Tilt with the key Angle.
    // A wrong pair would make optionText pick out a text that the flag did not change.
    OptionRanges::Id range;
    SettingKeys::Id key;
    const char *valueName;
    const char *description;
};

// The descriptions' %1 is the values the flag takes.
constexpr OptionFlag optionFlags[] = {
    { "sleep", OptionRanges::Sleep, SettingKeys::Sleep, "ms", "Pause after each frame in milliseconds, %1." },
    { "speed", OptionRanges::Speed, SettingKeys::Speed, "degrees", "Turn per frame in degrees, %1." },
    { "atom", OptionRanges::Atom, SettingKeys::Atom, "pixels", "Atom width in pixels, %1." },
    { "tilt", OptionRanges::Tilt, SettingKeys::Angle, "degrees", "Tilt of the helix in degrees, %1." },
    { "line-space", OptionRanges::LineSpace, SettingKeys::LineSpace, "pixels", "Space between rungs in pixels, %1." },
    { "for-each-line", OptionRanges::Degrees, SettingKeys::Degrees, "degrees",
      "Turn from one rung to the next in degrees, %1." },
    { "width", OptionRanges::DNAWidth, SettingKeys::DNAWidth, "pixels", "Radius of the helix in pixels, %1." },
    { "lines", OptionRanges::NumberOfLines, SettingKeys::NumberOfLines, "count", "Number of lines, %1." },
};

// For wrong values and combinations, whose messages say themselves what is accepted; usageError,
// for lines that cannot be taken apart, adds the pointer to --help.
QString oneLine(const QString &message)
{
    return programName() + QStringLiteral(": ") + message + QLatin1Char('\n');
}

QString numberText(int position, int divisor)
{
    if (divisor == 1)
        return QString::number(position);
    // Twelve significant digits hide the binary remainder of a division such as 3 / 10, and the g
    // format drops trailing zeros, so 40 / 10 reads 4.
    return QString::number(double(position) / divisor, 'g', 12);
}

// "0 to 100", "0.1 to 4 in steps of 0.1".
QString rangeSpan(const OptionRanges::Range &range)
{
    const QString ends = QStringLiteral("%1 to %2").arg(numberText(range.minimum, range.divisor),
                                                        numberText(range.maximum, range.divisor));
    if (range.divisor == 1)
        return ends;
    return ends + QStringLiteral(" in steps of ") + numberText(1, range.divisor);
}

QString rangeText(const OptionRanges::Range &range)
{
    return (range.divisor == 1 ? QStringLiteral("a whole number from ") : QStringLiteral("a number from "))
           + rangeSpan(range);
}

// A whole number in plain decimal, sign allowed.
std::optional<long long> wholeNumber(const QString &text)
{
    // At most nine digits, so the conversion cannot overflow and callers can narrow the number to
    // int after their range check. Fractions, exponents and an empty text do not match.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// The slider position a flag's value stands for. A value between two
// positions takes the nearer, and of two as near the even one, as the
// dialog does with a stored one.
std::optional<int> sliderPosition(const QString &text, const OptionRanges::Range &range)
{
    long long position = 0;
    if (range.divisor == 1) {
        const std::optional<long long> number = wholeNumber(text);
        if (!number)
            return std::nullopt;
        position = *number;
    } else {
        // Takes 3, 3., 3.5 and .5, with or without a sign; exponents, words such as inf and a lone
        // point do not match.
        static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]{1,9}(\\.[0-9]*)?|\\.[0-9]+)$"));
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        // The same product a stored value's position comes from, so that
        // both round alike; a value far outside the slider fails below
        // without reaching the rounding.
        const double scaled = text.toDouble() * range.divisor;
        // Almost one step of slack at either end lets the rounding decide: with positions 1 to 40
        // of divisor 10, 4.04 gives 40.4 and rounds to 40, while 4.06 gives 40.6, rounds to 41 and
        // is refused by the last check.
        if (!(scaled > range.minimum - 1 && scaled < range.maximum + 1))
            return std::nullopt;
        position = RoundToInt32(scaled);
    }
    if (position < range.minimum || position > range.maximum)
        return std::nullopt;
    return int(position);
}

std::optional<int> schemeIndex(const QString &text)
{
    // A text that reads as a number is not tried as a name afterwards, so an index out of range is
    // refused outright.
    if (const std::optional<long long> number = wholeNumber(text)) {
        if (*number >= 0 && *number < ColorSchemes::Count)
            return int(*number);
        return std::nullopt;
    }
    // Trims the ends and folds inner runs of white space into one space, so "red   -  blue" finds
    // "Red - Blue"; "red-blue" does not, as the spaces around the dash still count.
    const QString wanted = text.simplified();
    for (int i = 0; i < ColorSchemes::Count; ++i) {
        if (wanted.compare(QLatin1String(ColorSchemes::table[std::size_t(i)].name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

std::string optionText(SettingKeys::Id key, OptionRanges::Id range, int position)
{
    // The defaults only carry the one option: the position is applied to them, the whole set is
    // turned into texts, and the text under key is picked out. The override thus has the same form
    // as any other text from optionTexts.
    HelixOptions options = StoredSettings::defaultOptions();
    OptionRanges::apply(options, range, position);
    for (const auto &[id, text] : StoredSettings::optionTexts(options, options.C)) {
        if (id == key)
            return text;
    }
    return {};
}

// The parser's options, in the order --help lists them.
struct ParserOptions
{
    QCommandLineOption help{ { QStringLiteral("h"), QStringLiteral("help") },
                             QStringLiteral("Show this help and exit.") };
    QCommandLineOption version{ { QStringLiteral("v"), QStringLiteral("version") },
                                QStringLiteral("Show the program's version and exit.") };
    QCommandLineOption windowId{ QStringLiteral("window-id"),
                                 QStringLiteral("Draw into this existing X window (hex 0x... or decimal), as a "
                                                "screen saver does, instead of opening a window."),
                                 QStringLiteral("id") };
    QCommandLineOption root{ QStringLiteral("root"),
                             QStringLiteral("Draw into the root window, one helix on each monitor, or into the "
                                            "window XSCREENSAVER_WINDOW names.") };
    QCommandLineOption overlay{ QStringLiteral("overlay"),
                                QStringLiteral("Be a screen saver over every monitor, one helix on each, until a "
                                               "key, a button or a move of the mouse.") };
    QCommandLineOption background{ QStringLiteral("background"),
                                   QStringLiteral("Be the desktop's animated background on every monitor, until "
                                                  "told to end.") };
    // The 1 to 8 is fixed text, while readTarget checks against SaverLayout::MaximumZoom, so a
    // change of that limit needs a change here too. The same goes for the 0 to 17 of --scheme and
    // ColorSchemes::Count.
    QCommandLineOption zoom{ QStringLiteral("zoom"),
                             QStringLiteral("With a saver (--window-id, --root, --overlay, --background): show "
                                            "each pixel as an N x N block, 1 to 8; without it, the largest that "
                                            "keeps the picture within half the monitor's height."),
                             QStringLiteral("N") };
    // One for each of optionFlags, in its order.
    std::vector<QCommandLineOption> flags = flagOptions();
    QCommandLineOption scheme{ QStringLiteral("scheme"),
                               QStringLiteral("Line colours: 0 to 17, or the scheme's name as the Options "
                                              "dialog lists it (\"Red - Blue\" ...)."),
                               QStringLiteral("scheme") };
    QCommandLineOption randomColors{ QStringLiteral("random-colors"),
                                     QStringLiteral("New random atom colours every frame.") };
    QCommandLineOption twoColors{ QStringLiteral("two-colors"), QStringLiteral("The two fixed atom colours.") };
    QCommandLineOption defaults{ QStringLiteral("defaults"),
                                 QStringLiteral("Start from a first run's options, not from the stored ones, "
                                                "which stay as they are: what the saver's settings panel shows "
                                                "at its defaults.") };
    // The flags every screen saver of the classic collection takes, which
    // users give by habit.
    QCommandLineOption window{ QStringLiteral("window"),
                               QStringLiteral("Draw in the program's own window (what a run without --root does); "
                                              "of --root and --window the last given counts.") };
    QCommandLineOption delay{ QStringLiteral("delay"),
                              QStringLiteral("Pause after each frame in microseconds, 0 to 100000, in place of "
                                             "--sleep (the last given counts); the program pauses in whole "
                                             "milliseconds, the nearest."),
                              QStringLiteral("microseconds") };
    QCommandLineOption frameRate{ QStringLiteral("fps"),
                                  QStringLiteral("Show the frames per second, and the share of each frame spent "
                                                 "drawing, in the bottom left corner.") };
    QCommandLineOption maxFps{ QStringLiteral("max-fps"),
                               QStringLiteral("Draw at most N frames a second, 1 to %1, where the screen "
                                              "refreshes more often. The helix turns as fast as ever.")
                                       .arg(MaxFrameRateLimit),
                               QStringLiteral("N") };
    // Nothing reads this option after parsing; it is declared because the parser would otherwise
    // report it as unknown. -visual is not declared: dropIgnoredOptions takes it out with its
    // value.
    QCommandLineOption install{ QStringLiteral("install"),
                                QStringLiteral("Accepted and ignored: the program needs no colour map of its own. "
                                               "So is --visual with its value: the program picks its visual.") };

    // Static, since it runs as a member's initializer while the object is still being built. It
    // must keep the order of optionFlags, because readHelixOptions uses one index for both lists.
    static std::vector<QCommandLineOption> flagOptions()
    {
        std::vector<QCommandLineOption> options;
        for (const OptionFlag &flag : optionFlags) {
            options.emplace_back(QLatin1String(flag.name),
                                 QLatin1String(flag.description).arg(rangeSpan(OptionRanges::range(flag.range))),
                                 QLatin1String(flag.valueName));
        }
        return options;
    }
};

void addOptions(QCommandLineParser &parser, const ParserOptions &options)
{
    // -foo is one unknown option, not -f -o -o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("A tilted double helix of coloured rungs turning in its window."));
    // --help lists options in the order they are added, so these three groups set its layout.
    for (const QCommandLineOption *option : { &options.help, &options.version, &options.windowId, &options.root,
                                              &options.overlay, &options.background, &options.zoom, &options.maxFps })
        parser.addOption(*option);
    for (const QCommandLineOption &option : options.flags)
        parser.addOption(option);
    for (const QCommandLineOption *option : { &options.scheme, &options.randomColors, &options.twoColors,
                                              &options.defaults, &options.window, &options.delay, &options.frameRate,
                                              &options.install })
        parser.addOption(*option);
}

// Gives the run the option's text in place of any it has.
void setOverride(Request &request, SettingKeys::Id key, std::string text)
{
    // Replacing in place keeps one entry per key, so a flag takes over the text that --defaults or
    // an earlier flag put there instead of standing beside it.
    for (auto &[id, given] : request.overrides) {
        if (id == key) {
            given = std::move(text);
            return;
        }
    }
    request.overrides.emplace_back(key, std::move(text));
}

// A first run's options, its atom colours those it shows where none are
// stored, as the texts of a run's overrides.
StoredSettings::Texts firstRunTexts()
{
    HelixOptions options = StoredSettings::defaultOptions();
    options.ColorA = SaverOptions::DesignColorA;
    options.ColorB = SaverOptions::DesignColorB;
    return StoredSettings::optionTexts(options, options.C);
}

// Whether option was given, and given after the last of other.
bool givenLast(const QCommandLineParser &parser, const QCommandLineOption &option, const QCommandLineOption &other)
{
    // Holds every occurrence in the order typed, repeats included, so a higher index means given
    // later.
    const QStringList given = parser.optionNames();
    const auto lastOf = [&](const QCommandLineOption &wanted) {
        // -1 stands for never given, which any real position beats: --root alone gives 0 against
        // -1 and wins.
        qsizetype last = -1;
        for (qsizetype i = 0; i < given.size(); ++i) {
            if (wanted.names().contains(given.at(i)))
                last = i;
        }
        return last;
    };
    const qsizetype at = lastOf(option);
    // --root --window gives 0 against 1, so --root loses; --root --window --root gives 2 against
    // 1, so it wins.
    return at >= 0 && at > lastOf(other);
}

// The outcome of a command line that ends the program before it reads any
// option's value: a wrong option or argument, --help or --version.
std::optional<Outcome> answeredAtOnce(QCommandLineParser &parser, const ParserOptions &options,
                                      const QStringList &arguments)
{
    Outcome outcome;
    // parse returns on a failure, where the parser's process would print and end the program
    // itself; this way the caller gets the text and the status.
    if (!parser.parse(arguments)) {
        // A failure without an unknown name is of another kind, such as a missing value, and the
        // parser's own text describes it. Of several unknown options the first is named.
        const QStringList unknown = parser.unknownOptionNames();
        const QString message = unknown.isEmpty()
            ? parser.errorText()
            : QStringLiteral("unknown option %1").arg(quoted(spelledOption(arguments, unknown.constFirst())));
        outcome.exitStatus = ExitUsage;
        outcome.standardError = usageError(message);
        return outcome;
    }
    // The program takes options only, so the first loose word is an error. This comes before
    // --help: "vrillane foo --help" complains about foo.
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        outcome.exitStatus = ExitUsage;
        outcome.standardError = usageError(QStringLiteral("unexpected argument %1").arg(quoted(positional.constFirst())));
        return outcome;
    }
    if (parser.isSet(options.help)) {
        outcome.exitStatus = ExitSuccess;
        outcome.standardOutput = helpText(parser);
        return outcome;
    }
    if (parser.isSet(options.version)) {
        outcome.exitStatus = ExitSuccess;
        outcome.standardOutput = programName() + QLatin1Char(' ') + QStringLiteral(VRILLANE_VERSION) + QLatin1Char('\n');
        return outcome;
    }
    return std::nullopt;
}

// The helix options the flags give for the run, or the message for a wrong
// value.
std::optional<QString> readHelixOptions(const QCommandLineParser &parser, const ParserOptions &options,
                                        Request &request)
{
    // Must come first, because it replaces the whole list: the flags below then change single
    // entries, which it would wipe out if it ran after them.
    if (parser.isSet(options.defaults))
        request.overrides = firstRunTexts();
    for (std::size_t i = 0; i < std::size(optionFlags); ++i) {
        const OptionFlag &flag = optionFlags[i];
        if (!parser.isSet(options.flags[i]))
            continue;
        // For a repeated option this is the last value typed: --atom 5 --atom 9 takes 9, and the 5
        // is not even checked.
        const QString value = parser.value(options.flags[i]);
        const OptionRanges::Range &range = OptionRanges::range(flag.range);
        const std::optional<int> position = sliderPosition(value, range);
        if (!position)
            return QStringLiteral("--%1 takes %2, not %3").arg(QLatin1String(flag.name), rangeText(range), quoted(value));
        setOverride(request, flag.key, optionText(flag.key, flag.range, *position));
    }
    if (parser.isSet(options.scheme)) {
        const std::optional<int> index = schemeIndex(parser.value(options.scheme));
        if (!index) {
            return QStringLiteral("--scheme takes a whole number from 0 to %1 or a scheme's name, not %2")
                    .arg(ColorSchemes::Count - 1)
                    .arg(quoted(parser.value(options.scheme)));
        }
        setOverride(request, SettingKeys::ListIndex, std::to_string(*index));
    }
    // Indexing flags with OptionRanges::Sleep needs that id to equal the place of sleep in
    // optionFlags, so the two must move together. A -delay followed by a later --sleep is passed
    // over with its value unchecked.
    if (parser.isSet(options.delay) && givenLast(parser, options.delay, options.flags[OptionRanges::Sleep])) {
        const QString value = parser.value(options.delay);
        const std::optional<long long> microseconds = wholeNumber(value);
        const OptionRanges::Range &range = OptionRanges::range(OptionRanges::Sleep);
        // Checked in microseconds, before the rounding, so a value just past the end is refused
        // and not rounded back into range.
        if (!microseconds || *microseconds < range.minimum * 1000LL || *microseconds > range.maximum * 1000LL) {
            return QStringLiteral("-delay takes a whole number of microseconds from %1 to %2, not %3")
                    .arg(range.minimum * 1000)
                    .arg(range.maximum * 1000)
                    .arg(quoted(value));
        }
        // 1500 becomes 1.5 and rounds to 2; 2500 becomes 2.5 and also rounds to 2, the even
        // neighbour. The result is used directly as a slider position, which needs a Sleep range
        // of divisor 1.
        const int milliseconds = RoundToInt32(double(*microseconds) / 1000);
        setOverride(request, SettingKeys::Sleep, optionText(SettingKeys::Sleep, OptionRanges::Sleep, milliseconds));
    }
    const bool randomColors = parser.isSet(options.randomColors);
    const bool twoColors = parser.isSet(options.twoColors);
    // The order has no say here, unlike for --root and --window: the pair is refused whichever
    // came last.
    if (randomColors && twoColors)
        return QStringLiteral("--random-colors and --two-colors exclude each other");
    // With neither flag the setting is left alone, so a text from --defaults stays in force.
    if (randomColors || twoColors)
        setOverride(request, SettingKeys::Option, randomColors ? "1" : "0");
    return std::nullopt;
}

// Where the run draws and at what zoom, or the message for a wrong value.
std::optional<QString> readTarget(const QCommandLineParser &parser, const ParserOptions &options,
                                  const QString &saverWindow, Request &request)
{
    // --window-id beats --root: with both given, saverWindow is not looked at. A later --window
    // does not undo it either.
    if (parser.isSet(options.windowId)) {
        const std::optional<unsigned long> id = parseWindowId(parser.value(options.windowId));
        if (!id) {
            return QStringLiteral("--window-id takes an X window id in hex (0x...) or decimal, not %1")
                    .arg(quoted(parser.value(options.windowId)));
        }
        request.target = Target::ForeignWindow;
        request.windowId = *id;
    } else if (parser.isSet(options.root) && givenLast(parser, options.root, options.window)) {
        request.target = Target::RootWindow;
        // A daemon names the window it made for its saver here.
        if (!saverWindow.isEmpty()) {
            const std::optional<unsigned long> id = parseWindowId(saverWindow);
            if (!id)
                return QStringLiteral("XSCREENSAVER_WINDOW holds no X window id: %1").arg(quoted(saverWindow));
            request.target = Target::ForeignWindow;
            request.windowId = *id;
        }
    }
    if (parser.isSet(options.overlay) || parser.isSet(options.background)) {
        // Counts the flags as typed, so --root counts even where a later --window has cancelled
        // it: --root --window --overlay is refused.
        const int modes = int(parser.isSet(options.overlay)) + int(parser.isSet(options.background))
            + int(parser.isSet(options.root)) + int(parser.isSet(options.windowId));
        if (modes > 1)
            return QStringLiteral("--overlay, --background, --root and --window-id exclude each other");
        request.target = parser.isSet(options.overlay) ? Target::Overlay : Target::Background;
    }
    if (parser.isSet(options.zoom)) {
        const std::optional<long long> n = wholeNumber(parser.value(options.zoom));
        if (!n || *n < 1 || *n > SaverLayout::MaximumZoom) {
            return QStringLiteral("--zoom takes a whole number from 1 to %1, not %2")
                    .arg(SaverLayout::MaximumZoom)
                    .arg(quoted(parser.value(options.zoom)));
        }
        // Needs the target settled by the blocks above, so the zoom cannot be read before them. A
        // wrong number is reported ahead of a wrong target.
        if (request.target == Target::MainWindow)
            return QStringLiteral("--zoom is for the savers: give --window-id, --root, --overlay or --background");
        request.zoom = int(*n);
    }
    if (parser.isSet(options.maxFps)) {
        const std::optional<long long> n = wholeNumber(parser.value(options.maxFps));
        if (!n || *n < 1 || *n > MaxFrameRateLimit) {
            return QStringLiteral("--max-fps takes a whole number from 1 to %1, not %2")
                    .arg(MaxFrameRateLimit)
                    .arg(quoted(parser.value(options.maxFps)));
        }
        request.maxFrameRate = int(*n);
    }
    request.frameRate = parser.isSet(options.frameRate);
    return std::nullopt;
}

} // namespace

// Gives the list as the parser should see it, so that Qt's -platform or -style is not reported as
// unknown. The caller's list stays unchanged.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--")) {
            kept << argument;
            // Everything behind a bare -- is copied untouched, even a word that looks like a Qt
            // option.
            if (argument == QLatin1String("--") && i > 0) {
                kept << arguments.mid(i + 1);
                break;
            }
            continue;
        }
        // Qt takes a doubled dash as well as a single one.
        QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool inlineValue = bare.contains(QLatin1Char('='));
        bare = bare.section(QLatin1Char('='), 0, 0);
        // Compares whole names, with case: -styles and -Style are not taken for Qt's -style. The
        // parameter is auto because the two lists are arrays of different lengths.
        const auto named = [&](const auto &names) {
            return std::any_of(std::begin(names), std::end(names),
                               [&](const char *name) { return bare == QLatin1String(name); });
        };
        // A flag with a value attached, such as -sync=1, is in neither case below and is kept, for
        // the parser to judge.
        if (named(qtFlags) && !inlineValue)
            continue;
        if (named(qtOptionsWithValue)) {
            // -style=fusion carries its value; -style fusion takes the next.
            if (!inlineValue && i + 1 < arguments.size())
                ++i;
            continue;
        }
        kept << argument;
    }
    return kept;
}

// Edits argc and argv in place, closing the gaps that -visual and its value leave. The program's
// name must be there, since kept starts at 1 and slot 0 is not looked at.
void dropIgnoredOptions(int &argc, char **argv)
{
    // The next free slot. It never gets ahead of i, so each pointer is read before its place is
    // overwritten.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--") == 0) {
            // The rest as it stands.
            while (i < argc)
                argv[kept++] = argv[i++];
            break;
        }
        // Drops one dash of two, so that the comparisons below fit both -visual and --visual.
        const char *bare = argument[0] == '-' && argument[1] == '-' ? argument + 1 : argument;
        // If -visual is the last argument, the skip takes i past the end and the loop stops
        // without reading there.
        if (std::strcmp(bare, "-visual") == 0) {
            ++i; // its value
            continue;
        }
        // Eight is the length of "-visual=", so any attached value matches, an empty one too, and
        // goes with it.
        if (std::strncmp(bare, "-visual=", 8) == 0)
            continue;
        argv[kept++] = argv[i];
    }
    // kept is at most the old argc, so the slot for the closing null lies inside the array.
    argc = kept;
    argv[argc] = nullptr;
}

std::optional<unsigned long> parseWindowId(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Stays false unless a pattern matches and the conversion works, so a malformed text falls
    // through to the one check at the end.
    bool ok = false;
    unsigned long long id = 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Eight hex digits make 32 bits, and the ten decimal digits allowed below stay under
        // 10,000,000,000, so either form fits the 64-bit id before the limit is applied.
        static const QRegularExpression hex(QStringLiteral("^0[xX][0-9a-fA-F]{1,8}$"));
        if (hex.match(trimmed).hasMatch())
            id = trimmed.mid(2).toULongLong(&ok, 16);
    } else {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
        if (digits.match(trimmed).hasMatch())
            id = trimmed.toULongLong(&ok, 10);
    }
    // X resource ids have 29 bits.
    if (!ok || id == 0 || id > 0x1fffffffull)
        return std::nullopt;
    return static_cast<unsigned long>(id);
}

// Prints nothing and reads no environment itself: saverWindow is the text of XSCREENSAVER_WINDOW,
// and an empty one counts as not set.
Outcome parse(const QStringList &arguments, const QString &saverWindow)
{
    QCommandLineParser parser;
    const ParserOptions options;
    addOptions(parser, options);
    if (std::optional<Outcome> answered = answeredAtOnce(parser, options, arguments))
        return *answered;

    Outcome outcome;
    // With a wrong helix value readTarget is not run, so only one error is ever reported.
    std::optional<QString> error = readHelixOptions(parser, options, outcome.request);
    if (!error)
        error = readTarget(parser, options, saverWindow, outcome.request);
    if (error) {
        // The request may be partly filled by now, so exitStatus has to be looked at before it is
        // used.
        outcome.exitStatus = ExitUsage;
        outcome.standardError = oneLine(*error);
    }
    return outcome;
}

std::optional<int> handle(const Outcome &outcome)
{
    print(stdout, outcome.standardOutput);
    print(stderr, outcome.standardError);
    return outcome.exitStatus;
}

void identifyApplication()
{
    // Application's constructor sets the same name, so the two must be changed together.
    QCoreApplication::setApplicationName(QStringLiteral("Vrillane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VRILLANE_VERSION));
    QGuiApplication::setDesktopFileName(QLatin1String(ApplicationId));
    // The installed artwork, when the program carries it (dist/vrillane.qrc).
    QIcon icon;
    // One icon gets up to three sizes for Qt to choose from; 48 looks for :/icons/vrillane-48.png,
    // and a size that is not in the resources is passed over.
    for (const int size : { 32, 48, 256 }) {
        const QString file = QStringLiteral(":/icons/vrillane-%1.png").arg(size);
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    // With none of the files present the icon stays null, and the window icon is left as it was.
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
}

} // namespace CommandLine
