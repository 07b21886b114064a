/*
 * Tests startSystemInformation(), which finds a system information tool through the registry and
 * starts it. It tries a stored command line first and, if that cannot be read, a stored folder in
 * which it tests for MSINFO32.EXE. Each table-driven test fills a MemoryRegistry before the call,
 * then compares the returned bool with what the recording launcher, the listed files or the
 * registry noted. Further tests make the collaborators throw, put a PathRegistry in the registry's
 * place and, on Windows, run the real launcher.
 */
#include "platform/launch/filetest.h"
#include "platform/launch/launcher.h"
#include "tests/memoryregistry.h"
#include "platform/launch/pathregistry.h"
#include "app/runtimeerror.h"
#include "about/sysinfo.h"
#include "tests/tempfolder.h"
#include "tests/rowname.h"

#ifdef _WIN32
#include "platform/launch/win32launcher.h"
#endif

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr char CommandKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char CommandValue[] = "PATH";
// Easily confused with the pair above: there MSINFO ends the key path and PATH names the value,
// while here MSINFO names the value itself.
constexpr char FolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr char FolderValue[] = "MSINFO";

// Records every start; fails, as a real launcher does, for the programs it is
// told are missing.
class RecordingLauncher : public Launcher
{
public:
    // A line is recorded before the fault runs or the result is decided, so failed and empty
    // starts count too. A case that expects no starts therefore also proves that the launcher was
    // not called with an empty text.
    bool start(const std::string &commandLine, int showMode) override
    {
        starts.emplace_back(commandLine, showMode);
        // An unset std::function tests false; calling it would throw std::bad_function_call.
        if (fault)
            fault();
        return !commandLine.empty() && missing.count(commandLine) == 0;
    }

    std::vector<std::pair<std::string, int>> starts;
    // Holds whole command lines, arguments included, since start() looks up the full text.
    std::set<std::string> missing;
    std::function<void()> fault;
};

// A file system of listed files; records the paths it is asked about.
class ListedFiles : public FileTest
{
public:
    // Returns the name without its folder, or an empty string for a path not listed:
    // "C:\\Tools\\MSINFO32.EXE" gives "MSINFO32.EXE". In a path without a backslash, npos + 1
    // wraps to 0 and the whole path is returned.
    std::string firstFile(const std::string &path) const override
    {
        asked.push_back(path);
        if (fault)
            fault();
        return files.count(path) ? path.substr(path.find_last_of('\\') + 1) : std::string();
    }

    std::set<std::string> files;
    // Mutable because firstFile() is const but still has to note each question.
    mutable std::vector<std::string> asked;
    std::function<void()> fault;
};

// A raw registry value: the data holds the bytes exactly as stored, with a string's closing null
// if it has one.
struct StoredValue
{
    std::uint32_t type;
    std::string data;
};

// One row of registry contents, listed files and expected outcome. An empty optional leaves the
// value out of the registry altogether, which is not the same as storing an empty text.
struct SysInfoCase
{
    const char *name;
    std::optional<StoredValue> command; // the tool's command line
    std::optional<StoredValue> folder;  // the folder that holds the tool
    std::set<std::string> files;
    std::set<std::string> missingPrograms;
    std::vector<std::string> expectedStarts;
    // The result startSystemInformation() must return.
    bool started;
    // Whether the folder's key is opened at all, even if its value then leads to no tool.
    bool folderRead;
};

void PrintTo(const SysInfoCase &c, std::ostream *out)
{
    *out << c.name;
}

// Adds the closing null that is part of a stored registry string, so the 8 characters of
// "C:\\Tools" become 9 bytes.
StoredValue text(const std::string &value)
{
    return { Registry::TypeString, value + '\0' };
}

// Its type is not TypeString, so its bytes must not turn up as a command or a folder.
const StoredValue binary { 3, "\x01\x02" };
const StoredValue noData { Registry::TypeString, "" };
const std::set<std::string> toolInFolder { "C:\\Tools\\MSINFO32.EXE" };

// A command that is found ends the search, even if it fails to start; the folder is not a second
// try. One of 1,024 characters, 1,025 bytes with its null, counts as not found, and the folder is
// read. A folder read as empty text still gets the separator and the tool's name, which makes
// "\\MSINFO32.EXE".
const std::vector<SysInfoCase> sysInfoCases = {
    { "CommandStartsWithoutReadingFolder", text("C:\\Prog\\info.exe /x"), text("C:\\Tools"), toolInFolder, {},
      { "C:\\Prog\\info.exe /x" }, true, false },
    { "CommandThatFailsToStartEndsThere", text("C:\\Gone\\info.exe"), text("C:\\Tools"), toolInFolder,
      { "C:\\Gone\\info.exe" }, { "C:\\Gone\\info.exe" }, false, false },
    { "FolderWithToolStartsIt", std::nullopt, text("C:\\Tools"), toolInFolder, {}, { "C:\\Tools\\MSINFO32.EXE" },
      true, true },
    { "FolderWithoutTool", std::nullopt, text("C:\\Empty"), toolInFolder, {}, {}, false, true },
    { "FolderToolFailsToStart", std::nullopt, text("C:\\Tools"), toolInFolder, { "C:\\Tools\\MSINFO32.EXE" },
      { "C:\\Tools\\MSINFO32.EXE" }, false, true },
    { "CommandTooLongFallsBackToFolder", text(std::string(1024, 'c')), text("C:\\Tools"), toolInFolder, {},
      { "C:\\Tools\\MSINFO32.EXE" }, true, true },
    // Another type counts as found with an empty text.
    { "CommandOfOtherTypeEndsThere", binary, text("C:\\Tools"), toolInFolder, {}, {}, false, false },
    { "FolderOfOtherTypeLooksAtTheRoot", std::nullopt, binary, { "\\MSINFO32.EXE" }, {}, { "\\MSINFO32.EXE" }, true,
      true },
    { "CommandWithoutDataEndsThere", noData, text("C:\\Tools"), toolInFolder, {}, {}, false, false },
    { "FolderWithoutData", std::nullopt, noData, toolInFolder, {}, {}, false, true },
    { "NeitherStored", std::nullopt, std::nullopt, toolInFolder, {}, {}, false, true },
};

class StartSystemInformation : public testing::TestWithParam<SysInfoCase>
{
protected:
    void SetUp() override
    {
        const SysInfoCase &c = GetParam();
        // An absent command sends the search on to the folder, while one stored without usable
        // text ends it, so nothing may be written for an empty optional.
        if (c.command)
            registry.setValue(Registry::LocalMachine, CommandKey, CommandValue, c.command->type, c.command->data);
        if (c.folder)
            registry.setValue(Registry::LocalMachine, FolderKey, FolderValue, c.folder->type, c.folder->data);
        files.files = c.files;
        launcher.missing = c.missingPrograms;
    }

    MemoryRegistry registry;
    RecordingLauncher launcher;
    ListedFiles files;
};

TEST_P(StartSystemInformation, startsOrReportsUnavailable)
{
    const SysInfoCase &c = GetParam();
    EXPECT_EQ(startSystemInformation(registry, launcher, files), c.started);
    std::vector<std::string> starts;
    for (const auto &[commandLine, showMode] : launcher.starts) {
        starts.push_back(commandLine);
        // Checked inside the loop so that a start by either route must use the same mode.
        EXPECT_EQ(showMode, 1) << commandLine;
    }
    // Compares the whole list, so an extra or repeated start fails as well.
    EXPECT_EQ(starts, c.expectedStarts);
}

TEST_P(StartSystemInformation, readsFolderOnlyAfterCommandIsMissing)
{
    // The result is left to the test above; only the keys that were opened matter here.
    startSystemInformation(registry, launcher, files);
    // The command's key is opened in every case, even when its value is absent, and comes before
    // the folder's.
    std::vector<std::string> expected { CommandKey };
    if (GetParam().folderRead)
        expected.push_back(FolderKey);
    EXPECT_EQ(registry.openedPaths(), expected);
    // Keys must be closed again on the paths that end early as well.
    EXPECT_EQ(registry.openKeyCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Registry, StartSystemInformation, testing::ValuesIn(sysInfoCases),
                         rowName);

// A standard user holds only read rights under HKEY_LOCAL_MACHINE (and a
// 64-bit program gets no registry virtualization there): either way of
// finding the tool still starts it.
struct ReadOnlyCase
{
    const char *name;
    std::optional<StoredValue> command;
    std::optional<StoredValue> folder;
    std::string expectedStart;
};

void PrintTo(const ReadOnlyCase &c, std::ostream *out)
{
    *out << c.name;
}

class StartSystemInformationReadOnly : public testing::TestWithParam<ReadOnlyCase>
{
};

TEST_P(StartSystemInformationReadOnly, startsTheTool)
{
    const ReadOnlyCase &c = GetParam();
    MemoryRegistry registry;
    // Set before the call, so both look-ups have to manage with read rights alone.
    registry.grantOnly(0x20019); // KEY_READ
    if (c.command)
        registry.setValue(Registry::LocalMachine, CommandKey, CommandValue, c.command->type, c.command->data);
    if (c.folder)
        registry.setValue(Registry::LocalMachine, FolderKey, FolderValue, c.folder->type, c.folder->data);
    RecordingLauncher launcher;
    ListedFiles files;
    files.files = toolInFolder;
    EXPECT_TRUE(startSystemInformation(registry, launcher, files));
    // Stops the test here if nothing was started, since reading starts[0] would then be out of
    // range.
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].first, c.expectedStart);
}

INSTANTIATE_TEST_SUITE_P(
        StandardUser, StartSystemInformationReadOnly,
        testing::Values(ReadOnlyCase { "CommandLine", text("C:\\Prog\\info.exe /x"), std::nullopt,
                                       "C:\\Prog\\info.exe /x" },
                        ReadOnlyCase { "ToolFolder", std::nullopt, text("C:\\Tools"), "C:\\Tools\\MSINFO32.EXE" }),
        rowName);

TEST(StartSystemInformationFolder, testsTheToolPathInTheFolder)
{
    MemoryRegistry registry;
    // The s suffix keeps the written null in the string; made from a plain literal, a std::string
    // would end before it.
    registry.setValue(Registry::LocalMachine, FolderKey, FolderValue, Registry::TypeString, "D:\\Info\0"s);
    RecordingLauncher launcher;
    ListedFiles files;
    // No file is listed, so nothing can start; the call is made only for the path it asks about.
    startSystemInformation(registry, launcher, files);
    // Exactly one question is expected, with a backslash put between the folder and the tool's
    // name.
    EXPECT_EQ(files.asked, std::vector<std::string> { "D:\\Info\\MSINFO32.EXE" });
}

// Errors thrown by the file test or the launcher, of any type, end in the
// message like every other failure.
struct ThrownError
{
    const char *name;
    // Called by the fake it is given to, and throws from inside that call.
    std::function<void()> fault;
};

void PrintTo(const ThrownError &c, std::ostream *out)
{
    *out << c.name;
}

class StartSystemInformationError : public testing::TestWithParam<ThrownError>
{
protected:
    // Stores the folder but no command, so that a run passes through the file test and then the
    // launcher. With a command stored, the file test would not be reached.
    void SetUp() override
    {
        registry.setValue(Registry::LocalMachine, FolderKey, FolderValue, Registry::TypeString, "C:\\Tools\0"s);
        files.files = toolInFolder;
    }

    MemoryRegistry registry;
    RecordingLauncher launcher;
    ListedFiles files;
};

TEST_P(StartSystemInformationError, fromFileTest)
{
    files.fault = GetParam().fault;
    EXPECT_FALSE(startSystemInformation(registry, launcher, files));
    // An error while looking for the tool must end the run before any launch.
    EXPECT_TRUE(launcher.starts.empty());
}

TEST_P(StartSystemInformationError, fromLauncher)
{
    launcher.fault = GetParam().fault;
    EXPECT_FALSE(startSystemInformation(registry, launcher, files));
}

// The int is not derived from std::exception, so a handler for that type alone would let it escape
// and fail the test.
INSTANTIATE_TEST_SUITE_P(
        Thrown, StartSystemInformationError,
        testing::Values(ThrownError { "RuntimeError", [] { throw RuntimeError(RuntimeError::InvalidArgument); } },
                        ThrownError { "StdException", [] { throw std::runtime_error("no process"); } },
                        ThrownError { "OtherType", [] { throw 5; } }),
        rowName);

// Each call starts afresh from the first look-up.
TEST(StartSystemInformationRepeat, keepsNothingBetweenCalls)
{
    MemoryRegistry registry;
    RecordingLauncher launcher;
    ListedFiles files;
    // With nothing stored this fails. It must succeed before the value is added, or the second
    // call would prove nothing.
    ASSERT_FALSE(startSystemInformation(registry, launcher, files));
    registry.setValue(Registry::LocalMachine, CommandKey, CommandValue, Registry::TypeString, "info\0"s);
    EXPECT_TRUE(startSystemInformation(registry, launcher, files));
    // The launcher serves both calls, so one entry also shows that the first call started nothing.
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].first, "info");
}

// On systems without a registry, the stand-in's answer is what gets started.
TEST(StartSystemInformationWithPathRegistry, startsToolFoundOnSearchPath)
{
    TempFolder temp;
    const auto tool = temp.addFile("bin/kinfocenter");
    // The temporary bin folder is the whole search path, so a tool installed on the machine cannot
    // be found in its place.
    const PathRegistry registry((temp.path() / "bin").string(), PathRegistry::defaultCandidates());
    RecordingLauncher launcher;
    // Lists nothing, so a success must have come through the command line and not through the
    // folder.
    ListedFiles files;
    EXPECT_TRUE(startSystemInformation(registry, launcher, files));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].first, tool.string());
}

#ifdef _WIN32
// On Windows the registry's command line starts as Windows reads it, through
// the real launcher: the program it names gets the rest as its arguments.
// "{cmd}" is the system's command interpreter, "{R}" a record file.
struct WindowsCommandCase
{
    const char *name;
    std::string commandLine;
    bool started;
    std::string recorded; // the record file's first line; empty for no file
};

void PrintTo(const WindowsCommandCase &c, std::ostream *out)
{
    *out << c.name;
}

// The redirection follows the word directly, as echo would write a space before it into the
// record. The record's path is quoted because a temporary folder may have spaces in its name.
const std::vector<WindowsCommandCase> windowsCommandCases = {
    { "ProgramWithArguments", "{cmd} /c echo started>\"{R}\"", true, "started" },
    { "QuotedProgram", "\"{cmd}\" /c echo quoted>\"{R}\"", true, "quoted" },
    { "MissingProgram", "C:\\vrillane-no-such-folder\\info.exe /c echo started>\"{R}\"", false, "" },
};

class StartSystemInformationOnWindows : public testing::TestWithParam<WindowsCommandCase>
{
protected:
    // Replaces each placeholder wherever it occurs. The search goes on behind the inserted value,
    // so a value that held its own placeholder could not make the loop endless.
    std::string expand(std::string text) const
    {
        char system[MAX_PATH] = {};
        // The returned length leaves out the closing null, so it serves directly as the string's
        // size.
        const UINT length = GetSystemDirectoryA(system, MAX_PATH);
        const std::pair<std::string, std::string> names[] = {
            { "{cmd}", std::string(system, length) + "\\cmd.exe" },
            { "{R}", record() },
        };
        for (const auto &[name, value] : names) {
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        }
        return text;
    }

    // Only names the path; the file appears when the started program writes it.
    std::string record() const { return temp.inside("record.txt").string(); }

    // The record's first line once it is complete, or what there is at the deadline.
    std::string waitForRecord(std::chrono::milliseconds deadline) const
    {
        // The steady clock is not moved by changes to the system time, which could otherwise cut
        // the wait short or stretch it.
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            // Opened afresh on each pass, because the program may not have created the file yet. A
            // failed open reads as an empty text.
            std::ifstream file(record(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            const std::string content = text.str();
            // echo ends its line with a line break, so finding one means the word before it is
            // complete and not half written.
            const auto newline = content.find_first_of("\r\n");
            if (newline != std::string::npos)
                return content.substr(0, newline);
            // Tested after the read, so the file is looked at once more even when the time has
            // just run out.
            if (std::chrono::steady_clock::now() >= end)
                return content;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Lets the started program close the record before the folder goes.
    void TearDown() override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::error_code error;
        // Windows refuses to remove a file another program holds open without sharing deletion, so
        // removal is retried for up to 5 seconds. The overloads with an error code return false
        // where the others would throw. With no record the loop ends at once.
        while (std::filesystem::exists(record(), error) && !std::filesystem::remove(record(), error)
               && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    TempFolder temp;
};

TEST_P(StartSystemInformationOnWindows, startsTheCommandLineAsWindowsDoes)
{
    const WindowsCommandCase &c = GetParam();
    MemoryRegistry registry;
    registry.setValue(Registry::LocalMachine, CommandKey, CommandValue, Registry::TypeString,
                      expand(c.commandLine) + '\0');
    Win32Launcher launcher;
    ListedFiles files;
    // Asserted, so a wrong result ends the test without a wait of up to 20 seconds for a record.
    ASSERT_EQ(startSystemInformation(registry, launcher, files), c.started);
    // A start that must not happen: the launch has returned; the record stays absent.
    const auto deadline = c.started ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(300);
    // When no start is expected, the wait runs its full 300 ms and must end with an empty text.
    EXPECT_EQ(waitForRecord(deadline), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
        CommandLines, StartSystemInformationOnWindows, testing::ValuesIn(windowsCommandCases),
        rowName);

// Texts the system would read differently from what is stored start nothing.
TEST(Win32LauncherStart, refusesEmptyAndCutShortCommandLines)
{
    Win32Launcher launcher;
    EXPECT_FALSE(launcher.start("", Launcher::ShowNormal));
    // The suffix keeps the null and the text behind it. A system call that takes a C string would
    // stop at the null and see a shorter command.
    EXPECT_FALSE(launcher.start("C:\\vrillane-no-such-folder\\info.exe\0 /x"s, Launcher::ShowNormal));
}
#endif

} // namespace
