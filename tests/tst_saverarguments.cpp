// Windows' command line of a screen saver: each form it uses, in either
// case, with / or -, the handle after a space or a colon, and the wrong ones.
#include "saver/saverarguments.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using SaverArguments::Mode;
using SaverArguments::Request;

// One row of the parse table: the arguments go to SaverArguments::parse and the result is compared
// with request, field by field. The arguments leave out the program's own name, so an empty list
// means the program was started with nothing after it.
struct ArgumentsCase
{
    const char *name;
    std::vector<std::string> arguments;
    Request request;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ArgumentsCase. Without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const ArgumentsCase &c, std::ostream *os) { *os << c.name; }

// Builds the expected result of a refused command line: Usage mode, window 0, and the one argument
// that is to blame, spelled exactly as it was given.
Request wrong(const char *argument)
{
    return { Mode::Usage, 0, argument };
}

class SaverArgumentsTest : public ::testing::TestWithParam<ArgumentsCase>
{
};

TEST_P(SaverArgumentsTest, givesTheRequest)
{
    const ArgumentsCase &c = GetParam();
    const Request request = SaverArguments::parse(c.arguments);
    // Compared as int so that a failure prints both modes as plain numbers.
    EXPECT_EQ(int(request.mode), int(c.request.mode));
    EXPECT_EQ(request.window, c.request.window);
    // Checked on accepted rows too, where it must be empty. For the row with an empty argument
    // both outcomes look alike here, so only the mode tells that it was refused.
    EXPECT_EQ(request.wrong, c.request.wrong);
}

// The wrong rows also fix which argument gets the blame. A bad handle given separately is named
// itself ("abc"), one after a colon is named with its option ("/p:-5"), a missing one leaves "/p",
// and surplus arguments are named by the first of them. A preview must have a nonzero decimal
// handle, while settings may go without. 18446744073709551615 is 2^64 - 1 and passes; one more
// must be refused, not wrap round to 0.
INSTANTIATE_TEST_SUITE_P(
    SaverArguments, SaverArgumentsTest,
    ::testing::Values(
        ArgumentsCase{ "noArgumentIsTheSettings", {}, { Mode::Settings, 0, {} } },
        ArgumentsCase{ "slashS", { "/s" }, { Mode::Screen, 0, {} } },
        ArgumentsCase{ "slashCapitalS", { "/S" }, { Mode::Screen, 0, {} } },
        ArgumentsCase{ "dashS", { "-s" }, { Mode::Screen, 0, {} } },
        ArgumentsCase{ "dashCapitalS", { "-S" }, { Mode::Screen, 0, {} } },
        ArgumentsCase{ "previewHandleAfterASpace", { "/p", "1234" }, { Mode::Preview, 1234, {} } },
        ArgumentsCase{ "previewHandleAfterAColon", { "/p:1234" }, { Mode::Preview, 1234, {} } },
        ArgumentsCase{ "previewCapitalWithColon", { "/P:65830" }, { Mode::Preview, 65830, {} } },
        ArgumentsCase{ "previewDash", { "-p", "7" }, { Mode::Preview, 7, {} } },
        // The 64-bit build's largest.
        ArgumentsCase{ "previewLargestHandle", { "/p", "18446744073709551615" },
                       { Mode::Preview, std::uintptr_t(18446744073709551615ull), {} } },
        ArgumentsCase{ "settingsAlone", { "/c" }, { Mode::Settings, 0, {} } },
        ArgumentsCase{ "settingsHandleAfterAColon", { "/c:1234" }, { Mode::Settings, 1234, {} } },
        ArgumentsCase{ "settingsCapitalHandleAfterASpace", { "/C", "1234" }, { Mode::Settings, 1234, {} } },
        ArgumentsCase{ "settingsDashColon", { "-c:99" }, { Mode::Settings, 99, {} } },
        ArgumentsCase{ "password", { "/a" }, { Mode::Password, 0, {} } },
        ArgumentsCase{ "passwordCapitalDash", { "-A" }, { Mode::Password, 0, {} } },
        ArgumentsCase{ "unknownLetter", { "/x" }, wrong("/x") },
        ArgumentsCase{ "noSlash", { "s" }, wrong("s") },
        ArgumentsCase{ "twoLetters", { "/ss" }, wrong("/ss") },
        ArgumentsCase{ "doubleDash", { "--s" }, wrong("--s") },
        ArgumentsCase{ "qtStyleOption", { "-style", "fusion" }, wrong("-style") },
        ArgumentsCase{ "emptyArgument", { "" }, wrong("") },
        ArgumentsCase{ "previewWithoutHandle", { "/p" }, wrong("/p") },
        ArgumentsCase{ "previewEmptyAfterColon", { "/p:" }, wrong("/p:") },
        ArgumentsCase{ "previewHandleNotANumber", { "/p", "abc" }, wrong("abc") },
        ArgumentsCase{ "previewHandleZero", { "/p", "0" }, wrong("0") },
        ArgumentsCase{ "previewNegativeHandle", { "/p:-5" }, wrong("/p:-5") },
        ArgumentsCase{ "previewHexHandle", { "/p", "0x1234" }, wrong("0x1234") },
        ArgumentsCase{ "previewHandleTooLarge", { "/p", "18446744073709551616" }, wrong("18446744073709551616") },
        ArgumentsCase{ "settingsHandleNotANumber", { "/c", "now" }, wrong("now") },
        ArgumentsCase{ "screenWithAHandle", { "/s:12" }, wrong("/s:12") },
        ArgumentsCase{ "screenThenMore", { "/s", "extra" }, wrong("extra") },
        ArgumentsCase{ "passwordWithAHandle", { "/a", "12" }, wrong("12") },
        ArgumentsCase{ "previewThenScreen", { "/p", "1234", "/s" }, wrong("/s") }),
    rowName);

struct NameCase
{
    const char *name;
    const char *path;
    // The expected answer of isSaverProgram for path.
    bool saver;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

class SaverProgramNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(SaverProgramNameTest, isASaverByItsExtension)
{
    EXPECT_EQ(SaverArguments::isSaverProgram(GetParam().path), GetParam().saver);
}

// Only the last extension counts, in either case, so "vrillane.scr.exe" is no saver. A name that
// is nothing but ".scr" is refused as well, which requires the backslash to be taken as a
// separator on whatever system the test runs.
INSTANTIATE_TEST_SUITE_P(
    SaverArguments, SaverProgramNameTest,
    ::testing::Values(NameCase{ "installed", "C:\\Windows\\System32\\vrillane.scr", true },
                      NameCase{ "shortNameInCapitals", "C:\\WINDOWS\\SYSTEM32\\VRILLA~1.SCR", true },
                      NameCase{ "mixedCase", "D:\\Savers\\Vrillane.Scr", true },
                      NameCase{ "theProgram", "C:\\Vrillane\\vrillane.exe", false },
                      NameCase{ "linuxProgram", "/usr/games/vrillane", false },
                      NameCase{ "scrInsideTheName", "C:\\Vrillane\\vrillane.scr.exe", false },
                      NameCase{ "onlyTheExtension", "C:\\Vrillane\\.scr", false },
                      NameCase{ "nothing", "", false }),
    rowName);

// A row for isSaverForm, which looks at a single argument and answers yes or no, without parsing a
// whole command line.
struct FormCase
{
    const char *name;
    const char *argument;
    bool form;
};

void PrintTo(const FormCase &c, std::ostream *os) { *os << c.name; }

class SaverFormTest : public ::testing::TestWithParam<FormCase>
{
};

// vrillane.exe takes the saver's command line only when it starts so; its
// own options stay its own.
TEST_P(SaverFormTest, tellsTheSaversFormsFromTheProgramsOptions)
{
    EXPECT_EQ(SaverArguments::isSaverForm(GetParam().argument), GetParam().form);
}

// The letter must be followed by the end or a colon: "-platform" starts with -p and still belongs
// to the program. What follows the colon isn't judged here, so "/c:" counts as a form with no
// handle in it.
INSTANTIATE_TEST_SUITE_P(
    SaverArguments, SaverFormTest,
    ::testing::Values(FormCase{ "screen", "/s", true }, FormCase{ "previewWithColon", "-P:5", true },
                      FormCase{ "settingsEmptyColon", "/c:", true }, FormCase{ "password", "/a", true },
                      FormCase{ "otherLetter", "/x", false }, FormCase{ "help", "--help", false },
                      FormCase{ "shortHelp", "-h", false }, FormCase{ "qtPlatform", "-platform", false },
                      FormCase{ "sleepFlag", "--sleep=5", false }, FormCase{ "empty", "", false }),
    rowName);

TEST(SaverUsageTest, namesTheWrongArgumentAndEveryForm)
{
    // The refused argument travels inside the Request, so usage can quote it without seeing the
    // command line again.
    const std::string text = SaverArguments::usage(SaverArguments::parse({ "/q" }));
    EXPECT_NE(text.find("\"/q\""), std::string::npos) << text;
    for (const char *form : { "/s", "/p HWND", "/c", "/a" })
        EXPECT_NE(text.find(form), std::string::npos) << form;
}

// A 100,000-character argument is named by its first few dozen bytes, and a
// UTF-8 sequence is never cut in two.
TEST(SaverUsageTest, quotesALongArgumentShort)
{
    // The second argument puts a two-byte character across a likely cut: the slash and 38 x fill
    // bytes 0 to 38, then 0xc3 is byte 39 and 0xa9 byte 40. Keeping exactly 40 bytes would split
    // it.
    for (const std::string &argument : { std::string(100000, 'q'), "/" + std::string(38, 'x') + "\xc3\xa9" + std::string(5000, 'y') }) {
        const std::string text = SaverArguments::usage(SaverArguments::parse({ argument }));
        const std::size_t end = text.find("\" is not");
        // An assertion that ends the test, because the positions below are counted back from end
        // and mean nothing if the text wasn't found. The message is cut to 200 bytes, or a failure
        // could print the whole long argument.
        ASSERT_NE(end, std::string::npos) << text.substr(0, 200);
        // The text opens with a quotation mark at 0, so end - 1 bytes lie between the quotes: at
        // most 47, three of them dots, which leaves 44 for the argument.
        EXPECT_LE(end, 48u) << text.substr(0, 200);
        EXPECT_EQ(text.substr(1, 20), argument.substr(0, 20));
        EXPECT_EQ(text.substr(end - 3, 3), "...");
        // No lone lead or continuation byte before the dots.
        const std::string shown = text.substr(1, end - 4);
        // What is shown must be an unchanged beginning of the argument, with nothing escaped or
        // replaced.
        EXPECT_TRUE(argument.compare(0, shown.size(), shown) == 0);
        // Looks at the first byte left out: if it has the form 10xxxxxx, the cut fell inside a
        // character. With 39 bytes kept the next is 0xc3, whose top bits give 0xc0, and the test
        // passes; with 40 it is 0xa9, which gives 0x80 and fails.
        EXPECT_TRUE(shown.size() == argument.size() || (static_cast<unsigned char>(argument[shown.size()]) & 0xc0) != 0x80);
    }
}

} // namespace
