#ifdef _WIN32

#include "about/global.h"
#include "tests/registrycases.h"
#include "app/runtimeerror.h"
#include "platform/win32registry.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Each case stored in the real registry under HKEY_CURRENT_USER\TestKeyRoot,
// which the test owns and deletes afterwards; the real RegQueryValueExA then
// decides what a full buffer, a missing value and an empty value give.
class Win32RegistryCase : public testing::TestWithParam<RegistryCase>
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

    std::int16_t read()
    {
        return Global::ReadRegistryValue(registry, Registry::CurrentUser, keyPathOf(GetParam()), TestValueName,
                                         text);
    }

    Win32Registry registry;
    std::string text = CallerText;
};

TEST_P(Win32RegistryCase, givesResultAndText)
{
    const RegistryCase &c = GetParam();
    if (c.raises) {
        EXPECT_THROW(read(), RuntimeError);
        return;
    }
    EXPECT_EQ(read(), c.result);
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Stored, Win32RegistryCase, testing::ValuesIn(registryCases()),
                         [](const testing::TestParamInfo<RegistryCase> &info) { return registryCaseName(info.param); });

} // namespace

#endif
