#ifdef _WIN32

#include "platform/launch/win32registry.h"

#include "platform/process/win32text.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// The predefined roots are 32-bit values that Win64 sign-extends into
// pointers (HKEY_LOCAL_MACHINE is (HKEY)(LONG)0x80000002).
HKEY rootHandle(std::uint32_t root)
{
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(root))));
}

HKEY keyHandle(Registry::Key key)
{
    return reinterpret_cast<HKEY>(key);
}

bool isText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

} // namespace

std::int32_t Win32Registry::openKey(std::uint32_t root, const std::string &path, std::uint32_t options,
                                    std::uint32_t access, Key &key) const
{
    key = 0;
    const std::optional<std::wstring> widePath = wideFromUtf8(path);
    if (!widePath)
        return ERROR_FILE_NOT_FOUND;
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExW(rootHandle(root), widePath->c_str(), options, access, &opened);
    if (status == ERROR_SUCCESS)
        key = reinterpret_cast<Key>(opened);
    return status;
}

std::int32_t Win32Registry::queryValue(Key key, const std::string &name, std::uint32_t &type,
                                       unsigned char *data, std::uint32_t &size) const
{
    const std::optional<std::wstring> wideName = wideFromUtf8(name);
    if (!wideName)
        return ERROR_FILE_NOT_FOUND;

    // The whole value first, whatever its size: a text's UTF-8 length is
    // only known once it has been read as UTF-16.
    DWORD valueType = REG_NONE;
    DWORD valueSize = 0;
    std::vector<BYTE> value;
    LONG status = RegQueryValueExW(keyHandle(key), wideName->c_str(), nullptr, &valueType, nullptr, &valueSize);
    while (status == ERROR_SUCCESS) {
        value.resize(valueSize);
        status = RegQueryValueExW(keyHandle(key), wideName->c_str(), nullptr, &valueType, value.data(),
                                  &valueSize);
        if (status == ERROR_SUCCESS) {
            value.resize(valueSize);
            break;
        }
        // Grown since the size was asked: ask again.
        if (status == ERROR_MORE_DATA)
            status = ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS)
        return status;

    // Texts in UTF-8, as the ANSI call gives them in its code page: their
    // zeros stay where they are, and an odd last byte goes.
    if (isText(valueType)) {
        std::vector<wchar_t> text(value.size() / sizeof(wchar_t));
        std::memcpy(text.data(), value.data(), text.size() * sizeof(wchar_t));
        const std::string utf8 = utf8FromWide(text.data(), text.size());
        value.assign(utf8.begin(), utf8.end());
    }

    type = valueType;
    const auto needed = static_cast<std::uint32_t>(value.size());
    if (data != nullptr && needed > size) {
        size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0)
        std::memcpy(data, value.data(), needed);
    size = needed;
    return ERROR_SUCCESS;
}

std::int32_t Win32Registry::closeKey(Key key) const
{
    // RegCloseKey(NULL) is harmless but reports an invalid handle.
    if (key == 0)
        return ERROR_SUCCESS;
    return RegCloseKey(keyHandle(key));
}

#endif
