#include "platform/processlauncher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

class ProcessLauncherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Writes its arguments one a line, after the given delay.
        program = folder.filePath(QStringLiteral("record"));
        output = folder.filePath(QStringLiteral("arguments"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep \"${RECORD_DELAY:-0}\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + output.toLocal8Bit()
                     + ".part'\nmv '" + output.toLocal8Bit() + ".part' '" + output.toLocal8Bit() + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override { qunsetenv("RECORD_DELAY"); }

    // The recorded arguments, once the program has written them.
    std::optional<QStringList> recorded(int milliseconds = 10000) const
    {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(output)) {
            if (waited.elapsed() > milliseconds)
                return std::nullopt;
            QTest::qWait(20);
        }
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }

    QTemporaryDir folder;
    QString program;
    QString output;
    ProcessLauncher launcher;
};

struct CommandCase
{
    const char *name;
    const char *arguments; // after the program's path
    QStringList expected;
};

void PrintTo(const CommandCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<CommandCase> commandCases = {
    { "NoArguments", "", {} },
    { "PlainArguments", " /report all", { QStringLiteral("/report"), QStringLiteral("all") } },
    { "QuotesGroupWords", " \"two words\" one", { QStringLiteral("two words"), QStringLiteral("one") } },
    { "BackslashesAreKept", " C:\\Tools\\x", { QStringLiteral("C:\\Tools\\x") } },
};

class ProcessLauncherCommand : public ProcessLauncherTest, public testing::WithParamInterface<CommandCase>
{
};

TEST_P(ProcessLauncherCommand, startsTheProgramWithItsArguments)
{
    const std::string commandLine = program.toStdString() + GetParam().arguments;
    ASSERT_TRUE(launcher.start(commandLine, Launcher::ShowNormal));
    EXPECT_EQ(recorded(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ProcessLauncher, ProcessLauncherCommand, testing::ValuesIn(commandCases),
                         [](const testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

struct FailureCase
{
    const char *name;
    const char *commandLine;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<FailureCase> failureCases = {
    { "EmptyCommandLine", "" },
    { "OnlySpaces", "   " },
    { "MissingProgram", "/nonexistent/vrillane-no-such-tool --flag" },
    { "MissingProgramOnThePath", "vrillane-no-such-tool" },
};

class ProcessLauncherFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(ProcessLauncherFailure, reportsThatNothingStarted)
{
    ProcessLauncher launcher;
    EXPECT_FALSE(launcher.start(GetParam().commandLine, Launcher::ShowNormal));
}

INSTANTIATE_TEST_SUITE_P(ProcessLauncher, ProcessLauncherFailure, testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(ProcessLauncherTest, doesNotWaitForTheProgram)
{
    qputenv("RECORD_DELAY", "3");
    ASSERT_TRUE(launcher.start(program.toStdString() + " late", Launcher::ShowNormal));
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(recorded(), QStringList { QStringLiteral("late") });
}

TEST_F(ProcessLauncherTest, unquotedPathWithSpacesNamesOneProgram)
{
    const QString spaced = folder.filePath(QStringLiteral("Program Files"));
    ASSERT_TRUE(QDir().mkpath(spaced));
    const QString moved = spaced + QStringLiteral("/record tool");
    ASSERT_TRUE(QFile::rename(program, moved));
    ASSERT_TRUE(launcher.start(moved.toStdString(), Launcher::ShowNormal));
    EXPECT_EQ(recorded(), QStringList {});
}

} // namespace
