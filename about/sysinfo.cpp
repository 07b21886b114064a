#include "about/sysinfo.h"

#include "platform/launch/filetest.h"
#include "about/global.h"
#include "platform/launch/launcher.h"
#include "platform/launch/registry.h"

#include <string>

namespace {

// The tool's full command line.
constexpr char CommandKeyPath[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char CommandValueName[] = "PATH";
// The folder that holds the tool.
constexpr char FolderKeyPath[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr char FolderValueName[] = "MSINFO";
constexpr char ToolFileName[] = "\\MSINFO32.EXE";

bool launch(Launcher &launcher, const std::string &commandLine)
{
    // An empty command line (a value of an unconverted type) starts nothing,
    // whatever the launcher would make of it.
    return !commandLine.empty() && launcher.start(commandLine, Launcher::ShowNormal);
}

bool tryStart(const Registry &registry, Launcher &launcher, const FileTest &fileTest)
{
    std::string text;
    // A found command line is the answer even if it cannot be started: the
    // folder look-up is only for systems without one.
    if (Global::ReadRegistryValue(registry, Registry::LocalMachine, CommandKeyPath, CommandValueName, text))
        return launch(launcher, text);

    if (!Global::ReadRegistryValue(registry, Registry::LocalMachine, FolderKeyPath, FolderValueName, text))
        return false;
    if (fileTest.firstFile(text + ToolFileName).empty())
        return false;
    return launch(launcher, text + ToolFileName);
}

} // namespace

bool startSystemInformation(const Registry &registry, Launcher &launcher, const FileTest &fileTest)
{
    try {
        return tryStart(registry, launcher, fileTest);
    } catch (...) {
        // Whatever went wrong, in the reader, the file test or the launcher,
        // the user sees the one message.
        return false;
    }
}
