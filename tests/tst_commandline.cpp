// The command line: what each argument list asks for, what it prints, and
// the name the program gives itself on the desktop.
#include "app/commandline.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

QString versionLine()
{
    return QStringLiteral("vrillane ") + QCoreApplication::applicationVersion() + QLatin1Char('\n');
}

QString usageError(const char *message)
{
    return QStringLiteral("vrillane: ") + QString::fromUtf8(message)
           + QStringLiteral("\nTry 'vrillane --help' for more information.\n");
}

enum class Prints { Nothing, Help, Version };

struct ParseCase
{
    const char *name;
    QStringList arguments;
    std::optional<int> exitStatus;
    Prints output;
    const char *error; // the usage error's message, or nullptr for none
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class ParseTest : public ::testing::TestWithParam<ParseCase>
{
protected:
    static void SetUpTestSuite() { CommandLine::identifyApplication(); }
};

// Each argument list either runs the program or ends it with a status and texts.
TEST_P(ParseTest, asksForWhatTheArgumentsSay)
{
    const ParseCase &c = GetParam();
    QStringList arguments{ QStringLiteral("/usr/bin/vrillane") };
    arguments += c.arguments;
    const CommandLine::Outcome outcome = CommandLine::parse(arguments);

    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    switch (c.output) {
    case Prints::Nothing:
        EXPECT_EQ(outcome.standardOutput, QString());
        break;
    case Prints::Version:
        EXPECT_EQ(outcome.standardOutput, versionLine());
        break;
    case Prints::Help:
        EXPECT_TRUE(outcome.standardOutput.startsWith(QStringLiteral("Usage: vrillane [options]\n")))
            << outcome.standardOutput.toStdString();
        for (const char *option : { "-h, --help", "-v, --version", "Options dialog", "-platform" })
            EXPECT_TRUE(outcome.standardOutput.contains(QLatin1String(option))) << option;
        EXPECT_TRUE(outcome.standardOutput.endsWith(QLatin1Char('\n')));
        break;
    }
    EXPECT_EQ(outcome.standardError, c.error ? usageError(c.error) : QString());
}

QString arg(const char *text) { return QString::fromUtf8(text); }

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
        ParseCase{ "unknownWithValue", { arg("--speed=3") }, 2, Prints::Nothing, "unknown option '--speed'" },
        ParseCase{ "unknownBeatsHelp", { arg("--help"), arg("--foo") }, 2, Prints::Nothing,
                   "unknown option '--foo'" },
        ParseCase{ "positional", { arg("picture.png") }, 2, Prints::Nothing, "unexpected argument 'picture.png'" },
        ParseCase{ "positionalBeatsVersion", { arg("--version"), arg("now") }, 2, Prints::Nothing,
                   "unexpected argument 'now'" },
        ParseCase{ "afterDoubleDash", { arg("--"), arg("--help") }, 2, Prints::Nothing,
                   "unexpected argument '--help'" },
        ParseCase{ "loneDash", { arg("-") }, 2, Prints::Nothing, "unexpected argument '-'" },
        ParseCase{ "valueOnAFlag", { arg("--help=yes") }, 2, Prints::Nothing, "Unexpected value after '--help'." }),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// The desktop matches windows to the installed desktop file by this name.
TEST(CommandLineIdentity, namesTheApplicationForTheDesktop)
{
    CommandLine::identifyApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vrillane"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.vrillane.Vrillane"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"))
                    .match(QCoreApplication::applicationVersion())
                    .hasMatch())
        << QCoreApplication::applicationVersion().toStdString();
}

// The real program: the status it ends with and the stream each text goes to.
struct ProgramCase
{
    const char *name;
    QStringList arguments;
    int exitStatus;
    Prints output;
    const char *error;
};

void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

class ProgramCommandLineTest : public ::testing::TestWithParam<ProgramCase>
{
protected:
    static void SetUpTestSuite() { CommandLine::identifyApplication(); }
};

// main() hands the command line over after Qt took its own options out.
TEST_P(ProgramCommandLineTest, endsWithTheStatusAndPrintsToTheRightStream)
{
    const ProgramCase &c = GetParam();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // None of these cases opens a window.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A runtime folder, or Qt warns about its absence on standard error.
    const QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VRILLANE_BINARY), c.arguments);
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.exitStatus);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    switch (c.output) {
    case Prints::Nothing:
        EXPECT_EQ(out, QString());
        break;
    case Prints::Version:
        EXPECT_EQ(out, versionLine());
        break;
    case Prints::Help:
        EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: vrillane [options]\n"))) << out.toStdString();
        break;
    }
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardError()), c.error ? usageError(c.error) : QString());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ProgramCommandLineTest,
    ::testing::Values(
        ProgramCase{ "help", { arg("--help") }, 0, Prints::Help, nullptr },
        ProgramCase{ "version", { arg("-v") }, 0, Prints::Version, nullptr },
        ProgramCase{ "qtOptionsAreTakenFirst", { arg("-style"), arg("fusion"), arg("--version") }, 0,
                     Prints::Version, nullptr },
        ProgramCase{ "unknownOption", { arg("--foo") }, 2, Prints::Nothing, "unknown option '--foo'" },
        ProgramCase{ "positional", { arg("file") }, 2, Prints::Nothing, "unexpected argument 'file'" }),
    [](const ::testing::TestParamInfo<ProgramCase> &info) { return std::string(info.param.name); });

} // namespace
