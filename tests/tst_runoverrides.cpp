// Options given for one run: read in place of the stored ones, and kept out
// of the store by a save unless changed since.
#include "settings/runoverrides.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

using namespace SettingKeys;
using Texts = StoredSettings::Texts;

// The returned lookup holds its own copy of the map, so it stays usable after the argument is
// gone. An id missing from the map gives nullopt, which is how these tests say that nothing is
// stored.
SettingLookup storeOf(std::map<Id, std::string> values)
{
    return [values](const SettingKey &key) -> std::optional<std::string> {
        for (const auto &[id, text] : values) {
            // Keys are matched by address, not by content: a lookup must be handed the very object
            // key(id) refers to, as a copy of it would never be found.
            if (&SettingKeys::key(id) == &key)
                return text;
        }
        return std::nullopt;
    };
}

TEST(RunOverrides, areReadInPlaceOfTheStore)
{
    // Speed is in both places, Option only among the overrides, Sleep only in the store and Atom
    // in neither, so the four reads below cover each way a lookup can go.
    const SettingLookup lookup
            = RunOverrides::over({ { Speed, "2.5" }, { Option, "1" } }, storeOf({ { Speed, "1" }, { Sleep, "7" } }));
    EXPECT_EQ(lookup(key(Speed)), "2.5");
    EXPECT_EQ(lookup(key(Option)), "1");
    EXPECT_EQ(lookup(key(Sleep)), "7");
    EXPECT_EQ(lookup(key(Atom)), std::nullopt);
}

TEST(RunOverrides, reachTheOptionsTheProgramStartsWith)
{
    const HelixOptions options = StoredSettings::readOptions(
            RunOverrides::over({ { NumberOfLines, "120" }, { Angle, "10" } }, storeOf({ { NumberOfLines, "20" } })),
            160);
    EXPECT_EQ(options.NumberOfLines, 120);
    // The angle is not taken over as it stands: a text of 10 arrives as a Tilt of 30.
    EXPECT_EQ(options.Tilt, 30);
}

struct SaveCase
{
    const char *name;
    Texts save;
    Texts overrides;
    std::map<Id, std::string> stored;
    Texts written;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SaveCase.
void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

class RunOverridesSaveTest : public ::testing::TestWithParam<SaveCase>
{
};

TEST_P(RunOverridesSaveTest, keepsTheStoredTextOfAnUnchangedOverride)
{
    const SaveCase &c = GetParam();
    EXPECT_EQ(RunOverrides::forSave(c.save, c.overrides, storeOf(c.stored)), c.written);
}

// An override counts as unchanged when the text to save equals it. With Speed overridden as 2 and
// 1.5 stored, saving 2 writes 1.5, while saving 2.2 writes 2.2. With nothing stored, the unchanged
// Speed is left out altogether.
INSTANTIATE_TEST_SUITE_P(
    RunOverrides, RunOverridesSaveTest,
    ::testing::Values(
        SaveCase{ "noOverrides", { { Sleep, "3" }, { Speed, "2" } }, {}, {}, { { Sleep, "3" }, { Speed, "2" } } },
        SaveCase{ "unchangedOverrideKeepsStored", { { Sleep, "3" }, { Speed, "2" } }, { { Speed, "2" } },
                  { { Speed, "1.5" } }, { { Sleep, "3" }, { Speed, "1.5" } } },
        SaveCase{ "unchangedOverrideNeverStoredStaysAbsent", { { Sleep, "3" }, { Speed, "2" } }, { { Speed, "2" } }, {},
                  { { Sleep, "3" } } },
        SaveCase{ "changedInTheDialogIsSaved", { { Sleep, "3" }, { Speed, "2.2" } }, { { Speed, "2" } },
                  { { Speed, "1.5" } }, { { Sleep, "3" }, { Speed, "2.2" } } },
        SaveCase{ "colourModeToo", { { Option, "1" }, { Atom, "4" } }, { { Option, "1" } }, { { Option, "0" } },
                  { { Option, "0" }, { Atom, "4" } } },
        SaveCase{ "orderKept", { { Sleep, "0" }, { Speed, "1" }, { ColorA, "5" } }, { { Sleep, "0" } },
                  { { Sleep, "9" } }, { { Sleep, "9" }, { Speed, "1" }, { ColorA, "5" } } }),
    rowName);

} // namespace
