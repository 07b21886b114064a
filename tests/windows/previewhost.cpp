// A stand-in for the small screen of Windows' screen-saver settings, for
// the package check of vrillane.scr /p: a window titled "Preview host"
// whose grey client area holds a black 152 x 112 child at (24, 16), the
// preview area. It prints the preview area's handle in decimal, as Windows
// passes it to /p, then watches for a window of another program inside
// the preview area and reports on it, a line each:
//   child <width> <height> no-input           once it covers the preview area
//                                             and takes no input
//   followed <width> <height>                 once it has followed the area,
//                                             made smaller, to that size
// It runs until it is closed, which takes the preview area with it, or,
// given a number, until that many milliseconds after it printed the handle,
// when it closes itself, as the settings may while the saver starts.
// Usage: vrillane_previewhost.exe [milliseconds]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int PreviewLeft = 24;
constexpr int PreviewTop = 16;
constexpr int PreviewWidth = 152;
constexpr int PreviewHeight = 112;
constexpr int SmallerWidth = 120;
constexpr int SmallerHeight = 90;
constexpr UINT_PTR WatchTimer = 1;
constexpr UINT_PTR CloseTimer = 2;

HWND previewArea = nullptr;
int reported = 0;

bool coveredBy(HWND child, int width, int height)
{
    RECT client {};
    RECT area {};
    GetClientRect(previewArea, &area);
    return GetClientRect(child, &client) && client.right == width && client.bottom == height
        && area.right == width && area.bottom == height;
}

// The first child of the preview area made by another process.
HWND foreignChild()
{
    for (HWND child = GetWindow(previewArea, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DWORD process = 0;
        GetWindowThreadProcessId(child, &process);
        if (process != GetCurrentProcessId())
            return child;
    }
    return nullptr;
}

void watch()
{
    const HWND child = foreignChild();
    if (!child)
        return;
    if (reported == 0 && coveredBy(child, PreviewWidth, PreviewHeight) && !IsWindowEnabled(child)) {
        std::printf("child %d %d no-input\n", PreviewWidth, PreviewHeight);
        std::fflush(stdout);
        reported = 1;
        SetWindowPos(previewArea, nullptr, 0, 0, SmallerWidth, SmallerHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (reported == 1 && coveredBy(child, SmallerWidth, SmallerHeight)) {
        std::printf("followed %d %d\n", SmallerWidth, SmallerHeight);
        std::fflush(stdout);
        reported = 2;
    }
}

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == CloseTimer)
            DestroyWindow(window);
        else
            watch();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const long closeAfter = argc > 1 ? std::strtol(argv[1], nullptr, 10) : -1;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW hostClass {};
    hostClass.lpfnWndProc = hostProcedure;
    hostClass.hInstance = instance;
    hostClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    hostClass.lpszClassName = L"VrillanePreviewHost";
    WNDCLASSW previewClass {};
    previewClass.lpfnWndProc = DefWindowProcW;
    previewClass.hInstance = instance;
    previewClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    previewClass.lpszClassName = L"VrillanePreviewArea";
    if (!RegisterClassW(&hostClass) || !RegisterClassW(&previewClass))
        return 1;
    RECT outer { 0, 0, PreviewLeft * 2 + PreviewWidth, PreviewTop * 2 + PreviewHeight };
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND host = CreateWindowExW(0, hostClass.lpszClassName, L"Preview host",
                                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100, 100, outer.right - outer.left,
                                      outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    previewArea = host ? CreateWindowExW(0, previewClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                         PreviewLeft, PreviewTop, PreviewWidth, PreviewHeight, host, nullptr,
                                         instance, nullptr)
                       : nullptr;
    if (!previewArea)
        return 1;
    ShowWindow(host, SW_SHOWNORMAL);
    UpdateWindow(host);
    SetTimer(host, WatchTimer, 50, nullptr);
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(previewArea)));
    std::fflush(stdout);
    if (closeAfter == 0)
        DestroyWindow(host);
    else if (closeAfter > 0)
        SetTimer(host, CloseTimer, UINT(closeAfter), nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
