/*
 * Passes registry calls through to the ANSI Win32 functions and hands back their status codes
 * unchanged. Roots and keys travel as plain integers and become HKEYs only here; a key from
 * openKey() is the caller's to give to closeKey().
 */
#ifdef _WIN32

#include "platform/win32registry.h"

#include <windows.h>

namespace {

// The predefined roots are 32-bit values that Win64 sign-extends into
// pointers (HKEY_LOCAL_MACHINE is (HKEY)(LONG)0x80000002).
HKEY rootHandle(std::uint32_t root)
{
    // Going through the signed LONG copies the top bit upwards: on Win64 0x80000002 becomes
    // 0xFFFFFFFF80000002, where a plain unsigned widening would leave the upper half zero.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(root))));
}

HKEY keyHandle(Registry::Key key)
{
    return reinterpret_cast<HKEY>(key);
}

} // namespace

std::int32_t Win32Registry::openKey(std::uint32_t root, const std::string &path, std::uint32_t options,
                                    std::uint32_t access, Key &key) const
{
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExA(rootHandle(root), path.c_str(), options, access, &opened);
    // A failed open leaves 0, which closeKey() accepts.
    key = status == ERROR_SUCCESS ? reinterpret_cast<Key>(opened) : 0;
    return status;
}

std::int32_t Win32Registry::queryValue(Key key, const std::string &name, std::uint32_t &type,
                                       unsigned char *data, std::uint32_t &size) const
{
    DWORD valueType = 0;
    // Capacity of data going in, the value's byte count coming out.
    DWORD valueSize = size;
    const LONG status = RegQueryValueExA(keyHandle(key), name.c_str(), nullptr, &valueType, data, &valueSize);
    type = valueType;
    size = valueSize;
    return status;
}

std::int32_t Win32Registry::closeKey(Key key) const
{
    // RegCloseKey(NULL) is harmless but reports an invalid handle.
    if (key == 0)
        return ERROR_SUCCESS;
    return RegCloseKey(keyHandle(key));
}

#endif
