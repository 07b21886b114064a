/*
 * Converts between UTF-8 and UTF-16 with Win32 calls made twice, once for the size and once to
 * fill a string of that size. Lengths are passed explicitly, so zeros inside a text are converted
 * too and no terminator is counted.
 */
#ifdef _WIN32

#include "platform/process/win32text.h"

#include <windows.h>

#include <climits>

std::optional<std::wstring> wideFromUtf8(const std::string &text)
{
    // The Win32 call fails on a zero length, which would make empty text look invalid.
    if (text.empty())
        return std::wstring();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const int length = int(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), size);
    return wide;
}

std::string utf8FromWide(const wchar_t *text, std::size_t length)
{
    if (length == 0 || length > INT_MAX)
        return std::string();
    const int units = int(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string result(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, units, result.data(), size, nullptr, nullptr);
    return result;
}

#endif
