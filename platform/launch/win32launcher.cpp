#ifdef _WIN32

#include "platform/launch/win32launcher.h"

#include "platform/process/win32text.h"

#include <windows.h>

#include <optional>
#include <vector>

bool Win32Launcher::start(const std::string &commandLine, int showMode)
{
    // A zero byte would silently cut the command line short.
    if (commandLine.empty() || commandLine.find('\0') != std::string::npos)
        return false;
    const std::optional<std::wstring> wide = wideFromUtf8(commandLine);
    if (!wide)
        return false;

    // CreateProcessW may write into the line it is given: a copy of its own.
    std::vector<wchar_t> line(wide->begin(), wide->end());
    line.push_back(L'\0');

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Not waited for: the handles are only let go.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

#endif
