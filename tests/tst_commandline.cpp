// The command line: what each argument list asks for, what it prints, and
// the name the program gives itself on the desktop.
#include "app/commandline.h"
#include "saver/saveroptions.h"
#include "tests/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Reads the version from QCoreApplication, so the text is right only after
// CommandLine::identifyApplication() has run in this process. Suites that compare against it
// derive from IdentifiedTest for that reason. When the output comes from the real program, the
// comparison also needs the test and the program to carry the same version.
QString versionLine()
{
    return QStringLiteral("vrillane ") + QCoreApplication::applicationVersion() + QLatin1Char('\n');
}

// Wraps a bare message the way the parser's usage errors come out: "unknown option '-x'" becomes
// "vrillane: unknown option '-x'", a line pointing to --help, and a final line end. A flag given a
// wrong value gets no such second line, so BadFlagTest and MaxFpsTest build their one-line text
// themselves.
QString usageError(const char *message)
{
    return QStringLiteral("vrillane: ") + QString::fromUtf8(message)
           + QStringLiteral("\nTry 'vrillane --help' for more information.\n");
}

// Which standard output a row expects. Nothing and Version are compared whole, while Help is known
// by its first line only, so the help text can be reworded without touching the tables.
enum class Prints { Nothing, Help, Version };

// Expects standard output to be what the row says the program prints.
void expectPrinted(const QString &output, Prints what)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a value is added to Prints.
    switch (what) {
    case Prints::Nothing:
        // QString compares a null and an empty string as equal, so this holds whether the output
        // was never set or was set to empty text.
        EXPECT_EQ(output, QString());
        break;
    case Prints::Version:
        EXPECT_EQ(output, versionLine());
        break;
    case Prints::Help:
        EXPECT_TRUE(output.startsWith(QStringLiteral("Usage: vrillane [options]\n"))) << output.toStdString();
        break;
    }
}

// The outcome of the arguments after the program's own name.
CommandLine::Outcome parseAfter(const QString &program, const QStringList &arguments,
                                const QString &saverWindow = {})
{
    // The program's name goes first because parse() takes the list as main() would have it, with
    // the arguments from the second entry on. The saver window is passed in rather than read from
    // the environment, so a row can set XSCREENSAVER_WINDOW's text without changing the test
    // process.
    return CommandLine::parse(QStringList { program } + arguments, saverWindow);
}

// A suite whose texts name the program as it names itself (its version).
template <typename Row>
class IdentifiedTest : public ::testing::TestWithParam<Row>
{
protected:
    // Googletest calls this once before the suite's first test. The name and version are static
    // state of QCoreApplication, so setting them again from another suite does no harm, and each
    // suite still works when it is run alone through a filter.
    static void SetUpTestSuite() { CommandLine::identifyApplication(); }
};

// What the real program did: how it ended and what it printed.
struct ProgramRun
{
    // Tells a normal end from a crash. It has to be checked before exitCode, which means something
    // only after a normal exit.
    QProcess::ExitStatus exitStatus;
    int exitCode;
    QString output;
    QString error;
};

// Runs the real program with these arguments in this environment, with a
// runtime folder of its own (or Qt warns about its absence on standard
// error); nothing, and a failure, when it could not run or did not end.
std::optional<ProgramRun> runProgram(const QStringList &arguments, QProcessEnvironment environment)
{
    // Declared before the process so that it is destroyed after it: the folder is removed when
    // this function returns, and the program must not lose it while running. QTemporaryDir also
    // makes the folder accessible to its owner alone, which Qt expects of a runtime folder.
    const QTemporaryDir runtime;
    if (!runtime.isValid()) {
        // ADD_FAILURE and a return are used because the fatal ASSERT macros work only in functions
        // that return void. The caller then stops on the empty result with its own ASSERT_TRUE.
        ADD_FAILURE() << "no runtime folder";
        return std::nullopt;
    }
    // The environment came by value, so this entry stays out of the caller's copy.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    // QStringLiteral needs a literal, so VRILLANE_BINARY must be a macro that expands to a quoted
    // path and not a variable.
    program.start(QStringLiteral(VRILLANE_BINARY), arguments);
    // Thirty seconds bounds a program that opens a window or hangs instead of ending. On the early
    // return the QProcess destructor kills a process that is still running, so none is left
    // behind.
    if (!program.waitForFinished(30000)) {
        ADD_FAILURE() << "still running";
        return std::nullopt;
    }
    // The two streams are read apart because QProcess keeps them separate by default, and that is
    // what lets the tests tell which stream a text went to.
    return ProgramRun { program.exitStatus(), program.exitCode(),
                        QString::fromLocal8Bit(program.readAllStandardOutput()),
                        QString::fromLocal8Bit(program.readAllStandardError()) };
}

// One argument list and the whole outcome expected of it. The error is kept without its prefix and
// the --help line, which usageError() adds at the comparison.
struct ParseCase
{
    const char *name;
    QStringList arguments;
    // Empty when the program should go on and run, which is not the same as 0: a request for help
    // ends the program with status 0, while an empty argument list leaves this unset.
    std::optional<int> exitStatus;
    Prints output;
    const char *error; // the usage error's message, or nullptr for none
};

// Googletest finds this overload by the type's namespace, so it has to stay beside ParseCase.
// Without it a failing row would be shown as raw bytes. The other row types in these tables have
// an overload for the same reason.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

using ParseTest = IdentifiedTest<ParseCase>;

// Each argument list either runs the program or ends it with a status and texts.
TEST_P(ParseTest, asksForWhatTheArgumentsSay)
{
    const ParseCase &c = GetParam();
    // A full path is given as the program's name on purpose: the expected errors still begin with
    // the plain "vrillane:", so a parser that echoed its first argument would fail here.
    const CommandLine::Outcome outcome = parseAfter(QStringLiteral("/usr/bin/vrillane"), c.arguments);

    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    expectPrinted(outcome.standardOutput, c.output);
    // Checks each option together with the name of its value, so renaming "<degrees>" fails as
    // much as dropping the flag. A new flag's help line is covered only once it is added to this
    // list.
    if (c.output == Prints::Help) {
        for (const char *option : { "-h, --help", "-v, --version", "Options dialog", "-platform", "--window-id <id>",
                                    "--root", "--zoom <N>", "--sleep <ms>", "--speed <degrees>", "--atom <pixels>",
                                    "--tilt <degrees>", "--line-space <pixels>", "--for-each-line <degrees>",
                                    "--width <pixels>", "--lines <count>", "--scheme <scheme>", "--random-colors",
                                    "--two-colors", "--defaults", "--window", "--delay <microseconds>", "--fps", "--install" })
            EXPECT_TRUE(outcome.standardOutput.contains(QLatin1String(option))) << option;
        EXPECT_TRUE(outcome.standardOutput.endsWith(QLatin1Char('\n')));
    }
    // A row without an error demands an empty standard error, so a warning slipped into a
    // successful parse fails the test.
    EXPECT_EQ(outcome.standardError, c.error ? usageError(c.error) : QString());
}

QString arg(const char *text) { return QString::fromUtf8(text); }

// The rows fix which argument wins when several disagree. Help beats version whatever their order,
// and a bad argument beats both: "--help --foo" ends with status 2 and prints no help. A word
// after one dash is taken as one long name, so "-fullscreen" is reported whole and not as a row of
// letters. For "--sped=3" the error names only the part before the equals sign. After "--" even
// "--help" counts as a positional argument.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseTest,
    ::testing::Values(
        ParseCase{ "nothing", {}, std::nullopt, Prints::Nothing, nullptr },
        ParseCase{ "longHelp", { arg("--help") }, 0, Prints::Help, nullptr },
        ParseCase{ "shortHelp", { arg("-h") }, 0, Prints::Help, nullptr },
        ParseCase{ "longVersion", { arg("--version") }, 0, Prints::Version, nullptr },
        ParseCase{ "shortVersion", { arg("-v") }, 0, Prints::Version, nullptr },
        ParseCase{ "helpBeforeVersion", { arg("--version"), arg("--help") }, 0, Prints::Help, nullptr },
        ParseCase{ "repeatedOption", { arg("-v"), arg("--version") }, 0, Prints::Version, nullptr },
        ParseCase{ "unknownLong", { arg("--foo") }, 2, Prints::Nothing, "unknown option '--foo'" },
        ParseCase{ "unknownShort", { arg("-x") }, 2, Prints::Nothing, "unknown option '-x'" },
        ParseCase{ "unknownSingleDashWord", { arg("-fullscreen") }, 2, Prints::Nothing,
                   "unknown option '-fullscreen'" },
        ParseCase{ "unknownWithValue", { arg("--sped=3") }, 2, Prints::Nothing, "unknown option '--sped'" },
        ParseCase{ "unknownBeatsHelp", { arg("--help"), arg("--foo") }, 2, Prints::Nothing,
                   "unknown option '--foo'" },
        ParseCase{ "positional", { arg("picture.png") }, 2, Prints::Nothing, "unexpected argument 'picture.png'" },
        ParseCase{ "positionalBeatsVersion", { arg("--version"), arg("now") }, 2, Prints::Nothing,
                   "unexpected argument 'now'" },
        ParseCase{ "afterDoubleDash", { arg("--"), arg("--help") }, 2, Prints::Nothing,
                   "unexpected argument '--help'" },
        ParseCase{ "loneDash", { arg("-") }, 2, Prints::Nothing, "unexpected argument '-'" },
        ParseCase{ "unknownCollectionFlag", { arg("-root"), arg("-mono") }, 2, Prints::Nothing,
                   "unknown option '-mono'" },
        ParseCase{ "valueOnTheWindowFlag", { arg("-window=1") }, 2, Prints::Nothing,
                   "Unexpected value after '-window'." },
        ParseCase{ "valueOnAFlag", { arg("--help=yes") }, 2, Prints::Nothing, "Unexpected value after '--help'." }),
    rowName);

// The flags of the helix options and of the saver: what each asks for.
using Texts = StoredSettings::Texts;

// One run that should be accepted: the arguments and the daemon's window on one side, every field
// of the request that FlagTest compares on the other.
struct FlagCase
{
    const char *name;
    QStringList arguments;
    // An empty text stands for no window from the daemon. It matters only together with --root,
    // which then draws into that window instead of the root window.
    const char *saverWindow; // XSCREENSAVER_WINDOW
    CommandLine::Target target;
    // Stays 0 for targets that are not a foreign window. That cannot be mixed up with a real
    // choice, since "--window-id 0" is refused.
    unsigned long windowId;
    // 0 means that no --zoom was given; the values a user can give run from 1 to 8.
    int zoom;
    // Settings given by flags, as pairs of a key and the text a store would hold. The texts are in
    // stored form, which may differ from what was typed: "4.00" for the speed becomes "4", and a
    // scheme's name becomes its number.
    Texts overrides;
    // Has a default so that only the rows about -fps need to name it; as the last field it can be
    // left out of the others.
    bool frameRate = false;
};

void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.name; }

using FlagTest = ::testing::TestWithParam<FlagCase>;

TEST_P(FlagTest, givesTheRunItsTargetAndOptions)
{
    const FlagCase &c = GetParam();
    const CommandLine::Outcome outcome =
        parseAfter(QStringLiteral("vrillane"), c.arguments, QString::fromUtf8(c.saverWindow));
    // The parser's error is printed on a mismatch, since a row that is wrongly refused is
    // explained best by the refusal itself.
    EXPECT_EQ(outcome.exitStatus, std::nullopt) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.standardError, QString());
    EXPECT_EQ(outcome.request.target, c.target);
    EXPECT_EQ(outcome.request.windowId, c.windowId);
    EXPECT_EQ(outcome.request.zoom, c.zoom);
    // Compared as a whole, so a setting that no flag asked for fails the row just as a missing one
    // does.
    EXPECT_EQ(outcome.request.overrides, c.overrides);
    EXPECT_EQ(outcome.request.frameRate, c.frameRate);
}

using CommandLine::Target;
using namespace SettingKeys;

// Between --root and --window the last one given decides, but --window-id wins over --window even
// when it comes after it. --sleep and -delay write the same Sleep setting, so again the later one
// counts. A delay is turned from microseconds into whole milliseconds, halves going to the even
// side: 2500 is 2.5 ms and gives "2", 3500 is 3.5 ms and gives "4". The tilt is stored divided by
// three, so 10 becomes "3.3333333333333335", with enough digits to read back as the same double.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, FlagTest,
    ::testing::Values(
        FlagCase{ "noFlags", {}, "", Target::MainWindow, 0, 0, {} },
        FlagCase{ "windowIdHex", { arg("--window-id"), arg("0x600008") }, "", Target::ForeignWindow, 0x600008, 0, {} },
        FlagCase{ "windowIdDecimal", { arg("--window-id=6291464") }, "", Target::ForeignWindow, 6291464, 0, {} },
        FlagCase{ "windowIdOneDash", { arg("-window-id"), arg("0X1a") }, "", Target::ForeignWindow, 0x1a, 0, {} },
        FlagCase{ "root", { arg("--root") }, "", Target::RootWindow, 0, 0, {} },
        FlagCase{ "rootOneDash", { arg("-root") }, "", Target::RootWindow, 0, 0, {} },
        FlagCase{ "rootTakesTheDaemonsWindow", { arg("-root") }, "0x600008", Target::ForeignWindow, 0x600008, 0, {} },
        FlagCase{ "daemonsWindowInDecimal", { arg("--root") }, "4194313", Target::ForeignWindow, 4194313, 0, {} },
        FlagCase{ "windowIdWinsOverTheDaemons", { arg("--root"), arg("--window-id"), arg("0x42") }, "0x600008",
                  Target::ForeignWindow, 0x42, 0, {} },
        FlagCase{ "daemonsWindowOnlyForRoot", {}, "0x600008", Target::MainWindow, 0, 0, {} },
        FlagCase{ "zoom", { arg("--root"), arg("--zoom"), arg("3") }, "", Target::RootWindow, 0, 3, {} },
        FlagCase{ "zoomLeast", { arg("--window-id"), arg("7"), arg("--zoom=1") }, "", Target::ForeignWindow, 7, 1, {} },
        FlagCase{ "zoomMost", { arg("--root"), arg("--zoom"), arg("8") }, "", Target::RootWindow, 0, 8, {} },
        FlagCase{ "overlay", { arg("--overlay") }, "", Target::Overlay, 0, 0, {} },
        FlagCase{ "backgroundWithZoom", { arg("--background"), arg("--zoom=2") }, "", Target::Background, 0, 2, {} },
        FlagCase{ "overlayIgnoresTheDaemonsWindow", { arg("--overlay") }, "0x600008", Target::Overlay, 0, 0, {} },
        FlagCase{ "sleepEnds", { arg("--sleep"), arg("0"), arg("--lines"), arg("300") }, "", Target::MainWindow, 0, 0,
                  { { Sleep, "0" }, { NumberOfLines, "300" } } },
        FlagCase{ "speedInTenths", { arg("--speed"), arg("1.5") }, "", Target::MainWindow, 0, 0, { { Speed, "1.5" } } },
        FlagCase{ "speedLeast", { arg("--speed=0.1") }, "", Target::MainWindow, 0, 0, { { Speed, "0.1" } } },
        FlagCase{ "speedBetweenStepsTakesTheNearer", { arg("--speed"), arg("2.46") }, "", Target::MainWindow, 0, 0,
                  { { Speed, "2.5" } } },
        FlagCase{ "speedWithTrailingZeros", { arg("--speed"), arg("4.00") }, "", Target::MainWindow, 0, 0,
                  { { Speed, "4" } } },
        FlagCase{ "tiltKeptAsAThird", { arg("--tilt"), arg("10") }, "", Target::MainWindow, 0, 0,
                  { { Angle, "3.3333333333333335" } } },
        FlagCase{ "lineSpace", { arg("--line-space"), arg("1") }, "", Target::MainWindow, 0, 0,
                  { { LineSpace, "1" } } },
        FlagCase{ "everySlider",
                  { arg("--atom"), arg("10"), arg("--for-each-line"), arg("360"), arg("--width"), arg("0") }, "",
                  Target::MainWindow, 0, 0, { { Atom, "10" }, { Degrees, "360" }, { DNAWidth, "0" } } },
        FlagCase{ "lastOfARepeatedFlag", { arg("--atom"), arg("2"), arg("--atom"), arg("4") }, "", Target::MainWindow,
                  0, 0, { { Atom, "4" } } },
        FlagCase{ "schemeByNumber", { arg("--scheme"), arg("17") }, "", Target::MainWindow, 0, 0,
                  { { ListIndex, "17" } } },
        FlagCase{ "schemeByName", { arg("--scheme"), arg("Blue - Light blue") }, "", Target::MainWindow, 0, 0,
                  { { ListIndex, "8" } } },
        FlagCase{ "schemeByNameInAnyCase", { arg("--scheme=green - white") }, "", Target::MainWindow, 0, 0,
                  { { ListIndex, "16" } } },
        FlagCase{ "randomColors", { arg("--random-colors") }, "", Target::MainWindow, 0, 0, { { Option, "1" } } },
        FlagCase{ "twoColors", { arg("-two-colors"), arg("-root") }, "", Target::RootWindow, 0, 0,
                  { { Option, "0" } } },
        // The flags of the classic collection's savers.
        FlagCase{ "installIgnored", { arg("-install"), arg("-root") }, "", Target::RootWindow, 0, 0, {} },
        FlagCase{ "installDoubleDash", { arg("--install") }, "", Target::MainWindow, 0, 0, {} },
        FlagCase{ "window", { arg("-window") }, "", Target::MainWindow, 0, 0, {} },
        FlagCase{ "windowAfterRoot", { arg("-root"), arg("-window") }, "", Target::MainWindow, 0, 0, {} },
        FlagCase{ "windowAfterRootWithTheDaemonsWindow", { arg("--root"), arg("--window") }, "0x600008",
                  Target::MainWindow, 0, 0, {} },
        FlagCase{ "rootAfterWindow", { arg("-window"), arg("-root") }, "", Target::RootWindow, 0, 0, {} },
        FlagCase{ "windowIdOverWindow", { arg("-window"), arg("-window-id"), arg("0x42") }, "", Target::ForeignWindow,
                  0x42, 0, {} },
        FlagCase{ "delayInMicroseconds", { arg("-root"), arg("-delay"), arg("20000") }, "", Target::RootWindow, 0, 0,
                  { { Sleep, "20" } } },
        FlagCase{ "delayMost", { arg("--delay=100000") }, "", Target::MainWindow, 0, 0, { { Sleep, "100" } } },
        FlagCase{ "delayNone", { arg("-delay"), arg("0") }, "", Target::MainWindow, 0, 0, { { Sleep, "0" } } },
        FlagCase{ "delayHalfDownToEven", { arg("-delay"), arg("2500") }, "", Target::MainWindow, 0, 0,
                  { { Sleep, "2" } } },
        FlagCase{ "delayHalfUpToEven", { arg("-delay"), arg("3500") }, "", Target::MainWindow, 0, 0,
                  { { Sleep, "4" } } },
        FlagCase{ "delayAfterSleep", { arg("--sleep"), arg("5"), arg("-delay"), arg("7000") }, "", Target::MainWindow,
                  0, 0, { { Sleep, "7" } } },
        FlagCase{ "sleepAfterDelay", { arg("-delay"), arg("7000"), arg("--sleep"), arg("5") }, "", Target::MainWindow,
                  0, 0, { { Sleep, "5" } } },
        // A first run's options in place of the stored ones, the flags' over them.
        FlagCase{ "defaults", { arg("-root"), arg("--defaults"), arg("--speed"), arg("2.5"), arg("--random-colors") },
                  "", Target::RootWindow, 0, 0,
                  { { Sleep, "0" }, { Speed, "2.5" }, { ColorA, "16711680" }, { ColorB, "255" }, { Option, "1" },
                    { Atom, "3" }, { Angle, "15" }, { ListIndex, "0" }, { LineSpace, "7" }, { Degrees, "10" },
                    { DNAWidth, "50" }, { NumberOfLines, "50" } } },
        FlagCase{ "frameRate", { arg("-fps") }, "", Target::MainWindow, 0, 0, {}, true },
        FlagCase{ "frameRateDoubleDashOnRoot", { arg("--fps"), arg("-root") }, "", Target::RootWindow, 0, 0, {},
                  true }),
    rowName);

// A flag's value between two slider steps lands where the same value stored
// does: on the nearer step, and on the even one of two as near.
struct HalfStepCase
{
    // The rows differ in the flag, the number and the side the tie falls to; PrintTo shows this
    // name to tell them apart.
    const char *name;
    const char *flag;
    // The setting that the flag writes. storedAs() handles Speed and LineSpace, so a row for
    // another key needs a change there first.
    SettingKeys::Id key;
    // Used twice by the test: as the flag's argument, and as a text that the store already held.
    const char *value;
    // The text the flag should leave in the overrides, already rounded to a tenth and without a
    // trailing zero, as with "4" for 3.95.
    const char *expected;
};

void PrintTo(const HalfStepCase &c, std::ostream *os) { *os << c.name; }

using HalfStepTest = ::testing::TestWithParam<HalfStepCase>;

// The value the saver draws with when the store holds text for key.
double storedAs(SettingKeys::Id key, const std::string &text)
{
    // Feeds SaverOptions::read() a store that holds a single setting. The lookup answers with the
    // text for the one key under test and with nothing for the others, so no other stored value
    // can take part in the result.
    const HelixOptions options = SaverOptions::read(
        [&](const SettingKey &wanted) -> std::optional<std::string> {
            // Compares addresses and not contents, which relies on SettingKeys::key() and read()
            // referring to the same SettingKey object for a given id.
            if (&wanted == &SettingKeys::key(key))
                return text;
            return std::nullopt;
        },
        159);
    // Only two settings can be asked for: Speed comes from Fart, and any other key is answered
    // with LineSpace.
    return key == SettingKeys::Speed ? options.Fart : options.LineSpace;
}

// Sends one value down both roads, through the flag and through the store, and expects the same
// number at the end. That keeps "--speed 3.25" and a stored "3.25" from drawing at different
// speeds.
TEST_P(HalfStepTest, roundsAsAStoredValue)
{
    const HalfStepCase &c = GetParam();
    const CommandLine::Outcome outcome =
        parseAfter(QStringLiteral("vrillane"), { QLatin1String(c.flag), QLatin1String(c.value) });
    // Fatal, as is the size check after it, because the lines below call front(), which is
    // undefined on an empty list.
    ASSERT_EQ(outcome.exitStatus, std::nullopt) << outcome.standardError.toStdString();
    ASSERT_EQ(outcome.request.overrides.size(), 1u);
    EXPECT_EQ(outcome.request.overrides.front(), std::pair(c.key, std::string(c.expected)));
    // Both sides go through read(): the raw text is rounded there, while the flag's text was
    // rounded by the parser already and must come through unchanged. For 3.25 both give 3.2, so
    // the parser and the store agree on ties.
    EXPECT_DOUBLE_EQ(storedAs(c.key, c.value), storedAs(c.key, outcome.request.overrides.front().second));
}

// Counted in tenths, 3.25 lies halfway between 32 and 33 and goes to the even 32, while 3.35 goes
// to 34. Always rounding halves up would fail the first, always rounding down the second. 2.251 is
// 22.51 tenths, past the half, so it goes to 23 with no tie involved.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, HalfStepTest,
    ::testing::Values(HalfStepCase{ "speedHalfDownToEven", "--speed", SettingKeys::Speed, "3.25", "3.2" },
                      HalfStepCase{ "speedHalfUpToEven", "--speed", SettingKeys::Speed, "3.35", "3.4" },
                      HalfStepCase{ "speedLowHalf", "--speed", SettingKeys::Speed, "0.25", "0.2" },
                      HalfStepCase{ "speedTopHalf", "--speed", SettingKeys::Speed, "3.95", "4" },
                      HalfStepCase{ "lineSpaceHalfDownToEven", "--line-space", SettingKeys::LineSpace, "5.25", "5.2" },
                      HalfStepCase{ "lineSpaceHalfUpToEven", "--line-space", SettingKeys::LineSpace, "6.55", "6.6" },
                      HalfStepCase{ "lineSpaceNotAHalf", "--line-space", SettingKeys::LineSpace, "2.251", "2.3" }),
    rowName);

// A wrong value: status 2 and one line naming the flag and what it takes.
struct BadFlagCase
{
    // Rows are named after the flag and what is wrong with its value, which PrintTo shows when one
    // fails.
    const char *name;
    QStringList arguments;
    // Empty where the environment plays no part; the row about a bad daemon's window is the one
    // that fills it.
    const char *saverWindow;
    // Kept without the "vrillane: " in front and the line end behind, which the test adds.
    const char *message;
};

void PrintTo(const BadFlagCase &c, std::ostream *os) { *os << c.name; }

using BadFlagTest = ::testing::TestWithParam<BadFlagCase>;

TEST_P(BadFlagTest, endsWithUsageStatusAndOneLine)
{
    const BadFlagCase &c = GetParam();
    const CommandLine::Outcome outcome =
        parseAfter(QStringLiteral("vrillane"), c.arguments, QString::fromUtf8(c.saverWindow));
    // The three checks together say that a refused value gives status 2, leaves standard output
    // empty for whoever reads it through a pipe, and writes exactly one line to standard error.
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.standardOutput, QString());
    EXPECT_EQ(outcome.standardError, QStringLiteral("vrillane: ") + QString::fromUtf8(c.message) + QLatin1Char('\n'));
}

// The refused text is quoted as it was typed, even when empty. Both ends of the ranges are probed
// one step outside: 101 for --sleep, 9 for --lines, 0.9 for --line-space. A speed of 0.04 is
// refused and not lifted to the least step. "99999999999" exceeds a 32-bit integer and must get
// the same range message instead of wrapping round, and 0x100000000 is the first window id that
// needs more than 32 bits. The delay's message says "-delay" even when "--delay" was typed.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadFlagTest,
    ::testing::Values(
        BadFlagCase{ "sleepAbove", { arg("--sleep"), arg("101") }, "",
                     "--sleep takes a whole number from 0 to 100, not '101'" },
        BadFlagCase{ "sleepNegative", { arg("--sleep=-1") }, "",
                     "--sleep takes a whole number from 0 to 100, not '-1'" },
        BadFlagCase{ "sleepNotWhole", { arg("--sleep"), arg("2.5") }, "",
                     "--sleep takes a whole number from 0 to 100, not '2.5'" },
        BadFlagCase{ "speedBelow", { arg("--speed"), arg("0.04") }, "",
                     "--speed takes a number from 0.1 to 4 in steps of 0.1, not '0.04'" },
        BadFlagCase{ "speedAbove", { arg("--speed"), arg("4.1") }, "",
                     "--speed takes a number from 0.1 to 4 in steps of 0.1, not '4.1'" },
        BadFlagCase{ "speedWords", { arg("--speed"), arg("fast") }, "",
                     "--speed takes a number from 0.1 to 4 in steps of 0.1, not 'fast'" },
        BadFlagCase{ "speedExponent", { arg("--speed"), arg("1e0") }, "",
                     "--speed takes a number from 0.1 to 4 in steps of 0.1, not '1e0'" },
        BadFlagCase{ "atomZero", { arg("--atom"), arg("0") }, "", "--atom takes a whole number from 1 to 10, not '0'" },
        BadFlagCase{ "tiltAbove", { arg("--tilt"), arg("91") }, "",
                     "--tilt takes a whole number from 0 to 90, not '91'" },
        BadFlagCase{ "lineSpaceBelow", { arg("--line-space"), arg("0.9") }, "",
                     "--line-space takes a number from 1 to 7 in steps of 0.1, not '0.9'" },
        BadFlagCase{ "forEachLineAbove", { arg("--for-each-line"), arg("361") }, "",
                     "--for-each-line takes a whole number from 0 to 360, not '361'" },
        BadFlagCase{ "widthAbove", { arg("--width"), arg("151") }, "",
                     "--width takes a whole number from 0 to 150, not '151'" },
        BadFlagCase{ "linesBelow", { arg("--lines"), arg("9") }, "",
                     "--lines takes a whole number from 10 to 300, not '9'" },
        BadFlagCase{ "linesHuge", { arg("--lines"), arg("99999999999") }, "",
                     "--lines takes a whole number from 10 to 300, not '99999999999'" },
        BadFlagCase{ "linesEmpty", { arg("--lines=") }, "", "--lines takes a whole number from 10 to 300, not ''" },
        BadFlagCase{ "schemeAbove", { arg("--scheme"), arg("18") }, "",
                     "--scheme takes a whole number from 0 to 17 or a scheme's name, not '18'" },
        BadFlagCase{ "schemeUnknownName", { arg("--scheme"), arg("Purple - Gold") }, "",
                     "--scheme takes a whole number from 0 to 17 or a scheme's name, not 'Purple - Gold'" },
        BadFlagCase{ "bothColorModes", { arg("--random-colors"), arg("--two-colors") }, "",
                     "--random-colors and --two-colors exclude each other" },
        BadFlagCase{ "zoomAbove", { arg("--root"), arg("--zoom"), arg("9") }, "",
                     "--zoom takes a whole number from 1 to 8, not '9'" },
        BadFlagCase{ "zoomZero", { arg("--root"), arg("--zoom"), arg("0") }, "",
                     "--zoom takes a whole number from 1 to 8, not '0'" },
        BadFlagCase{ "zoomWithoutSaver", { arg("--zoom"), arg("2") }, "",
                     "--zoom is for the savers: give --window-id, --root, --overlay or --background" },
        BadFlagCase{ "windowIdWords", { arg("--window-id"), arg("desktop") }, "",
                     "--window-id takes an X window id in hex (0x...) or decimal, not 'desktop'" },
        BadFlagCase{ "windowIdZero", { arg("--window-id"), arg("0") }, "",
                     "--window-id takes an X window id in hex (0x...) or decimal, not '0'" },
        BadFlagCase{ "windowIdTooLarge", { arg("--window-id"), arg("0x100000000") }, "",
                     "--window-id takes an X window id in hex (0x...) or decimal, not '0x100000000'" },
        BadFlagCase{ "windowIdBadHex", { arg("-window-id"), arg("0xg1") }, "",
                     "--window-id takes an X window id in hex (0x...) or decimal, not '0xg1'" },
        BadFlagCase{ "delayAbove", { arg("-delay"), arg("100001") }, "",
                     "-delay takes a whole number of microseconds from 0 to 100000, not '100001'" },
        BadFlagCase{ "delayNegative", { arg("-delay"), arg("-1") }, "",
                     "-delay takes a whole number of microseconds from 0 to 100000, not '-1'" },
        BadFlagCase{ "delayNotWhole", { arg("--delay"), arg("1.5") }, "",
                     "-delay takes a whole number of microseconds from 0 to 100000, not '1.5'" },
        BadFlagCase{ "zoomWithWindowLast", { arg("-root"), arg("-window"), arg("--zoom"), arg("2") }, "",
                     "--zoom is for the savers: give --window-id, --root, --overlay or --background" },
        BadFlagCase{ "overlayAndBackground", { arg("--overlay"), arg("--background") }, "",
                     "--overlay, --background, --root and --window-id exclude each other" },
        BadFlagCase{ "backgroundAndRoot", { arg("--background"), arg("--root") }, "",
                     "--overlay, --background, --root and --window-id exclude each other" },
        BadFlagCase{ "daemonsWindowBad", { arg("--root") }, "window",
                     "XSCREENSAVER_WINDOW holds no X window id: 'window'" }),
    rowName);

// A value pasted by mistake, or a daemon's garbage, is quoted back cut to a
// few dozen characters and on one line, whatever its length.
struct LongValueCase
{
    // Names the place the long value arrives by, since each has its own message and so its own
    // chance of quoting the value uncut.
    const char *name;
    QStringList arguments; // %1 stands for the long value
    bool inSaverWindow; // the long value is XSCREENSAVER_WINDOW's instead
    // Far longer than any quote, so that a message which copied it whole would break the length
    // check by thousands of characters.
    QString value;
    const char *message; // %1 stands for the value as quoted
    // Needed where the quoted text is more than the value: an unknown option is quoted with its
    // dashes, so the quote begins "--w" while the value begins "w".
    const char *quotedPrefix = ""; // what the quote shows before the value
};

void PrintTo(const LongValueCase &c, std::ostream *os) { *os << c.name; }

using LongValueTest = ::testing::TestWithParam<LongValueCase>;

TEST_P(LongValueTest, quotesAFewDozenCharactersOnOneLine)
{
    const LongValueCase &c = GetParam();
    QStringList arguments;
    // Works on a copy because replace() changes the string in place and the row is const. An
    // argument such as "--lines=%1" gets the value inside it, and one without "%1" passes through
    // unchanged.
    for (const QString &argument : c.arguments)
        arguments << QString(argument).replace(QStringLiteral("%1"), c.value);
    // The value goes in by one road only. For the daemon's rows it is the saver window, and the
    // arguments hold just --root.
    const CommandLine::Outcome outcome =
        parseAfter(QStringLiteral("vrillane"), arguments, c.inSaverWindow ? c.value : QString());
    EXPECT_EQ(outcome.exitStatus, 2);
    const QString expected = QString::fromUtf8(c.message);
    const QString error = outcome.standardError;
    // The allowance of 120 covers the "vrillane: " in front, the quote, and the --help line where
    // there is one. That line with its line ends takes 45 characters and the prefix 10, which
    // leaves a usage error at most 66 characters for the quote.
    EXPECT_LT(error.size(), expected.size() + 120) << error.left(300).toStdString();
    // section() gives the message up to "%1", which is the part that does not depend on how the
    // value is cut.
    EXPECT_TRUE(error.startsWith(QStringLiteral("vrillane: ") + expected.section(QStringLiteral("%1"), 0, 0)))
        << error.left(300).toStdString();
    // The quote is the value's start, cut; control characters do not break the line.
    const QString start =
        error.mid(QStringLiteral("vrillane: ").size() + expected.section(QStringLiteral("%1"), 0, 0).size() + 1, 10);
    // Ten characters are taken from just after the opening quote mark and compared with the
    // value's own beginning. For the value made of "0x4" lines that is "0x4?0x4?0x", each line end
    // shown as a question mark; for the unknown option it is "--" and eight letters.
    EXPECT_EQ(start, QString(QLatin1String(c.quotedPrefix) + c.value).left(10).replace(QLatin1Char('\n'), QLatin1Char('?')));
    // The dots stand inside the closing quote mark, so the reader can see that the value was cut
    // there.
    EXPECT_TRUE(error.contains(QStringLiteral("...'"))) << error.left(300).toStdString();
    // Counts the line ends in the message proper. A usage error is measured up to its --help line
    // and must have none. Otherwise indexOf() gives -1, left() then returns the whole text, and
    // the one line end expected is the last one.
    EXPECT_EQ(error.left(error.indexOf(QStringLiteral("\nTry"))).count(QLatin1Char('\n')),
              error.contains(QStringLiteral("\nTry")) ? 0 : 1)
        << error.left(300).toStdString();
}

// Digits only, so that a numeric flag meets a well-formed number that is far too large, and not a
// word it could refuse at the first character.
const QString hundredThousand = QString(100000, QLatin1Char('7'));
// Letters that form neither a number nor a window id in hex or decimal, for the places that refuse
// a text for what it is.
const QString fiftyThousand = QString(50000, QLatin1Char('w'));

// Covers a value in its own argument, one after an equals sign, one from the daemon, one as an
// option's name and one as a positional argument. The row with line ends holds 80000 characters in
// 20000 lines, so printing it raw would flood the terminal as well as break the line.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LongValueTest,
    ::testing::Values(
        LongValueCase{ "speed", { arg("--speed"), arg("%1") }, false, hundredThousand,
                       "--speed takes a number from 0.1 to 4 in steps of 0.1, not %1" },
        LongValueCase{ "linesInline", { arg("--lines=%1") }, false, hundredThousand,
                       "--lines takes a whole number from 10 to 300, not %1" },
        LongValueCase{ "scheme", { arg("--scheme"), arg("%1") }, false, fiftyThousand,
                       "--scheme takes a whole number from 0 to 17 or a scheme's name, not %1" },
        LongValueCase{ "zoom", { arg("--root"), arg("--zoom"), arg("%1") }, false, hundredThousand,
                       "--zoom takes a whole number from 1 to 8, not %1" },
        LongValueCase{ "windowId", { arg("--window-id"), arg("%1") }, false, hundredThousand,
                       "--window-id takes an X window id in hex (0x...) or decimal, not %1" },
        LongValueCase{ "daemonsWindow", { arg("--root") }, true, fiftyThousand,
                       "XSCREENSAVER_WINDOW holds no X window id: %1" },
        LongValueCase{ "daemonsWindowWithLineEnds", { arg("--root") }, true,
                       QString(QStringLiteral("0x4\n")).repeated(20000),
                       "XSCREENSAVER_WINDOW holds no X window id: %1" },
        LongValueCase{ "unknownOption", { arg("--%1") }, false, fiftyThousand, "unknown option %1", "--" },
        LongValueCase{ "positional", { arg("%1") }, false, hundredThousand, "unexpected argument %1" }),
    rowName);

// Qt's own options are passed over, with the value each takes.
struct QtOptionsCase
{
    const char *name;
    QStringList arguments;
    // What should be left, without the program's name, which the test puts in front of both lists.
    QStringList kept;
};

void PrintTo(const QtOptionsCase &c, std::ostream *os) { *os << c.name; }

using QtOptionsTest = ::testing::TestWithParam<QtOptionsCase>;

TEST_P(QtOptionsTest, leavesTheProgramsOwn)
{
    const QtOptionsCase &c = GetParam();
    QStringList arguments{ QStringLiteral("vrillane") };
    arguments += c.arguments;
    QStringList kept{ QStringLiteral("vrillane") };
    kept += c.kept;
    // The whole lists are compared, so the order of the arguments left over counts too.
    EXPECT_EQ(CommandLine::withoutQtOptions(arguments), kept);
}

// What is at stake is how many arguments go. "-style fusion" takes two away and "-style=fusion"
// one. "-reverse" and "-sync" take no value, so the "--lines" after them must survive. Names are
// matched whole, which keeps "-platformx", and after "--" nothing is removed.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, QtOptionsTest,
    ::testing::Values(
        QtOptionsCase{ "none", { arg("--root") }, { arg("--root") } },
        QtOptionsCase{ "styleWithItsValue", { arg("-style"), arg("fusion"), arg("--version") }, { arg("--version") } },
        QtOptionsCase{ "inlineValue", { arg("-style=fusion"), arg("--speed"), arg("2") },
                       { arg("--speed"), arg("2") } },
        QtOptionsCase{ "doubleDash", { arg("--platform"), arg("offscreen"), arg("--root") }, { arg("--root") } },
        QtOptionsCase{ "display", { arg("-display"), arg(":3"), arg("-root") }, { arg("-root") } },
        QtOptionsCase{ "flags", { arg("-reverse"), arg("-sync"), arg("--lines"), arg("20") },
                       { arg("--lines"), arg("20") } },
        QtOptionsCase{ "afterDoubleDashKept", { arg("--"), arg("-style"), arg("x") },
                       { arg("--"), arg("-style"), arg("x") } },
        QtOptionsCase{ "ownOptionsKept", { arg("--window-id"), arg("0x5"), arg("-platformx") },
                       { arg("--window-id"), arg("0x5"), arg("-platformx") } }),
    rowName);

// -visual and its value leave the program's arguments before Qt sees them.
struct DroppedCase
{
    const char *name;
    // Held as std::string because the function gets a main()-style argv of writable characters,
    // which string literals cannot provide.
    std::vector<std::string> arguments;
    std::vector<std::string> kept;
};

void PrintTo(const DroppedCase &c, std::ostream *os) { *os << c.name; }

using DroppedTest = ::testing::TestWithParam<DroppedCase>;

TEST_P(DroppedTest, leavesTheRest)
{
    const DroppedCase &c = GetParam();
    // Owns the characters that argv points to. It must be filled completely before the pointers
    // are taken and left alone afterwards, since growing the vector could move the strings and
    // leave the pointers dangling.
    std::vector<std::string> texts{ "vrillane" };
    texts.insert(texts.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    // main() is promised a null pointer after its last argument, so the array gets one here. It is
    // not counted in argc.
    argv.push_back(nullptr);
    int argc = int(texts.size());
    // Works in place: argc is lowered and the remaining pointers are moved up. The argv vector
    // keeps its size, so only the entries up to the new argc say anything afterwards.
    CommandLine::dropIgnoredOptions(argc, argv.data());

    std::vector<std::string> kept{ "vrillane" };
    kept.insert(kept.end(), c.kept.begin(), c.kept.end());
    // Fatal, because the loop below indexes the expected list with argc and would run past its end
    // if too many arguments were left.
    ASSERT_EQ(argc, int(kept.size()));
    // Each char pointer is compared with a std::string, so it is the text that counts and not the
    // address.
    for (int i = 0; i < argc; ++i)
        EXPECT_EQ(argv[std::size_t(i)], kept[std::size_t(i)]) << i;
    // The null pointer has to move up with the arguments, for code that walks argv until null
    // instead of counting. For "-visual default -root" argc falls from 4 to 2, so the null belongs
    // at index 2.
    EXPECT_EQ(argv[std::size_t(argc)], nullptr);
}

// A "-visual" at the very end has no value to take along, so only it goes and argc falls by one.
// Longer names that merely begin with it stay, and so does a plain word "visual". After "--" the
// option is an ordinary argument and is kept.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, DroppedTest,
    ::testing::Values(DroppedCase{ "none", { "-root", "-fps" }, { "-root", "-fps" } },
                      DroppedCase{ "visualWithItsValue", { "-visual", "default", "-root" }, { "-root" } },
                      DroppedCase{ "doubleDash", { "-install", "--visual", "0x21", "-fps" }, { "-install", "-fps" } },
                      DroppedCase{ "inlineValue", { "-visual=best", "--speed", "2" }, { "--speed", "2" } },
                      DroppedCase{ "lastWithoutValue", { "-root", "-visual" }, { "-root" } },
                      DroppedCase{ "otherNamesKept", { "-visuals", "-visual-id", "visual" },
                                   { "-visuals", "-visual-id", "visual" } },
                      DroppedCase{ "afterDoubleDashKept", { "--", "-visual", "x" }, { "--", "-visual", "x" } }),
    rowName);

// The desktop matches windows to the installed desktop file by this name.
TEST(CommandLineIdentity, namesTheApplicationForTheDesktop)
{
    // Called here because this is a plain TEST without the fixture that does it for a suite, so it
    // must not depend on another suite having run before.
    CommandLine::identifyApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vrillane"));
    // Qt takes this name without the ".desktop" ending.
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.vrillane.Vrillane"));
    // Demands at least two numbers joined by dots and nothing around them: "1.2" and "1.2.3"
    // match, while "1", an empty version or "1.2-beta" do not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"))
                    .match(QCoreApplication::applicationVersion())
                    .hasMatch())
        << QCoreApplication::applicationVersion().toStdString();
}

// The real program: the status it ends with and the stream each text goes to.
struct ProgramCase
{
    // Shown by PrintTo for a failing row. The rows repeat a few of ParseTest's cases, this time
    // through main() and a real process.
    const char *name;
    QStringList arguments;
    int exitStatus;
    Prints output;
    // The bare message for usageError(), or nullptr when standard error should stay empty.
    const char *error;
};

void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

using ProgramCommandLineTest = IdentifiedTest<ProgramCase>;

// main() hands the command line over after Qt took its own options out.
TEST_P(ProgramCommandLineTest, endsWithTheStatusAndPrintsToTheRightStream)
{
    const ProgramCase &c = GetParam();
    // Starts from the test's own environment, so that the program still finds its libraries and
    // locale, and then changes what matters here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // None of these cases opens a window.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const std::optional<ProgramRun> run = runProgram(c.arguments, environment);
    // Stops the test here, since the lines below reach into the optional. runProgram() has already
    // reported why there is no result.
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run->exitCode, c.exitStatus);
    // For a version the expected text comes from this process and the output from the other one,
    // so the fixture must have set the version here first.
    expectPrinted(run->output, c.output);
    // Standard error is compared whole, so a stray warning from Qt fails the row too.
    EXPECT_EQ(run->error, c.error ? usageError(c.error) : QString());
}

// The row of collection flags ends with --version so that the program accepts them all and then
// leaves without opening a window. If one of them were refused, the status would be 2, because a
// bad argument beats --version.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ProgramCommandLineTest,
    ::testing::Values(
        ProgramCase{ "help", { arg("--help") }, 0, Prints::Help, nullptr },
        ProgramCase{ "version", { arg("-v") }, 0, Prints::Version, nullptr },
        ProgramCase{ "qtOptionsAreTakenFirst", { arg("-style"), arg("fusion"), arg("--version") }, 0,
                     Prints::Version, nullptr },
        ProgramCase{ "collectionFlags",
                     { arg("-install"), arg("-visual"), arg("best"), arg("-fps"), arg("-delay"), arg("10000"),
                       arg("-window"), arg("--version") },
                     0, Prints::Version, nullptr },
        ProgramCase{ "unknownOption", { arg("--foo") }, 2, Prints::Nothing, "unknown option '--foo'" },
        ProgramCase{ "positional", { arg("file") }, 2, Prints::Nothing, "unexpected argument 'file'" }),
    rowName);

// Without any display: the command line is still answered, and only a run
// that shows something needs one.
struct NoDisplayCase
{
    // Shown by PrintTo when a row fails.
    const char *name;
    QStringList arguments;
    // Set only after the inherited value has been removed, so nullptr really leaves Qt without a
    // platform named in the environment.
    const char *platform; // QT_QPA_PLATFORM, or nullptr for none
    int exitStatus;
    Prints output;
    const char *error; // the whole of standard error
};

void PrintTo(const NoDisplayCase &c, std::ostream *os) { *os << c.name; }

using NoDisplayTest = IdentifiedTest<NoDisplayCase>;

// Runs the real program with no display to be found and checks its status, both streams, and that
// its configuration folder stayed empty.
TEST_P(NoDisplayTest, answersWithoutADisplay)
{
    const NoDisplayCase &c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this the rows would depend on the machine that runs them: an inherited display would
    // let a window open, a platform name would steer Qt, and a daemon's window would change what
    // --root asks for.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XSCREENSAVER_WINDOW" })
        environment.remove(QLatin1String(name));
    if (c.platform)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
    // A fresh folder keeps the program away from the user's own settings and makes anything it
    // writes there easy to see. It lives until the end of the test, so it can still be looked into
    // after the program has ended.
    const QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    const std::optional<ProgramRun> run = runProgram(c.arguments, environment);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run->exitCode, c.exitStatus);
    expectPrinted(run->output, c.output);
    // Compared as given and not through usageError(), because the rows mix usage errors of two
    // lines with messages of one.
    EXPECT_EQ(run->error, QString::fromUtf8(c.error));
    // Nothing was written.
    EXPECT_TRUE(QDir(config.path()).isEmpty());
}

// The statuses tell the failures apart. Help and version need no display and give 0. An ordinary
// window that cannot be opened gives 1. A bad argument gives 2, and so does a request for an X
// window when no X display can be reached, even with the platform set to "wayland". Wrong
// arguments are reported as such and not as a missing display.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, NoDisplayTest,
    ::testing::Values(
        NoDisplayCase{ "help", { arg("--help") }, nullptr, 0, Prints::Help, "" },
        NoDisplayCase{ "version", { arg("--version") }, nullptr, 0, Prints::Version, "" },
        NoDisplayCase{ "unknownOption", { arg("--fullscreen") }, nullptr, 2, Prints::Nothing,
                       "vrillane: unknown option '--fullscreen'\nTry 'vrillane --help' for more information.\n" },
        NoDisplayCase{ "badValue", { arg("--lines"), arg("5") }, nullptr, 2, Prints::Nothing,
                       "vrillane: --lines takes a whole number from 10 to 300, not '5'\n" },
        NoDisplayCase{ "window", {}, nullptr, 1, Prints::Nothing,
                       "vrillane: cannot open a window: no display could be opened (DISPLAY is not set)\n" },
        NoDisplayCase{ "windowWithFlags", { arg("--speed"), arg("2") }, "xcb", 1, Prints::Nothing,
                       "vrillane: cannot open a window: no display could be opened (DISPLAY is not set)\n" },
        NoDisplayCase{ "root", { arg("--root") }, nullptr, 2, Prints::Nothing,
                       "vrillane: --window-id and --root draw into an X window, and no X display can be reached "
                       "(DISPLAY is not set)\n" },
        NoDisplayCase{ "windowIdOnWayland", { arg("--window-id"), arg("0x400001") }, "wayland", 2, Prints::Nothing,
                       "vrillane: --window-id and --root draw into an X window, and no X display can be reached "
                       "(DISPLAY is not set)\n" }),
    rowName);

// --max-fps: the most frames a second, in the main window as in the saver;
// a wrong value ends the run as any wrong flag does.
struct MaxFpsCase
{
    // Shown by PrintTo when a row fails.
    const char *name;
    QStringList arguments;
    // 0 when no limit was given, which no accepted flag can produce, as the least value is 1. Rows
    // that expect an error carry 0 too, but it is not compared there.
    int maxFrameRate;
    const char *message; // nullptr when it runs
};

void PrintTo(const MaxFpsCase &c, std::ostream *os) { *os << c.name; }

using MaxFpsTest = ::testing::TestWithParam<MaxFpsCase>;

TEST_P(MaxFpsTest, limitsTheFrameRateOrEndsWithOneLine)
{
    const MaxFpsCase &c = GetParam();
    const CommandLine::Outcome outcome = parseAfter(QStringLiteral("vrillane"), c.arguments);
    // A row without a message must be accepted, and then only the limit is checked. The others
    // fall through to the checks for status 2 and the single line.
    if (!c.message) {
        EXPECT_EQ(outcome.exitStatus, std::nullopt) << outcome.standardError.toStdString();
        EXPECT_EQ(outcome.request.maxFrameRate, c.maxFrameRate);
        return;
    }
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.standardError, QStringLiteral("vrillane: ") + QString::fromUtf8(c.message) + QLatin1Char('\n'));
}

// Both ends of the range are taken, 1 and 1000, and the numbers just outside, 0 and 1001, are
// refused. A fraction such as 29.97 is refused too and not rounded to 30. The flag works with a
// saver's target and without one, unlike --zoom.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, MaxFpsTest,
    ::testing::Values(
        MaxFpsCase{ "none", {}, 0, nullptr },
        MaxFpsCase{ "mainWindow", { arg("--max-fps"), arg("30") }, 30, nullptr },
        MaxFpsCase{ "saver", { arg("--root"), arg("--max-fps=75") }, 75, nullptr },
        MaxFpsCase{ "oneDash", { arg("-window-id"), arg("7"), arg("-max-fps"), arg("1") }, 1, nullptr },
        MaxFpsCase{ "most", { arg("--max-fps"), arg("1000") }, 1000, nullptr },
        MaxFpsCase{ "zero", { arg("--max-fps"), arg("0") }, 0,
                    "--max-fps takes a whole number from 1 to 1000, not '0'" },
        MaxFpsCase{ "above", { arg("--max-fps"), arg("1001") }, 0,
                    "--max-fps takes a whole number from 1 to 1000, not '1001'" },
        MaxFpsCase{ "notWhole", { arg("--max-fps"), arg("29.97") }, 0,
                    "--max-fps takes a whole number from 1 to 1000, not '29.97'" }),
    rowName);

} // namespace
