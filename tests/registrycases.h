#ifndef VRILLANE_REGISTRYCASES_H
#define VRILLANE_REGISTRYCASES_H

#include "about/global.h"
#include "app/runtimeerror.h"
#include "platform/launch/registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Stored registry values and what ReadRegistryValue must make of them, for
// the in-memory registry and the real Windows one alike. Each case lives in
// a key of its own, TestKeyRoot\<name>, in a value called TestValueName.
constexpr char TestKeyRoot[] = "Software\\VrillaneTest";
constexpr char TestValueName[] = "Value";
// What the caller's text holds before the call.
constexpr char CallerText[] = "caller's text";

struct RegistryCase
{
    enum Stored { NoKey, NoValue, Value };

    const char *name;
    Stored stored;
    std::uint32_t type;
    std::string data;     // the value's bytes as stored
    std::int16_t result;  // -1 read, 0 not read
    std::string text;     // the text afterwards (unchecked when it raises)
    bool raises = false;  // RuntimeError instead of a result
};

inline std::string keyPathOf(const RegistryCase &c)
{
    return std::string(TestKeyRoot) + "\\" + c.name;
}

inline const std::vector<RegistryCase> &registryCases()
{
    using namespace std::string_literals;
    constexpr std::uint32_t sz = 1, expandSz = 2, binary = 3, dword = 4;
    static const std::vector<RegistryCase> cases = {
        { "Text", RegistryCase::Value, sz, "C:\\Tools\\tool.exe\0"s, -1, "C:\\Tools\\tool.exe" },
        // 1023 characters and the terminating zero fill the buffer exactly.
        { "TextOf1023", RegistryCase::Value, sz, std::string(1023, 'x') + '\0', -1, std::string(1023, 'x') },
        { "TextOf1024", RegistryCase::Value, sz, std::string(1024, 'x') + '\0', 0, "" },
        // Only a last zero is a terminator: inner zeros and a missing one keep every character.
        { "TextWithInnerZero", RegistryCase::Value, sz, "ab\0cd\0"s, -1, "ab\0cd"s },
        { "TextWithoutTerminator", RegistryCase::Value, sz, "abc", -1, "abc" },
        { "Dword258", RegistryCase::Value, dword, "\x02\x01\x00\x00"s, -1, "258" },
        { "DwordHighBitNegative", RegistryCase::Value, dword, "\xfe\xff\xff\xff"s, -1, "-2" },
        { "DwordMaximum", RegistryCase::Value, dword, "\xff\xff\xff\x7f"s, -1, "2147483647" },
        { "BinaryKeepsCallerText", RegistryCase::Value, binary, "\x01\x02"s, -1, CallerText },
        { "ExpandTextKeepsCallerText", RegistryCase::Value, expandSz, "%SystemRoot%\0"s, -1, CallerText },
        { "MissingKey", RegistryCase::NoKey, 0, "", 0, "" },
        { "MissingValue", RegistryCase::NoValue, 0, "", 0, "" },
        { "EmptyTextRaises", RegistryCase::Value, sz, "", 0, "", true },
        { "EmptyBinaryRaises", RegistryCase::Value, binary, "", 0, "", true },
    };
    return cases;
}

// Readable names in gtest's failure messages.
inline void PrintTo(const RegistryCase &c, std::ostream *out)
{
    *out << c.name;
}

// A case read through a registry of type Store as the program reads it. A
// suite stores the case in registry, where the case says, in its SetUp.
template <typename Store>
class RegistryCaseTest : public ::testing::TestWithParam<RegistryCase>
{
protected:
    std::int16_t read()
    {
        return Global::ReadRegistryValue(registry, Registry::CurrentUser, keyPathOf(GetParam()), TestValueName,
                                         text);
    }

    // Expects the result and the text the case gives, or the error it raises.
    void expectWhatTheCaseSays()
    {
        const RegistryCase &c = GetParam();
        if (c.raises) {
            EXPECT_THROW(read(), RuntimeError);
            return;
        }
        EXPECT_EQ(read(), c.result);
        EXPECT_EQ(text, c.text);
    }

    Store registry;
    std::string text = CallerText;
};

#endif
