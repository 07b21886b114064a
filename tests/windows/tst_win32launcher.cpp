// The Win32 launcher and System Info on Windows: the command line starts its
// program exactly once, found as CreateProcess finds it, and System Info
// starts the tool the machine's registry names. HKEY_LOCAL_MACHINE is moved
// to a key of the test's own, so the machine's real entries are never seen
// or changed.
#include "about/sysinfo.h"
#include "platform/launch/filetest.h"
#include "platform/launch/win32launcher.h"
#include "platform/launch/win32registry.h"
#include "platform/process/win32text.h"
#include "tests/tempfolder.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto RecordDeadline = std::chrono::seconds(20);

// The lines the recorder at folder wrote, one per start.
std::vector<std::string> startsIn(const std::filesystem::path &folder)
{
    std::ifstream file(folder / "starts.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// How many processes this test started are still running, or nothing when
// the system cannot tell.
std::optional<int> runningChildren()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    int running = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == self)
            ++running;
    }
    CloseHandle(snapshot);
    return running;
}

// Waits until every process this test started has ended. The launcher
// starts its processes before it returns and each records its start before
// it ends, so a start that must not come has been recorded by then or
// never happened.
bool startedProcessesEnded()
{
    const auto deadline = std::chrono::steady_clock::now() + RecordDeadline;
    for (;;) {
        const std::optional<int> running = runningChildren();
        if (!running) {
            ADD_FAILURE() << "the running processes could not be listed";
            return false;
        }
        if (*running == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << *running << " started processes still running after " << RecordDeadline.count()
                          << " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The starts recorded in folder once the processes started have ended.
std::vector<std::string> awaitStarts(const std::filesystem::path &folder)
{
    startedProcessesEnded();
    return startsIn(folder);
}

// The program's form of a path: UTF-8, whatever the ANSI code page.
std::string utf8Of(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// "Инструменты" (tools), outside the ANSI code page of western systems.
constexpr char8_t NonAnsiFolder[] = u8"\u0418\u043d\u0441\u0442\u0440\u0443\u043c\u0435\u043d\u0442\u044b";

// text in double quotes, as a command line quotes a path with spaces.
std::string quoted(const std::string &text)
{
    std::string result(1, '"');
    result += text;
    result += '"';
    return result;
}

// A copy of the recorder at folder/name.
std::filesystem::path placeRecorder(const std::filesystem::path &folder, const std::string &name)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / name;
    std::filesystem::copy_file(VRILLANE_RECORDER_BINARY, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

struct LaunchRow
{
    const char *name;
    const char8_t *folder; // inside the test's temporary folder
    bool quoted;         // the program's path in quotes
    const char *arguments;
};

void PrintTo(const LaunchRow &row, std::ostream *out)
{
    *out << row.name;
}

class Win32LaunchLine : public testing::TestWithParam<LaunchRow>
{
protected:
    TempFolder temp;
};

// The program starts once and gets the whole line, arguments included.
TEST_P(Win32LaunchLine, startsTheProgramOnceWithTheWholeLine)
{
    const LaunchRow &row = GetParam();
    const std::filesystem::path folder = temp.inside(row.folder);
    const std::string program = utf8Of(placeRecorder(folder, "tool.exe"));
    std::string line = row.quoted ? quoted(program) : program;
    if (*row.arguments)
        line += std::string(" ") + row.arguments;
    Win32Launcher launcher;
    ASSERT_TRUE(launcher.start(line, Launcher::ShowNormal));
    EXPECT_EQ(awaitStarts(folder), std::vector<std::string> { line });
}

INSTANTIATE_TEST_SUITE_P(
        Lines, Win32LaunchLine,
        testing::Values(LaunchRow { "plainPath", u8"tools", false, "" },
                        LaunchRow { "quotedPathWithSpaces", u8"Program Files\\Tools", true, "" },
                        LaunchRow { "quotedPathAndArguments", u8"Program Files\\Tools", true, "/report \"a b.txt\"" },
                        LaunchRow { "nonAnsiFolder", NonAnsiFolder, false, "/report" }),
        rowName);

// Nothing to start gives false, and no process.
TEST(Win32Launcher, refusesAMissingProgramAndAnEmptyOrCutLine)
{
    TempFolder temp;
    Win32Launcher launcher;
    EXPECT_FALSE(launcher.start((temp.path() / "missing.exe").string(), Launcher::ShowNormal));
    EXPECT_FALSE(launcher.start("", Launcher::ShowNormal));
    const std::string program = placeRecorder(temp.path(), "tool.exe").string();
    EXPECT_FALSE(launcher.start(program + std::string(1, '\0') + " more", Launcher::ShowNormal));
    EXPECT_TRUE(startedProcessesEnded());
    EXPECT_TRUE(startsIn(temp.path()).empty());
}

// HKEY_LOCAL_MACHINE of this process, for one test, in a fresh key.
class PrivateMachineKey
{
public:
    PrivateMachineKey()
    {
        m_path = "Software\\Vrillane tests\\machine-" + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                            nullptr)
                    == ERROR_SUCCESS
            && RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_key) != ERROR_SUCCESS) {
            RegCloseKey(m_key);
            m_key = nullptr;
        }
    }
    ~PrivateMachineKey()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (m_key)
            RegCloseKey(m_key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, m_path.c_str());
    }
    PrivateMachineKey(const PrivateMachineKey &) = delete;
    PrivateMachineKey &operator=(const PrivateMachineKey &) = delete;

    bool isActive() const { return m_key != nullptr; }

    // text is UTF-8, stored as Windows keeps texts (UTF-16).
    void setText(const char *key, const char *name, const std::string &text) const
    {
        const std::optional<std::wstring> converted = wideFromUtf8(text);
        ASSERT_TRUE(converted.has_value()) << "not UTF-8: " << text;
        const std::wstring &wide = *converted;
        const std::wstring wideKey(key, key + std::strlen(key));
        const std::wstring wideName(name, name + std::strlen(name));
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, wideKey.c_str(), wideName.c_str(), REG_SZ, wide.c_str(),
                                  DWORD((wide.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

private:
    std::string m_path;
    HKEY m_key = nullptr;
};

constexpr char CommandKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char FolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";

class SystemInfoOnWindows : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(machine.isActive()) << "HKEY_LOCAL_MACHINE could not be redirected"; }

    bool startTool() const
    {
        Win32Registry registry;
        Win32Launcher launcher;
        FileTest files;
        return startSystemInformation(registry, launcher, files);
    }

    TempFolder temp;
    PrivateMachineKey machine;
};

// The registered command line wins over the tool folder, and starts once.
TEST_F(SystemInfoOnWindows, startsTheRegisteredCommandLineOnce)
{
    const std::filesystem::path commandFolder = temp.inside("Command Tool");
    const std::filesystem::path toolFolder = temp.inside("Shared Tools");
    const std::string line = quoted(placeRecorder(commandFolder, "tool.exe").string());
    placeRecorder(toolFolder, "MSINFO32.EXE");
    machine.setText(CommandKey, "PATH", line);
    machine.setText(FolderKey, "MSINFO", toolFolder.string());
    ASSERT_TRUE(startTool());
    EXPECT_EQ(awaitStarts(commandFolder), std::vector<std::string> { line });
    EXPECT_TRUE(startsIn(toolFolder).empty());
}

// Without a command line, MSINFO32.EXE in the registered folder starts.
TEST_F(SystemInfoOnWindows, startsTheToolInTheRegisteredFolderWithoutACommandLine)
{
    const std::filesystem::path toolFolder = temp.inside("Shared Tools");
    placeRecorder(toolFolder, "MSINFO32.EXE");
    machine.setText(FolderKey, "MSINFO", toolFolder.string());
    ASSERT_TRUE(startTool());
    EXPECT_EQ(awaitStarts(toolFolder).size(), 1u);
}

// A tool registered in a folder outside the ANSI code page is found and
// started, by its command line or by its folder.
TEST_F(SystemInfoOnWindows, startsARegisteredCommandLineInANonAnsiFolder)
{
    const std::filesystem::path commandFolder = temp.inside(NonAnsiFolder);
    const std::string line = quoted(utf8Of(placeRecorder(commandFolder, "tool.exe"))) + " /vrillane";
    machine.setText(CommandKey, "PATH", line);
    ASSERT_TRUE(startTool());
    EXPECT_EQ(awaitStarts(commandFolder), std::vector<std::string> { line });
}

TEST_F(SystemInfoOnWindows, startsTheToolInANonAnsiRegisteredFolder)
{
    const std::filesystem::path toolFolder = temp.inside(NonAnsiFolder);
    placeRecorder(toolFolder, "MSINFO32.EXE");
    machine.setText(FolderKey, "MSINFO", utf8Of(toolFolder));
    ASSERT_TRUE(startTool());
    EXPECT_EQ(awaitStarts(toolFolder), std::vector<std::string> { utf8Of(toolFolder) + "\\MSINFO32.EXE" });
}

// Neither value: nothing starts and the caller shows its message.
TEST_F(SystemInfoOnWindows, reportsFailureWhenNothingIsRegistered)
{
    EXPECT_FALSE(startTool());
}

} // namespace
