#include "platform/launch/filetest.h"

#ifdef _WIN32
#include "platform/process/win32text.h"

#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace {

bool isOrdinaryFile(const std::string &path)
{
#ifdef _WIN32
    // The program's paths are UTF-8, which the wide call takes whole; it also
    // gives the hidden and system attributes, which std::filesystem does not.
    const std::optional<std::wstring> wide = wideFromUtf8(path);
    if (!wide)
        return false;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD excluded = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (attributes & excluded) == 0;
#else
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error) && !error;
#endif
}

std::string lastComponent(const std::string &path)
{
#ifdef _WIN32
    const char *separators = "\\/:";
#else
    const char *separators = "/";
#endif
    const std::string::size_type at = path.find_last_of(separators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

} // namespace

std::string FileTest::firstFile(const std::string &path) const
{
    // A zero byte would silently cut the path short in the system call.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::string();
    return isOrdinaryFile(path) ? lastComponent(path) : std::string();
}
