// Reads the application manifest built into a program the way Windows does
// (an activation context made from its resource 1) and prints what Windows
// takes from it, one setting a line:
//   runLevel asInvoker
//   supportedOS {8e0f7a12-...}        one line for each
//   dpiAware true/pm
//   dpiAwareness PerMonitorV2
//   activeCodePage UTF-8
// A setting the manifest lacks gives no line. Status 1 when the program has
// no manifest Windows can read, 2 for a wrong command line.
// Usage: vrillane_manifestcheck.exe PROGRAM.exe
#include "platform/process/win32text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t *text)
{
    return utf8FromWide(text, std::wcslen(text));
}

std::string guidText(const GUID &id)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

const char *runLevelName(ACTCTX_REQUESTED_RUN_LEVEL level)
{
    switch (level) {
    case ACTCTX_RUN_LEVEL_AS_INVOKER:
        return "asInvoker";
    case ACTCTX_RUN_LEVEL_HIGHEST_AVAILABLE:
        return "highestAvailable";
    case ACTCTX_RUN_LEVEL_REQUIRE_ADMIN:
        return "requireAdministrator";
    default:
        return nullptr;
    }
}

void printSetting(HANDLE context, const wchar_t *nameSpace, const wchar_t *name)
{
    wchar_t value[256] = {};
    SIZE_T written = 0;
    if (QueryActCtxSettingsW(0, context, nameSpace, name, value, ARRAYSIZE(value), &written))
        std::printf("%s %s\n", utf8(name).c_str(), utf8(value).c_str());
}

} // namespace

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::fprintf(stderr, "usage: vrillane_manifestcheck PROGRAM.exe\n");
        return 2;
    }
    ACTCTXW request {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = arguments[1];
    request.lpResourceName = MAKEINTRESOURCEW(1); // CREATEPROCESS_MANIFEST_RESOURCE_ID
    HANDLE context = CreateActCtxW(&request);
    if (context == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "no manifest Windows can read in %s (error %lu)\n", utf8(arguments[1]).c_str(),
                     GetLastError());
        return 1;
    }

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel {};
    SIZE_T written = 0;
    if (QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel,
                     &written)) {
        if (const char *name = runLevelName(runLevel.RunLevel))
            std::printf("runLevel %s\n", name);
    }

    SIZE_T needed = 0;
    QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
    if (needed >= sizeof(DWORD)) {
        std::vector<unsigned char> buffer(needed);
        if (QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                         buffer.size(), &needed)) {
            // A count, then the elements: a GUID and a type each, and since
            // Windows 10 a 64-bit maxversiontested too, which aligns the
            // elements to 8 bytes (Wine's layout as well). The size tells which.
            DWORD count = 0;
            std::memcpy(&count, buffer.data(), sizeof count);
            constexpr std::size_t shortElement = sizeof(GUID) + sizeof(DWORD);
            const bool isShort = needed == sizeof(DWORD) + count * shortElement;
            const std::size_t first = isShort ? sizeof(DWORD) : 8;
            const std::size_t stride = isShort ? shortElement : shortElement + 4 + 8;
            for (DWORD i = 0; i < count && first + (i + 1) * stride <= buffer.size(); ++i) {
                GUID id;
                DWORD type = 0;
                std::memcpy(&id, buffer.data() + first + i * stride, sizeof id);
                std::memcpy(&type, buffer.data() + first + i * stride + sizeof id, sizeof type);
                if (type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
                    std::printf("supportedOS %s\n", guidText(id).c_str());
            }
        }
    }

    printSetting(context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware");
    printSetting(context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness");
    printSetting(context, L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage");
    ReleaseActCtx(context);
    LocalFree(arguments);
    return 0;
}
