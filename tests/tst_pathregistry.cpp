#include "about/global.h"
#include "platform/pathregistry.h"
#include "tests/tempfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char ToolKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

#ifdef _WIN32
constexpr char Separator[] = ";";
#else
constexpr char Separator[] = ":";
#endif

// Two folders on the search path, "first" before "second".
class PathRegistryTest : public testing::Test
{
protected:
    std::string searchPath() const
    {
        return (temp.path() / "first").string() + Separator + (temp.path() / "second").string();
    }

    PathRegistry registry() const { return PathRegistry(searchPath(), PathRegistry::defaultCandidates()); }

    std::string readTool(const PathRegistry &registry, std::int16_t expectedResult = -1) const
    {
        std::string text = "caller's text";
        EXPECT_EQ(Global::ReadRegistryValue(registry, Registry::LocalMachine, ToolKey, "PATH", text),
                  expectedResult);
        return text;
    }

    TempFolder temp;
};

struct Installed
{
    const char *name;
    std::vector<std::string> files; // relative to the temporary folder
    std::string found;              // relative, or empty for none
};

void PrintTo(const Installed &c, std::ostream *out)
{
    *out << c.name;
}

class PathRegistryChoice : public PathRegistryTest, public testing::WithParamInterface<Installed>
{
};

TEST_P(PathRegistryChoice, holdsFirstCandidateFound)
{
    for (const std::string &file : GetParam().files)
        temp.addFile(file);
    const std::string &found = GetParam().found;
    if (found.empty()) {
        EXPECT_EQ(readTool(registry(), 0), "");
    } else {
        EXPECT_EQ(readTool(registry()), temp.inside(found).string());
    }
}

INSTANTIATE_TEST_SUITE_P(
        Installed, PathRegistryChoice,
        testing::Values(Installed { "OnlyKinfocenter", { "second/kinfocenter" }, "second/kinfocenter" },
                        Installed { "Hardinfo2BeforeTheOthers",
                                    { "first/kinfocenter", "first/hardinfo", "second/hardinfo2" },
                                    "second/hardinfo2" },
                        Installed { "HardinfoBeforeKinfocenter", { "first/kinfocenter", "second/hardinfo" },
                                    "second/hardinfo" },
                        Installed { "EarlierFolderFirst", { "first/hardinfo", "second/hardinfo" }, "first/hardinfo" },
                        Installed { "NotOnSearchPath", { "elsewhere/hardinfo2" }, "" },
                        Installed { "None", {}, "" }),
        [](const testing::TestParamInfo<Installed> &info) { return std::string(info.param.name); });

TEST_F(PathRegistryTest, folderOfCandidateNameIsNoProgram)
{
    temp.addFolder("first/hardinfo2");
    const auto tool = temp.addFile("second/hardinfo");
    EXPECT_EQ(readTool(registry()), tool.string());
}

#ifndef _WIN32
TEST_F(PathRegistryTest, fileWithoutExecuteRightIsNoProgram)
{
    temp.addFile("first/hardinfo2", false);
    const auto tool = temp.addFile("second/kinfocenter");
    EXPECT_EQ(readTool(registry()), tool.string());
}
#endif

TEST_F(PathRegistryTest, emptyEntriesDoNotStopTheSearch)
{
    const auto tool = temp.addFile("second/hardinfo");
    const PathRegistry registry(std::string(Separator) + Separator + (temp.path() / "second").string() + Separator,
                                PathRegistry::defaultCandidates());
    EXPECT_EQ(readTool(registry), tool.string());
}

TEST_F(PathRegistryTest, keyPathIgnoresCase)
{
    const auto tool = temp.addFile("first/hardinfo");
    std::string text;
    EXPECT_EQ(Global::ReadRegistryValue(registry(), Registry::LocalMachine,
                                        "software\\MICROSOFT\\shared tools\\msinfo", "path", text),
              -1);
    EXPECT_EQ(text, tool.string());
}

// Everything but the tool's command line is missing, even with a tool installed.
struct OtherLookUp
{
    const char *name;
    std::uint32_t root;
    const char *keyPath;
    const char *valueName;
};

class PathRegistryOther : public PathRegistryTest, public testing::WithParamInterface<OtherLookUp>
{
};

TEST_P(PathRegistryOther, isMissing)
{
    temp.addFile("first/hardinfo2");
    std::string text = "caller's text";
    EXPECT_EQ(Global::ReadRegistryValue(registry(), GetParam().root, GetParam().keyPath, GetParam().valueName, text),
              0);
    EXPECT_EQ(text, "");
}

INSTANTIATE_TEST_SUITE_P(
        LookUps, PathRegistryOther,
        testing::Values(
                OtherLookUp { "ToolFolder", Registry::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location",
                              "MSINFO" },
                OtherLookUp { "OtherValue", Registry::LocalMachine, ToolKey, "MSINFO" },
                OtherLookUp { "CurrentUser", Registry::CurrentUser, ToolKey, "PATH" },
                OtherLookUp { "ParentKey", Registry::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools", "PATH" }),
        [](const testing::TestParamInfo<OtherLookUp> &info) { return std::string(info.param.name); });

// A caller with a small buffer learns the size it needs, as from Win32.
TEST_F(PathRegistryTest, smallBufferGivesMoreData)
{
    const auto tool = temp.addFile("first/hardinfo").string();
    const PathRegistry paths = registry();
    Registry::Key key = 0;
    ASSERT_EQ(paths.openKey(Registry::LocalMachine, ToolKey, 0, 0x2003F, key), Registry::Success);
    unsigned char buffer[4] = {};
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(paths.queryValue(key, "PATH", type, buffer, size), Registry::MoreData);
    EXPECT_EQ(size, tool.size() + 1);
    paths.closeKey(key);
}

} // namespace
