// The settings store on Windows: the registry key HKEY_CURRENT_USER\Software\RUD
// with a subkey per section and every value a string, read and written
// through the Win32 registry here to check what the store really keeps.
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"
#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr char StoreKey[] = "Software\\RUD";

std::string sectionKey(const char *section)
{
    return std::string(StoreKey) + "\\" + section;
}

// The value as the registry holds it: its type and its text.
struct StoredValue
{
    DWORD type = REG_NONE;
    std::string text;
};

std::optional<StoredValue> registryValue(const char *section, const char *name)
{
    char data[1024];
    DWORD size = sizeof data;
    StoredValue value;
    if (RegGetValueA(HKEY_CURRENT_USER, sectionKey(section).c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                     data, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    // REG_SZ sizes count the closing zero.
    value.text.assign(data, size > 0 && data[size - 1] == '\0' ? size - 1 : size);
    return value;
}

void setRegistryText(const char *section, const char *name, const std::string &text)
{
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, sectionKey(section).c_str(), name, REG_SZ, text.c_str(),
                              DWORD(text.size() + 1)),
              ERROR_SUCCESS);
}

class RegistryStoreTest : public testing::Test
{
protected:
    void SetUp() override { TestStore::clear(); }
    void TearDown() override { TestStore::clear(); }
};

struct SaveRow
{
    const char *name;
    SettingKeys::Id id;
    const char *text;
};

class RegistryStoreSave : public RegistryStoreTest, public testing::WithParamInterface<SaveRow>
{
};

// Each key lands in its section's subkey as a string holding the text.
TEST_P(RegistryStoreSave, writesTheTextAsAStringInTheSectionsSubkey)
{
    const SaveRow &row = GetParam();
    ASSERT_EQ(SettingsStore::write({ { row.id, row.text } }), std::nullopt);
    const SettingKey &key = SettingKeys::key(row.id);
    const std::optional<StoredValue> value = registryValue(key.section, key.name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, DWORD(REG_SZ));
    EXPECT_EQ(value->text, row.text);
    EXPECT_EQ(SettingsStore::read(key), row.text);
}

INSTANTIATE_TEST_SUITE_P(Keys, RegistryStoreSave,
                         testing::Values(SaveRow { "colorA", SettingKeys::ColorA, "16711935" },
                                         SaveRow { "speedWithAFraction", SettingKeys::Speed, "1.5" },
                                         SaveRow { "option", SettingKeys::Option, "1" },
                                         SaveRow { "placementX", SettingKeys::X, "1234.5" },
                                         SaveRow { "windowState", SettingKeys::WindowState, "2" }),
                         rowName);

// What another program put in the registry is what the store reads; a
// missing value reads as none, not as an empty text.
TEST_F(RegistryStoreTest, readsWhatTheRegistryHoldsAndNothingForAMissingValue)
{
    setRegistryText("Options", "Atom", "7");
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Atom)), std::string("7"));
    EXPECT_EQ(SettingsStore::lookup()(SettingKeys::key(SettingKeys::Atom)), std::string("7"));
    EXPECT_EQ(SettingsStore::read(SettingKeys::key(SettingKeys::Degrees)), std::nullopt);
}

// One save writes all its keys and leaves the others of the store alone.
TEST_F(RegistryStoreTest, aSaveKeepsTheOtherKeys)
{
    setRegistryText("Position", "X", "100");
    ASSERT_EQ(SettingsStore::write({ { SettingKeys::Sleep, "5" }, { SettingKeys::Speed, "2" } }), std::nullopt);
    EXPECT_EQ(registryValue("Options", "Sleep")->text, "5");
    EXPECT_EQ(registryValue("Options", "Speed")->text, "2");
    EXPECT_EQ(registryValue("Position", "X")->text, "100");
}

struct InvalidTextRow
{
    const char *name;
    const char *text;
};

void PrintTo(const InvalidTextRow &row, std::ostream *out)
{
    *out << row.name;
}

class RegistryStoreInvalidText : public RegistryStoreTest, public testing::WithParamInterface<InvalidTextRow>
{
};

// A text that is not UTF-8 would reach the registry as another text (each
// bad byte a U+FFFD): the save fails, names the key, and keeps the value
// written before it out of the store.
TEST_P(RegistryStoreInvalidText, failsTheSaveAndWritesNothing)
{
    const std::optional<std::string> message =
            SettingsStore::write({ { SettingKeys::Sleep, "5" }, { SettingKeys::Speed, GetParam().text } });
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("HKEY_CURRENT_USER\\Software\\RUD\\Options"), std::string::npos) << *message;
    EXPECT_NE(message->find("not valid UTF-8"), std::string::npos) << *message;
    EXPECT_FALSE(registryValue("Options", "Sleep").has_value());
    EXPECT_FALSE(registryValue("Options", "Speed").has_value());
}

INSTANTIATE_TEST_SUITE_P(Texts, RegistryStoreInvalidText,
                         testing::Values(InvalidTextRow { "loneContinuationByte", "1\x80" },
                                         InvalidTextRow { "cutShortSequence", "\xe2\x82" },
                                         InvalidTextRow { "overlongSlash", "\xc0\xaf" },
                                         InvalidTextRow { "encodedSurrogate", "\xed\xa0\x80" },
                                         InvalidTextRow { "latin1Byte", "caf\xe9" }),
                         rowName);

// The store names its key as the user finds it in the registry editor.
TEST_F(RegistryStoreTest, locationIsTheUsersSoftwareKey)
{
    EXPECT_EQ(SettingsStore::location(), std::string("HKEY_CURRENT_USER\\Software\\RUD"));
}

} // namespace
