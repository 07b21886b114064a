// The launcher on systems without a registry, alone and behind the stand-in
// registry and the System Info decision: exactly the named program starts,
// from its path's bytes, with no arguments, or nothing does.
#ifndef _WIN32

#include "about/sysinfo.h"
#include "platform/launch/filetest.h"
#include "platform/launch/pathregistry.h"
#include "platform/launch/posixlauncher.h"
#include "platform/launch/systemlauncher.h"
#include "tests/ordinaryuser.h"
#include "tests/rowname.h"
#include "tests/tempfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;
using Records = std::vector<std::string>;

constexpr auto RecordDeadline = std::chrono::seconds(10);
constexpr auto PollInterval = std::chrono::milliseconds(10);

// What a crafted path is.
enum class Made {
    Recorder,                       // a shell script that records its start
    RecorderWithoutInterpreterLine, // its lines without "#!/bin/sh"
    RecorderWithMissingInterpreter, // "#!" naming no program
    Folder,
    Nothing,
};

// A temporary folder, the current one while it lives, in which programs
// record their starts in one file, a line each: the path they were started
// as ($0, the exact bytes) and "|argument" for each argument.
class Sandbox
{
public:
    Sandbox() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(m_temp.path()); }
    ~Sandbox()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    std::string root() const { return m_temp.path().string(); }
    std::string recordFile() const { return root() + "/record"; }

    // text with each "{T}" made the sandbox's path.
    std::string expand(std::string text) const
    {
        for (std::string::size_type at = text.find("{T}"); at != std::string::npos; at = text.find("{T}", at))
            text.replace(at, 3, root());
        return text;
    }

    // Makes path (its folders too) what made says, with the given rights.
    void make(const std::string &path, Made made, mode_t mode = 0755) const
    {
        if (made == Made::Nothing)
            return;
        const std::filesystem::path file(path);
        std::filesystem::create_directories(file.parent_path());
        const std::string body = "line=$0\nfor a in \"$@\"; do line=\"$line|$a\"; done\nprintf '%s\\n' \"$line\" >> '"
                + recordFile() + "'\n";
        switch (made) {
        case Made::Recorder:
            writeScript(path, "#!/bin/sh\n" + body, mode);
            break;
        case Made::RecorderWithoutInterpreterLine:
            writeScript(path, body, mode);
            break;
        case Made::RecorderWithMissingInterpreter:
            writeScript(path, "#!" + root() + "/no-such-shell\n" + body, mode);
            break;
        case Made::Folder:
            std::filesystem::create_directories(file);
            break;
        case Made::Nothing:
            break;
        }
    }

    static void writeScript(const std::string &path, const std::string &text, mode_t mode)
    {
        std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }

    // The complete lines recorded so far.
    Records records() const
    {
        std::ifstream file(recordFile(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        Records lines;
        std::string line;
        while (std::getline(text, line)) {
            if (text.eof())
                break; // no newline yet: still being written
            lines.push_back(line);
        }
        return lines;
    }

    // The records once there are count of them, or what there is at the deadline.
    Records waitForRecords(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + RecordDeadline;
        Records lines = records();
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(PollInterval);
            lines = records();
        }
        return lines;
    }

private:
    TempFolder m_temp;
    std::filesystem::path m_previous;
};

// No child of this process is left, running or a zombie.
bool hasNoChild()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// While it lives, every process this one starts, and every process those
// start, stays a child of this one when its parent ends, so that this one
// can tell when all of them have ended: then each has written what it
// records, and a start that must not happen has either been recorded or
// never happened.
class Descendants
{
public:
    Descendants() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Descendants() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    Descendants(const Descendants &) = delete;
    Descendants &operator=(const Descendants &) = delete;

    // Reaps them all; false when some still run at the deadline.
    static bool allEnded()
    {
        const auto deadline = std::chrono::steady_clock::now() + RecordDeadline;
        for (;;) {
            const pid_t ended = waitpid(-1, nullptr, WNOHANG);
            if (ended == -1 && errno == ECHILD)
                return true;
            if (ended > 0 || (ended == -1 && errno == EINTR))
                continue;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(PollInterval);
        }
    }
};

// A path handed to the launcher, what is there, and decoys: recorders where
// a split at spaces, a shell, a lossy text conversion, a cut at a zero byte or
// the current folder would start something else.
struct LaunchCase
{
    const char *name;
    std::string program; // "{T}" is the sandbox
    Made made;
    mode_t mode;
    std::vector<std::string> decoys;
    bool starts;
};

void PrintTo(const LaunchCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<LaunchCase> launchCases = {
    { "PlainPath", "{T}/bin/tool", Made::Recorder, 0755, {}, true },
    { "SpaceInFolder", "{T}/grp tools/tool", Made::Recorder, 0755, { "{T}/grp" }, true },
    { "TabInFolder", "{T}/grp\ttools/tool", Made::Recorder, 0755, { "{T}/grp" }, true },
    { "NameLooksLikeArguments", "{T}/bin/tool --report all", Made::Recorder, 0755, { "{T}/bin/tool" }, true },
    { "DoubleQuotes", "{T}/say \"hi\" there/tool", Made::Recorder, 0755, { "{T}/say" }, true },
    { "SingleQuote", "{T}/it's here/tool", Made::Recorder, 0755, { "{T}/it's" }, true },
    { "Semicolons", "{T}/s;{T}/decoy;/tool", Made::Recorder, 0755, { "{T}/s", "{T}/decoy" }, true },
    { "CommandSubstitution", "{T}/d$({T}/decoy)/tool", Made::Recorder, 0755, { "{T}/decoy" }, true },
    { "Backticks", "{T}/b`{T}/decoy`/tool", Made::Recorder, 0755, { "{T}/decoy" }, true },
    { "NotUtf8", "{T}/caf\xe9/tool", Made::Recorder, 0755, {}, true },
    { "NotUtf8WithSpace", "{T}/evil \xff\xfe" "/tool", Made::Recorder, 0755, { "{T}/evil" }, true },
    { "NoExecuteBit", "{T}/grp tools/tool", Made::Recorder, 0644, { "{T}/grp" }, false },
    { "NoExecuteBitNotUtf8WithSpace", "{T}/evil \xff\xfe" "/tool", Made::Recorder, 0644, { "{T}/evil" }, false },
    { "Missing", "{T}/grp tools/tool", Made::Nothing, 0, { "{T}/grp" }, false },
    { "Folder", "{T}/grp tools", Made::Folder, 0755, { "{T}/grp" }, false },
    { "WithoutInterpreterLine", "{T}/bin/tool", Made::RecorderWithoutInterpreterLine, 0755, {}, false },
    { "MissingInterpreter", "{T}/bin/tool", Made::RecorderWithMissingInterpreter, 0755, {}, false },
    { "RelativePath", "bin/tool", Made::Nothing, 0, { "{T}/bin/tool" }, false },
    { "BareName", "tool", Made::Nothing, 0, { "{T}/tool" }, false },
    { "ZeroByteInPath", "{T}/bin/tool\0/x"s, Made::Nothing, 0, { "{T}/bin/tool" }, false },
    { "Empty", "", Made::Nothing, 0, {}, false },
};

class PosixLauncherPath : public testing::TestWithParam<LaunchCase>
{
protected:
    Sandbox sandbox;
    PosixLauncher launcher;
};

// Starts the program at exactly that path, with no arguments, or nothing.
TEST_P(PosixLauncherPath, startsExactlyThatProgram)
{
    const LaunchCase &c = GetParam();
    const std::string program = sandbox.expand(c.program);
    sandbox.make(program, c.made, c.mode);
    for (const std::string &decoy : c.decoys)
        sandbox.make(sandbox.expand(decoy), Made::Recorder);

    const Descendants descendants;
    ASSERT_EQ(launcher.start(program, Launcher::ShowNormal), c.starts);
    ASSERT_TRUE(descendants.allEnded());
    EXPECT_EQ(sandbox.records(), c.starts ? Records { program } : Records {});
}

INSTANTIATE_TEST_SUITE_P(Paths, PosixLauncherPath, testing::ValuesIn(launchCases),
                         rowName);

class PosixLauncherTest : public testing::Test
{
protected:
    Sandbox sandbox;
    PosixLauncher launcher;
};

// The intermediate child is reaped and the program is no child of ours.
TEST_F(PosixLauncherTest, startedProgramLeavesNoChildBehind)
{
    const std::string program = sandbox.root() + "/tool";
    sandbox.make(program, Made::Recorder);
    ASSERT_TRUE(hasNoChild());
    ASSERT_TRUE(launcher.start(program, Launcher::ShowNormal));
    EXPECT_TRUE(hasNoChild());
    EXPECT_EQ(sandbox.waitForRecords(1), Records { program });
}

// A failed start leaves no child either.
TEST_F(PosixLauncherTest, failedStartLeavesNoChildBehind)
{
    const std::string program = sandbox.root() + "/tool";
    sandbox.make(program, Made::RecorderWithMissingInterpreter);
    ASSERT_TRUE(hasNoChild());
    ASSERT_FALSE(launcher.start(program, Launcher::ShowNormal));
    EXPECT_TRUE(hasNoChild());
}

// The program runs in a session of its own, not as this process's child.
TEST_F(PosixLauncherTest, runsDetachedInASessionOfItsOwn)
{
    const std::string program = sandbox.root() + "/status";
    Sandbox::writeScript(program,
                         "#!/bin/sh\nread -r status < /proc/$$/stat\nprintf '%s\\n' \"$status\" >> '"
                                 + sandbox.recordFile() + "'\n",
                         0755);
    ASSERT_TRUE(launcher.start(program, Launcher::ShowNormal));
    const Records records = sandbox.waitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    // "pid (name) state ppid pgrp session ...": the name may hold anything.
    std::istringstream fields(records[0].substr(records[0].rfind(')') + 1));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    ASSERT_FALSE(fields.fail()) << records[0];
    EXPECT_NE(parent, getpid());
    EXPECT_NE(session, getsid(0));
}

// A file this process holds open, even one that would be inherited, does not
// stay open in the program.
TEST_F(PosixLauncherTest, programGetsNoOpenFileOfOurs)
{
    const int opened = open(sandbox.root().c_str(), O_RDONLY);
    ASSERT_GE(opened, 0);
    const int inherited = fcntl(opened, F_DUPFD, 200); // no close-on-exec flag
    close(opened);
    ASSERT_GE(inherited, 200);
    const std::string program = sandbox.root() + "/files";
    const std::string descriptor = "/proc/$$/fd/" + std::to_string(inherited);
    Sandbox::writeScript(program,
                         "#!/bin/sh\nif [ -e " + descriptor + " ]; then r=open; else r=closed; fi\necho $r >> '"
                                 + sandbox.recordFile() + "'\n",
                         0755);
    const bool started = launcher.start(program, Launcher::ShowNormal);
    close(inherited);
    ASSERT_TRUE(started);
    EXPECT_EQ(sandbox.waitForRecords(1), Records { "closed" });
}

// start() returns while the program still runs.
TEST_F(PosixLauncherTest, doesNotWaitForTheProgram)
{
    const std::string program = sandbox.root() + "/waiter";
    const std::string release = sandbox.root() + "/release";
    Sandbox::writeScript(program,
                         "#!/bin/sh\necho begun >> '" + sandbox.recordFile() + "'\ni=0\nwhile [ ! -e '" + release
                                 + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done\necho ended >> '"
                                 + sandbox.recordFile() + "'\n",
                         0755);
    ASSERT_TRUE(launcher.start(program, Launcher::ShowNormal));
    EXPECT_EQ(sandbox.waitForRecords(1), Records { "begun" });
    std::ofstream(release) << "go\n";
    EXPECT_EQ(sandbox.waitForRecords(2), (Records { "begun", "ended" }));
}

// End to end: the stand-in registry's search, the System Info decision and
// the platform's launcher. The tool is a candidate's file ("{T}" is the
// sandbox, which is also the current folder); decoys as above.
struct FoundCase
{
    const char *name;
    std::vector<std::string> searchPath;
    std::string tool;
    Made made;
    mode_t mode;
    std::vector<std::string> decoys;
    bool starts;
};

void PrintTo(const FoundCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::vector<FoundCase> foundCases = {
    { "ToolOnPath", { "{T}/bin" }, "{T}/bin/hardinfo2", Made::Recorder, 0755, {}, true },
    { "SpaceInFolder", { "{T}/grp tools" }, "{T}/grp tools/hardinfo2", Made::Recorder, 0755, { "{T}/grp" }, true },
    { "SpaceInFolderNoExecuteBit", { "{T}/grp tools" }, "{T}/grp tools/hardinfo2", Made::Recorder, 0644,
      { "{T}/grp" }, false },
    { "SpaceInFolderOnlyGroupMayExecute", { "{T}/grp tools" }, "{T}/grp tools/hardinfo2", Made::Recorder, 0614,
      { "{T}/grp" }, false },
    { "DoubleQuotes", { "{T}/say \"hi\" there" }, "{T}/say \"hi\" there/hardinfo", Made::Recorder, 0755,
      { "{T}/say" }, true },
    { "SingleQuote", { "{T}/it's here" }, "{T}/it's here/kinfocenter", Made::Recorder, 0755, { "{T}/it's" }, true },
    { "Semicolons", { "{T}/s;{T}/decoy;" }, "{T}/s;{T}/decoy;/hardinfo2", Made::Recorder, 0755,
      { "{T}/s", "{T}/decoy" }, true },
    { "CommandSubstitution", { "{T}/d$({T}/decoy)" }, "{T}/d$({T}/decoy)/hardinfo2", Made::Recorder, 0755,
      { "{T}/decoy" }, true },
    { "Backticks", { "{T}/b`{T}/decoy`" }, "{T}/b`{T}/decoy`/hardinfo2", Made::Recorder, 0755, { "{T}/decoy" },
      true },
    { "NotUtf8", { "{T}/caf\xe9" }, "{T}/caf\xe9/hardinfo2", Made::Recorder, 0755, {}, true },
    { "NotUtf8WithSpace", { "{T}/evil \xff\xfe" }, "{T}/evil \xff\xfe" "/hardinfo2", Made::Recorder, 0755,
      { "{T}/evil" }, true },
    { "NotUtf8WithSpaceNoExecuteBit", { "{T}/evil \xff\xfe" }, "{T}/evil \xff\xfe" "/hardinfo2", Made::Recorder,
      0644, { "{T}/evil" }, false },
    { "RelativeEntry", { "bin" }, "{T}/bin/hardinfo2", Made::Recorder, 0755, {}, false },
    { "CurrentFolderEntry", { "." }, "{T}/hardinfo2", Made::Recorder, 0755, {}, false },
    { "EmptyEntry", { "", "{T}/none" }, "{T}/hardinfo2", Made::Recorder, 0755, {}, false },
    { "RelativeEntryBeforeAbsolute", { "bin", "{T}/real" }, "{T}/real/kinfocenter", Made::Recorder, 0755,
      { "{T}/bin/hardinfo2" }, true },
    // The first tool found is the one: when it cannot start, none is tried.
    { "FoundToolFailsToStart", { "{T}/bin", "{T}/later" }, "{T}/bin/hardinfo2",
      Made::RecorderWithMissingInterpreter, 0755, { "{T}/bin/kinfocenter", "{T}/later/hardinfo2" }, false },
};

class SysInfoFromSearchPath : public testing::TestWithParam<FoundCase>
{
protected:
    Sandbox sandbox;
};

// System Info starts exactly the tool the search found, or reports it cannot.
TEST_P(SysInfoFromSearchPath, startsExactlyTheFoundTool)
{
    const FoundCase &c = GetParam();
    const std::string tool = sandbox.expand(c.tool);
    // Made and started by an ordinary user, for whom the execute bits decide.
    const OrdinaryUserRun run = runAsOrdinaryUser(sandbox.root(), [&] {
        sandbox.make(tool, c.made, c.mode);
        for (const std::string &decoy : c.decoys)
            sandbox.make(sandbox.expand(decoy), Made::Recorder);
        std::string searchPath;
        for (std::size_t i = 0; i < c.searchPath.size(); ++i)
            searchPath += (i == 0 ? "" : ":") + sandbox.expand(c.searchPath[i]);
        const PathRegistry registry(searchPath, PathRegistry::defaultCandidates());
        const FileTest fileTest;
        const Descendants descendants;
        const bool started = startSystemInformation(registry, systemLauncher(), fileTest);
        if (!descendants.allEnded())
            return std::string("still running");
        return std::string(started ? "started" : "not started");
    });
    ASSERT_EQ(run.failure, "");
    ASSERT_EQ(run.text, c.starts ? "started" : "not started");
    EXPECT_EQ(sandbox.records(), c.starts ? Records { tool } : Records {});
}

INSTANTIATE_TEST_SUITE_P(Tools, SysInfoFromSearchPath, testing::ValuesIn(foundCases),
                         rowName);

} // namespace

#endif
