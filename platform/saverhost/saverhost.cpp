#include "platform/saverhost/saverhost.h"

#ifdef _WIN32
#include "platform/process/win32text.h"

#include <windows.h>

#include <vector>
#else
#include <unistd.h>

#include <climits>
#endif

namespace Platform {

#ifdef _WIN32

namespace {

HWND handleOf(std::uintptr_t window)
{
    return reinterpret_cast<HWND>(window);
}

// Per session: each user's desktop has a saver of its own.
constexpr wchar_t LockName[] = L"Local\\Vrillane screen saver";

} // namespace

bool takesSaverCommandLine()
{
    return true;
}

std::string programPath()
{
    // Long enough for any path Windows allows.
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0 || length >= path.size())
        return {};
    return utf8FromWide(path.data(), length);
}

bool windowExists(std::uintptr_t window)
{
    return window != 0 && IsWindow(handleOf(window));
}

std::optional<ClientSize> clientSize(std::uintptr_t window)
{
    RECT rect {};
    if (!windowExists(window) || !GetClientRect(handleOf(window), &rect))
        return std::nullopt;
    return ClientSize { int(rect.right - rect.left), int(rect.bottom - rect.top) };
}

void refuseInput(std::uintptr_t window)
{
    if (windowExists(window))
        EnableWindow(handleOf(window), FALSE);
}

SaverLock::SaverLock()
{
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, LockName);
    // Opened, not made: another saver made it and still runs.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex && existed) {
        CloseHandle(mutex);
        mutex = nullptr;
    }
    m_handle = mutex;
    m_held = mutex != nullptr;
}

SaverLock::~SaverLock()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

// Elsewhere savers are started by a daemon with options of their own
// (app/commandline.h), and there is no native window to look after here.

bool takesSaverCommandLine()
{
    return false;
}

std::string programPath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || std::size_t(length) >= sizeof path)
        return {};
    return std::string(path, std::size_t(length));
}

bool windowExists(std::uintptr_t)
{
    return false;
}

std::optional<ClientSize> clientSize(std::uintptr_t)
{
    return std::nullopt;
}

void refuseInput(std::uintptr_t) {}

SaverLock::SaverLock()
    : m_held(true)
{
}

SaverLock::~SaverLock() = default;

#endif

} // namespace Platform
