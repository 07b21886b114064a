#ifndef VRILLANE_REGISTRY_H
#define VRILLANE_REGISTRY_H

#include <cstdint>
#include <string>

// The three registry calls the program makes, shaped like their Win32
// originals (RegOpenKeyEx, RegQueryValueEx, RegCloseKey) so that the reader
// on top of them behaves the same on every implementation. Texts are UTF-8:
// key paths, value names, and the data of text values (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ), whose byte counts are those of UTF-8.
class Registry
{
public:
    // An open key; 0 is no key.
    using Key = std::uintptr_t;

    // Predefined root keys, as 32-bit values.
    static constexpr std::uint32_t CurrentUser = 0x80000001u;  // HKEY_CURRENT_USER
    static constexpr std::uint32_t LocalMachine = 0x80000002u; // HKEY_LOCAL_MACHINE

    // Value types.
    static constexpr std::uint32_t TypeString = 1; // REG_SZ
    static constexpr std::uint32_t TypeDword = 4;  // REG_DWORD

    // Status codes.
    static constexpr std::int32_t Success = 0;      // ERROR_SUCCESS
    static constexpr std::int32_t FileNotFound = 2; // ERROR_FILE_NOT_FOUND
    static constexpr std::int32_t AccessDenied = 5; // ERROR_ACCESS_DENIED
    static constexpr std::int32_t MoreData = 234;   // ERROR_MORE_DATA

    // Access rights.
    static constexpr std::uint32_t QueryValue = 0x0001; // KEY_QUERY_VALUE

    virtual ~Registry() = default;

    // Opens root\path. On Success, key is the open key; otherwise key is 0.
    virtual std::int32_t openKey(std::uint32_t root, const std::string &path, std::uint32_t options,
                                 std::uint32_t access, Key &key) const = 0;

    // Reads a value of an open key into data. size holds the buffer's size on
    // entry and the value's byte count on return. A value larger than the
    // buffer gives MoreData (the buffer's contents are then undefined); a
    // null data only asks for the size.
    virtual std::int32_t queryValue(Key key, const std::string &name, std::uint32_t &type,
                                    unsigned char *data, std::uint32_t &size) const = 0;

    // Closes a key from openKey; closing key 0 does nothing.
    virtual std::int32_t closeKey(Key key) const = 0;
};

#endif
