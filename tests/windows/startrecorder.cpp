// Stands in for the system information tool: each start adds a line to
// starts.txt beside the program, with the command line it was given in
// UTF-8, and the program ends at once. Wide calls throughout, so that it
// runs and records from a folder outside the ANSI code page too.
#include "platform/process/win32text.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t *text)
{
    return utf8FromWide(text, std::wcslen(text));
}

} // namespace

int main()
{
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
    if (length == 0 || length == self.size())
        return 1;
    std::wstring record(self.data(), length);
    record.erase(record.find_last_of(L'\\') + 1);
    record += L"starts.txt";
    // Appends are atomic for FILE_APPEND_DATA, so two starts give two lines.
    HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const std::string line = utf8(GetCommandLineW()) + "\r\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == line.size() ? 0 : 1;
}
