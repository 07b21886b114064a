#ifdef _WIN32

#include "about/global.h"
#include "tests/registrycases.h"
#include "app/runtimeerror.h"
#include "platform/launch/win32registry.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// Each case stored in the real registry under HKEY_CURRENT_USER\TestKeyRoot,
// which the test owns and deletes afterwards; the real RegQueryValueExA then
// decides what a full buffer, a missing value and an empty value give.
class Win32RegistryCase : public RegistryCaseTest<Win32Registry>
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, TestKeyRoot);
        const RegistryCase &c = GetParam();
        if (c.stored == RegistryCase::NoKey)
            return;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPathOf(c).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        LONG status = ERROR_SUCCESS;
        if (c.stored == RegistryCase::Value)
            status = RegSetValueExA(key, TestValueName, 0, c.type, reinterpret_cast<const BYTE *>(c.data.data()),
                                    static_cast<DWORD>(c.data.size()));
        RegCloseKey(key);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    void TearDown() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, TestKeyRoot);
        HKEY left = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, TestKeyRoot, 0, KEY_READ, &left), ERROR_FILE_NOT_FOUND)
                << "test key left behind";
        if (left)
            RegCloseKey(left);
    }
};

TEST_P(Win32RegistryCase, givesResultAndText)
{
    expectWhatTheCaseSays();
}

INSTANTIATE_TEST_SUITE_P(Stored, Win32RegistryCase, testing::ValuesIn(registryCases()), rowName);

// Names and texts outside the ANSI code page, stored as Windows keeps them
// (UTF-16) under TestKeyRoot\<key>, read back through the program's UTF-8.
struct WideRow
{
    const char *name;
    const wchar_t *key;
    const wchar_t *valueName;
    const wchar_t *stored; // the text, stored with its terminating zero
    const char8_t *keyUtf8;
    const char8_t *valueNameUtf8;
    const char8_t *expected; // the text read
};

void PrintTo(const WideRow &row, std::ostream *out)
{
    *out << row.name;
}

const WideRow wideRows[] = {
    { "CyrillicToolPath", L"Tool", L"PATH", L"C:\\\u0418\u043d\u0441\u0442\u0440\u0443\u043c\u0435\u043d\u0442\u044b\\msinfo32.exe",
      u8"Tool", u8"PATH", u8"C:\\\u0418\u043d\u0441\u0442\u0440\u0443\u043c\u0435\u043d\u0442\u044b\\msinfo32.exe" },
    { "CjkToolPathWithArgument", L"Tool", L"PATH", L"D:\\\u5de5\u5177\\msinfo32.exe /report", u8"Tool", u8"PATH",
      u8"D:\\\u5de5\u5177\\msinfo32.exe /report" },
    // Outside the Basic Multilingual Plane: a surrogate pair in UTF-16.
    { "SurrogatePair", L"Tool", L"PATH", L"C:\\Tools \U0001F9EC\\msinfo32.exe", u8"Tool", u8"PATH",
      u8"C:\\Tools \U0001F9EC\\msinfo32.exe" },
    { "GreekKeyAndValueNames", L"\u0395\u03c1\u03b3\u03b1\u03bb\u03b5\u03af\u03b1", L"\u0394\u03b9\u03b1\u03b4\u03c1\u03bf\u03bc\u03ae",
      L"C:\\Tools\\msinfo32.exe", u8"\u0395\u03c1\u03b3\u03b1\u03bb\u03b5\u03af\u03b1", u8"\u0394\u03b9\u03b1\u03b4\u03c1\u03bf\u03bc\u03ae",
      u8"C:\\Tools\\msinfo32.exe" },
};

std::string utf8(const char8_t *text)
{
    return reinterpret_cast<const char *>(text);
}

class Win32RegistryWide : public testing::TestWithParam<WideRow>
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, TestKeyRoot);
        const WideRow &row = GetParam();
        const std::wstring path = std::wstring(TestKeyRoot, TestKeyRoot + sizeof TestKeyRoot - 1) + L"\\" + row.key;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const LONG status = RegSetValueExW(key, row.valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(row.stored),
                                           DWORD((std::wcslen(row.stored) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, TestKeyRoot); }
};

// A tool's registered path is found as it is stored, whatever its script.
TEST_P(Win32RegistryWide, readsTheTextAsStored)
{
    const WideRow &row = GetParam();
    Win32Registry registry;
    std::string text = CallerText;
    EXPECT_EQ(Global::ReadRegistryValue(registry, Registry::CurrentUser,
                                        std::string(TestKeyRoot) + "\\" + utf8(row.keyUtf8), utf8(row.valueNameUtf8),
                                        text),
              -1);
    EXPECT_EQ(text, utf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Names, Win32RegistryWide, testing::ValuesIn(wideRows),
                         rowName);

} // namespace

#endif
