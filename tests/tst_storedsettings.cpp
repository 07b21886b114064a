/*
 * Checks how settings turn into text and back, from single numbers up to whole sets of options and
 * a window placement. The StoredSettings tests pass texts through an in-memory map: optionTexts or
 * placementTexts yields key and text pairs, the test files them under "Section/Name", and
 * readOptions or readPlacement fetches them through a lookup function. Texts that cannot be used
 * have to give way to defaults one key at a time. On Windows a fixture also runs RegistryStore
 * against a temporary registry key, covering order, escaping and the undoing of a refused save.
 */
#include "settings/textforms.h"
#include "settings/storedsettings.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#ifdef _WIN32
#include "platform/store/registrystore.h"

#include <windows.h>

#include <vector>
#endif

namespace {

constexpr int CenterX = 160;

// An in-memory store: key name to text.
struct FakeStore
{
    // Keyed "Section/Name", for example "Options/Sleep"; tests that fill the map by hand must use
    // the same form or the lookup misses.
    std::map<std::string, std::string> values;

    SettingLookup lookup() const
    {
        // The function holds a pointer to this store, not a copy of the map, so the store must
        // outlive it.
        return [this](const SettingKey &key) -> std::optional<std::string> {
            const auto it = values.find(std::string(key.section) + "/" + key.name);
            // A missing key is reported as no value, which differs from a stored empty text: an
            // empty "Options/Option" is read back as an empty text.
            if (it == values.end())
                return std::nullopt;
            return it->second;
        };
    }
};

TEST(TextForms, realsReadBackAsTheSameNumber)
{
    // Values such as 5.0 / 3 have no short decimal form, so they fail here if the formatter drops
    // digits that the double needs.
    for (double value : { 1.0, 0.1, 0.2, 1.5, 5.0 / 3, 10.0 / 3, 4.0, 7.0, 1e-300, 123456789.125, -2.5 }) {
        const std::string text = TextForms::formatDouble(value);
        ASSERT_EQ(TextForms::parseDouble(text), value) << text;
    }
    for (float value : { 4890.0f, 6555.0f, -1234.5f, 0.1f, 1e30f }) {
        const std::string text = TextForms::formatSingle(value);
        // The parser returns an optional, so this comparison fails on a refused text as well as on
        // a different number.
        ASSERT_EQ(TextForms::parseSingle(text), value) << text;
    }
    EXPECT_EQ(TextForms::formatDouble(1.0), "1");
    EXPECT_EQ(TextForms::formatDouble(0.1), "0.1");
    EXPECT_EQ(TextForms::formatDouble(1.5), "1.5");
    EXPECT_EQ(TextForms::formatSingle(4890.0f), "4890");
}

TEST(TextForms, integersRoundHalfToEvenToTheirWidth)
{
    // Both texts lie halfway between two integers and go to the even one: 2.5 down to 2, 3.5 up to
    // 4.
    EXPECT_EQ(TextForms::parseInt16("2.5"), 2);
    EXPECT_EQ(TextForms::parseInt16("3.5"), 4);
    EXPECT_EQ(TextForms::parseInt16(" 42 "), 42);
    EXPECT_EQ(TextForms::parseInt16("-7"), -7);
    // One past the 16-bit maximum of 32767 is refused, not wrapped to -32768 or clamped.
    EXPECT_EQ(TextForms::parseInt16("32768"), std::nullopt);
    EXPECT_EQ(TextForms::parseInt32("16711680"), 16711680);
    EXPECT_EQ(TextForms::parseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(TextForms::formatInteger(-32768), "-32768");
}

TEST(TextForms, notANumber)
{
    // The whole text has to be a decimal number with a point: a decimal comma, a trailing letter
    // and a hexadecimal prefix are each refused, not read up to the first odd character.
    for (const char *text : { "", " ", "abc", "1,5", "1.5x", "--1", "0x10" })
        EXPECT_EQ(TextForms::parseDouble(text), std::nullopt) << '"' << text << '"';
}

TEST(StoredSettings, firstRunReadsEveryDefault)
{
    const FakeStore empty;
    const HelixOptions o = StoredSettings::readOptions(empty.lookup(), CenterX);
    EXPECT_EQ(o.ColorA, 255u);
    EXPECT_EQ(o.ColorB, 16711680u);
    EXPECT_EQ(o.Fart, 1);
    EXPECT_EQ(o.Sov, 0);
    EXPECT_EQ(o.C, "0");
    EXPECT_EQ(o.Atom, 3);
    EXPECT_EQ(o.ListIndex, 0);
    EXPECT_EQ(o.LineSpace, 7);
    EXPECT_EQ(o.Degrees, 10);
    EXPECT_EQ(o.DNAWidth, 50);
    EXPECT_EQ(o.Tilt, 45);
    EXPECT_EQ(o.NumberOfLines, 50);

    // X and Y have no fixed default; the caller's two numbers stand in for them, while size and
    // state fall back to constants.
    const StoredPlacement p = StoredSettings::readPlacement(empty.lookup(), 111, 222);
    EXPECT_EQ(p.X, 111);
    EXPECT_EQ(p.Y, 222);
    EXPECT_EQ(p.Width, 4890);
    EXPECT_EQ(p.Height, 6555);
    EXPECT_EQ(p.WindowState, 0);
}

TEST(StoredSettings, writtenOptionsReadBackUnchanged)
{
    HelixModel model;
    // Starting from the defaults gives a known value to whatever the setters below leave alone.
    model.storeFields(StoredSettings::defaultOptions());
    model.allocateLines();
    model.setSov(17);
    // This double differs from 0.3 only in its last digits; 17 significant digits are needed to
    // keep the two apart.
    model.setFart(0.30000000000000004);
    model.SetColor(0x00C0FFEE, 0);
    model.SetColor(0, 1);
    model.setAtom(9);
    model.setAngle(5.0 / 3);
    model.setListIndex(17);
    model.setLineSpace(1.1);
    model.setDegrees(360);
    model.setDNAWidth(150);
    model.setNumberOfLines(300);

    FakeStore store;
    // The second argument becomes the text of the Option key and comes back as the field C.
    const auto texts = StoredSettings::optionTexts(model.options(), "1");
    const char *order[] = { "Sleep", "Speed", "ColorA", "ColorB", "Option", "Atom",
                            "Angle", "ListIndex", "LineSpace", "Degrees", "DNAWidth", "NumberOfLines" };
    // An assertion that ends the test, because the loop below indexes the twelve names in order by
    // the same counter.
    ASSERT_EQ(texts.size(), 12u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_STREQ(SettingKeys::key(texts[i].first).name, order[i]);
        store.values[std::string("Options/") + SettingKeys::key(texts[i].first).name] = texts[i].second;
    }
    EXPECT_EQ(store.values["Options/Option"], "1");

    const HelixOptions o = StoredSettings::readOptions(store.lookup(), CenterX);
    EXPECT_EQ(o.Sov, 17);
    EXPECT_EQ(o.Fart, 0.30000000000000004);
    EXPECT_EQ(o.ColorA, 0x00C0FFEEu);
    EXPECT_EQ(o.ColorB, 0u);
    EXPECT_EQ(o.C, "1");
    EXPECT_EQ(o.Atom, 9);
    // The store holds the model's angle and reading multiplies it by three, so the expected value
    // repeats that multiplication and its rounding.
    EXPECT_EQ(o.Tilt, 5.0 / 3 * 3);
    EXPECT_EQ(o.ListIndex, 17);
    EXPECT_EQ(o.LineSpace, 1.1);
    EXPECT_EQ(o.Degrees, 360);
    EXPECT_EQ(o.DNAWidth, 150);
    EXPECT_EQ(o.NumberOfLines, 300);
}

// 5.0 / 3 is not exact in binary, yet its stored text must keep enough digits that tripling it
// rounds to exactly 5. A shortened text such as 1.6667 would give 5.0001 and fail.
TEST(StoredSettings, angleOfFiveDegreesReadsBackAsTiltFive)
{
    HelixModel model;
    model.setAngle(5.0 / 3);
    FakeStore store;
    for (const auto &[id, text] : StoredSettings::optionTexts(model.options(), "0"))
        store.values[std::string("Options/") + SettingKeys::key(id).name] = text;
    EXPECT_EQ(StoredSettings::readOptions(store.lookup(), CenterX).Tilt, 5);
}

TEST(StoredSettings, oddButRunnableValuesAreKept)
{
    FakeStore store;
    // These texts all convert and lie outside what one might expect, such as a negative width or
    // list index 40, but reading must not replace them with defaults.
    store.values = { { "Options/Sleep", "150" },      { "Options/Speed", "0.25" },
                     { "Options/ListIndex", "40" },   { "Options/Option", "" },
                     { "Options/Atom", "-4" },        { "Options/DNAWidth", "-30" },
                     { "Options/ColorA", "-1" },      { "Options/NumberOfLines", "1" },
                     { "Options/LineSpace", "-2.5" }, { "Options/Degrees", "2.5" } };
    const HelixOptions o = StoredSettings::readOptions(store.lookup(), CenterX);
    EXPECT_EQ(o.Sov, 150);
    EXPECT_EQ(o.Fart, 0.25);
    EXPECT_EQ(o.ListIndex, 40);
    EXPECT_EQ(o.C, "");
    EXPECT_EQ(o.Atom, -4);
    EXPECT_EQ(o.DNAWidth, -30);
    // A negative colour is accepted as its 32-bit pattern, so -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(o.ColorA, 0xFFFFFFFFu);
    EXPECT_EQ(o.NumberOfLines, 1);
    EXPECT_EQ(o.LineSpace, -2.5);
    // Degrees is a whole number, and 2.5 rounds half to even, giving 2.
    EXPECT_EQ(o.Degrees, 2);
}

struct BadText
{
    // Used through rowName as part of the test's name, where GoogleTest accepts only letters,
    // digits and underscores and wants each name once in the suite.
    const char *name;
    const char *key;
    const char *text;
};

void PrintTo(const BadText &row, std::ostream *os)
{
    *os << row.name;
}


class BadStoredTextTest : public ::testing::TestWithParam<BadText> {};

// A text that does not convert, or that the helix cannot run with, gives way
// to that key's default and leaves every other key as stored.
TEST_P(BadStoredTextTest, fallsBackToTheKeysDefault)
{
    FakeStore store;
    // Sleep and Atom start away from their defaults of 0 and 3, so a reader that dropped all
    // stored values because of one bad text would be noticed.
    store.values = { { "Options/Sleep", "5" }, { "Options/Atom", "7" } };
    // Assignment replaces the 5 or 7 above when the row under test is Sleep or Atom itself.
    store.values[std::string("Options/") + GetParam().key] = GetParam().text;
    const HelixOptions o = StoredSettings::readOptions(store.lookup(), CenterX);

    HelixOptions expected = StoredSettings::defaultOptions();
    expected.Sov = 5;
    expected.Atom = 7;
    // For a Sleep or Atom row the good value has been overwritten, so that key's own default is
    // expected instead of the value set above.
    if (std::string(GetParam().key) == "Sleep")
        expected.Sov = 0;
    if (std::string(GetParam().key) == "Atom")
        expected.Atom = 3;
    EXPECT_EQ(o.ColorA, expected.ColorA);
    EXPECT_EQ(o.ColorB, expected.ColorB);
    EXPECT_EQ(o.Fart, expected.Fart);
    EXPECT_EQ(o.Sov, expected.Sov);
    EXPECT_EQ(o.Atom, expected.Atom);
    EXPECT_EQ(o.ListIndex, expected.ListIndex);
    EXPECT_EQ(o.LineSpace, expected.LineSpace);
    EXPECT_EQ(o.Degrees, expected.Degrees);
    EXPECT_EQ(o.DNAWidth, expected.DNAWidth);
    EXPECT_EQ(o.Tilt, expected.Tilt);
    EXPECT_EQ(o.NumberOfLines, expected.NumberOfLines);
}

// Some rows fail to convert: "3,5" has a comma, 40000 exceeds 32767, and 4294967296 is 2 to the
// 32nd, one past the largest 32-bit value. Others convert but are refused for what they lead to:
// an angle of 1e308 is finite, but three times that exceeds the largest double, about 1.8e308.
// Likewise 32700 and 32767 fit 16 bits as width and line count and must still be refused.
INSTANTIATE_TEST_SUITE_P(
        Fallback, BadStoredTextTest,
        ::testing::Values(BadText { "colorNotANumber", "ColorA", "red" },
                          BadText { "colorOver32Bits", "ColorB", "4294967296" },
                          BadText { "speedEmpty", "Speed", "" },
                          BadText { "speedNegative", "Speed", "-1" },
                          BadText { "speedPastAFullTurn", "Speed", "361" },
                          BadText { "speedNotFinite", "Speed", "inf" },
                          BadText { "speedNan", "Speed", "nan" },
                          BadText { "sleepNegative", "Sleep", "-1" },
                          BadText { "sleepOver16Bits", "Sleep", "40000" },
                          BadText { "atomWithComma", "Atom", "3,5" },
                          BadText { "atomOver16Bits", "Atom", "99999" },
                          BadText { "schemeText", "ListIndex", "Red - Blue" },
                          BadText { "lineSpaceNotFinite", "LineSpace", "-inf" },
                          BadText { "lineSpaceOverflowsPixels", "LineSpace", "1e6" },
                          BadText { "stepNegative", "Degrees", "-10" },
                          BadText { "stepPastAFullTurn", "Degrees", "400" },
                          BadText { "widthOverflowsPixels", "DNAWidth", "32700" },
                          BadText { "angleText", "Angle", "fifteen" },
                          BadText { "angleTripledOverflows", "Angle", "1e308" },
                          BadText { "noRungBound", "NumberOfLines", "0" },
                          BadText { "negativeRungBound", "NumberOfLines", "-5" },
                          BadText { "rungsOverflowPixels", "NumberOfLines", "32767" }),
        rowName);

TEST(StoredSettings, placementTextsThatDoNotConvertUseTheDefaults)
{
    FakeStore store;
    // Height 1e39 is a valid number but exceeds the largest float, about 3.4e38, so it falls back
    // to 6555 just as the empty width falls back to 4890. A negative Y is an ordinary position and
    // stays.
    store.values = { { "Position/X", "left" }, { "Position/Y", "-900" }, { "Position/Width", "" },
                     { "Position/Height", "1e39" }, { "Position/WindowState", "7" } };
    const StoredPlacement p = StoredSettings::readPlacement(store.lookup(), 10, 20);
    EXPECT_EQ(p.X, 10);
    EXPECT_EQ(p.Y, -900);
    EXPECT_EQ(p.Width, 4890);
    EXPECT_EQ(p.Height, 6555);
    // Converted values are applied as stored, however odd.
    EXPECT_EQ(p.WindowState, 7);
}

TEST(StoredSettings, placementRoundTrip)
{
    StoredPlacement p;
    p.X = -15;
    // A half is exact in binary, so the comparison after the round trip can be for equality.
    p.Y = 7680.5f;
    p.Width = 30720;
    p.Height = 11520;
    p.WindowState = 2;
    FakeStore store;
    const auto texts = StoredSettings::placementTexts(p);
    const char *order[] = { "X", "Y", "Width", "Height", "WindowState" };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_STREQ(SettingKeys::key(texts[i].first).name, order[i]);
        store.values[std::string("Position/") + SettingKeys::key(texts[i].first).name] = texts[i].second;
    }
    // The fallbacks of 0 differ from both stored coordinates, so a position lost on the way cannot
    // pass for one that was read.
    const StoredPlacement q = StoredSettings::readPlacement(store.lookup(), 0, 0);
    EXPECT_EQ(q.X, p.X);
    EXPECT_EQ(q.Y, p.Y);
    EXPECT_EQ(q.Width, p.Width);
    EXPECT_EQ(q.Height, p.Height);
    EXPECT_EQ(q.WindowState, 2);
}

// Where the window system keeps positions to itself, a close writes the
// size and state and leaves the stored place as it was.
TEST(StoredSettings, placementWithoutPositionKeepsTheStoredPlace)
{
    StoredPlacement p;
    // X and Y differ from the 1500 and 3000 placed in the store below, which tells a kept position
    // from an overwritten one.
    p.X = -45;
    p.Y = -450;
    p.Width = 4890;
    p.Height = 6555;
    p.WindowState = 1;
    FakeStore store;
    store.values["Position/X"] = "1500";
    store.values["Position/Y"] = "3000";
    // With false the position is left out of the texts, so this loop overwrites nothing under
    // Position/X and Position/Y.
    for (const auto &[id, text] : StoredSettings::placementTexts(p, false))
        store.values[std::string("Position/") + SettingKeys::key(id).name] = text;
    const StoredPlacement q = StoredSettings::readPlacement(store.lookup(), 0, 0);
    EXPECT_EQ(q.X, 1500);
    EXPECT_EQ(q.Y, 3000);
    EXPECT_EQ(q.Width, p.Width);
    EXPECT_EQ(q.Height, p.Height);
    EXPECT_EQ(q.WindowState, 1);
}

#ifdef _WIN32

// The registry store, in a key of the test's own below HKEY_CURRENT_USER,
// removed when the test ends.
class RegistryStoreKey : public ::testing::Test
{
protected:
    // Process id and tick count together keep test programs that run at the same time out of each
    // other's keys.
    RegistryStoreKey()
        : m_path("Software\\VrillaneTests\\Store-" + std::to_string(GetCurrentProcessId()) + "-"
                 + std::to_string(GetTickCount64()))
    {
    }
    ~RegistryStoreKey() override
    {
        // Removes the key with its subkeys, even after a failed assertion, since the fixture is
        // destroyed either way.
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
        // RegDeleteKeyA refuses a key that still has subkeys, so the shared parent survives while
        // another run has its own key there.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VrillaneTests");
    }

    // Each call builds a new object on the same path, so a read after a write goes through a
    // different object from the one that wrote.
    RegistryStore store() const { return RegistryStore(m_path); }
    std::string path(const std::string &section) const { return m_path + "\\" + section; }

    // Makes the key; a volatile key can have only volatile subkeys.
    void makeKey(const std::string &relative, bool isVolatile) const
    {
        HKEY key = nullptr;
        // The relative part is appended as it stands: an empty text makes the test's own key, and
        // a subkey needs its leading backslash. A failed assertion leaves this helper but not the
        // test that called it.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (m_path + relative).c_str(), 0, nullptr,
                                  isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    bool keyExists(const std::string &section) const
    {
        HKEY key = nullptr;
        // Failure to open for whatever reason counts as absence.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // The section's value names, in the order the registry lists them.
    std::vector<std::string> valueNames(const std::string &section) const
    {
        std::vector<std::string> names;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return names;
        for (DWORD index = 0;; ++index) {
            char name[256];
            // The call takes the buffer's capacity here and replaces it with the name's length, so
            // it has to be set anew on each turn; otherwise a longer name after a short one would
            // not fit and the list would end early.
            DWORD size = sizeof name;
            if (RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name, size);
        }
        RegCloseKey(key);
        return names;
    }

    std::string rawText(const std::string &section, const std::string &name) const
    {
        // The zeroed buffer, offered one byte short, stays terminated, and a value that does not
        // exist gives an empty text. Reading here goes past RegistryStore and shows the stored
        // form before any unescaping.
        char data[256] = {};
        DWORD size = sizeof data - 1;
        RegGetValueA(HKEY_CURRENT_USER, path(section).c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size);
        return data;
    }

    const std::string m_path;
};

// A save's texts are stored as strings under one subkey per section, in
// the order written, and read back unchanged.
TEST_F(RegistryStoreKey, writesInOrderAndReadsBack)
{
    // The last two entries are the edge cases: a text beginning with @, which needs escaping, and
    // an empty text, which must come back as empty and not as missing.
    const std::vector<RegistryStore::Entry> entries = {
        { "Options", "Sleep", "2" }, { "Options", "Speed", "1.5" }, { "Options", "ColorA", "255" },
        { "Options", "Option", "@1" }, { "Options", "Atom", "" },
    };
    ASSERT_EQ(store().write(entries), std::nullopt);
    for (const auto &entry : entries)
        EXPECT_EQ(store().read(entry.section, entry.name), entry.text) << entry.name;
    // As QSettings writes a text that it would otherwise read as a variant.
    EXPECT_EQ(rawText("Options", "Option"), "@@1");
    // A missing value in an existing key and a value in a key that was never made both read as no
    // value.
    EXPECT_EQ(store().read("Options", "Missing"), std::nullopt);
    EXPECT_EQ(store().read("Position", "X"), std::nullopt);
    // Windows lists a key's values in the order written; Wine sorts them by name.
    const bool onWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    if (!onWine) {
        EXPECT_EQ(valueNames("Options"), (std::vector<std::string> { "Sleep", "Speed", "ColorA", "Option", "Atom" }));
    }
    EXPECT_EQ(store().location(), "HKEY_CURRENT_USER\\" + m_path);
}

// A value the system refuses midway leaves every value as it was, with
// the key that refused named.
TEST_F(RegistryStoreKey, refusedSaveLeavesTheStoreAsItWas)
{
    // Under a volatile key Windows refuses to create a non-volatile subkey. Position is made in
    // advance and can take values, while Options does not exist yet, so a save that has to create
    // it as an ordinary key fails there.
    makeKey("", true);
    makeKey("\\Position", true);
    ASSERT_EQ(store().write({ { "Position", "X", "1" } }), std::nullopt);

    const std::optional<RegistryStore::Failure> failure =
            store().write({ { "Position", "X", "2" }, { "Position", "Y", "3" }, { "Options", "Speed", "1.5" } });
    // The test must end here when there is no failure, because the next lines look inside the
    // optional.
    ASSERT_NE(failure, std::nullopt);
    EXPECT_EQ(failure->where, "HKEY_CURRENT_USER\\" + path("Options"));
    EXPECT_FALSE(failure->reason.empty());
    EXPECT_EQ(store().read("Position", "X"), "1");
    EXPECT_EQ(store().read("Position", "Y"), std::nullopt);
    EXPECT_FALSE(keyExists("Options"));
}

#endif

} // namespace
