#include "about/global.h"
#include "platform/launch/pathregistry.h"
#include "tests/ordinaryuser.h"
#include "tests/rowname.h"
#include "tests/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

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

    // Makes a new registry on each call, so a test that opens a key must keep one object for the
    // query and the close.
    PathRegistry registry() const { return PathRegistry(searchPath(), PathRegistry::defaultCandidates()); }

    std::string readTool(const PathRegistry &registry, std::int16_t expectedResult = -1) const
    {
        std::string text = "caller's text";
        EXPECT_EQ(Global::ReadRegistryValue(registry, Registry::LocalMachine, ToolKey, "PATH", text),
                  expectedResult);
        return text;
    }

    // googletest builds a new fixture for each test, so no test sees files of another.
    TempFolder temp;
};

// What a file of a case is.
enum class Kind {
    Program,           // a regular file the user may execute
    NotExecutable,     // no execute bit at all
    GroupMayExecute,   // only the group's execute bit
    OthersMayExecute,  // only the others' execute bit
    Folder,
    LinkToProgram,     // a symbolic link to a program elsewhere
    LinkToFolder,
    DanglingLink,
};

struct File
{
    std::string path; // relative to the temporary folder
    // The default lets a row give only a path, as in { "second/kinfocenter" }, for an executable
    // file.
    Kind kind = Kind::Program;
};

struct Installed
{
    const char *name;
    std::vector<std::string> searchPath; // "@" starts a path inside the temporary folder
    std::vector<File> files;
    std::string found;                   // relative, or empty for none
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// Installed. A failure then prints the row's name.
void PrintTo(const Installed &c, std::ostream *out)
{
    *out << c.name;
}

// Must stay above installedCases, which copies it: objects in one source file are initialised in
// the order they are defined.
const std::vector<std::string> firstAndSecond { "@first", "@second" };

// The name's rank counts before the folder's: in Hardinfo2BeforeTheOthers, second/hardinfo2 beats
// both programs in first. Folder order decides only between equal names, as in EarlierFolderFirst.
// Several rows plant a file that a wrong search would find: hardinfo2 in the current folder, for
// example, where an empty entry must not lead. The s suffix in ZeroByteInEntry keeps the zero byte
// in the string; a path cut there would name the existing program first/hardinfo2, yet nothing may
// be found.
const std::vector<Installed> installedCases = {
    { "OnlyKinfocenter", firstAndSecond, { { "second/kinfocenter" } }, "second/kinfocenter" },
    { "Hardinfo2BeforeTheOthers", firstAndSecond,
      { { "first/kinfocenter" }, { "first/hardinfo" }, { "second/hardinfo2" } }, "second/hardinfo2" },
    { "HardinfoBeforeKinfocenter", firstAndSecond, { { "first/kinfocenter" }, { "second/hardinfo" } },
      "second/hardinfo" },
    { "EarlierFolderFirst", firstAndSecond, { { "first/hardinfo" }, { "second/hardinfo" } }, "first/hardinfo" },
    { "NotOnSearchPath", firstAndSecond, { { "elsewhere/hardinfo2" } }, "" },
    { "None", firstAndSecond, {}, "" },
    { "FolderOfCandidateNameIsNoProgram", firstAndSecond,
      { { "first/hardinfo2", Kind::Folder }, { "second/hardinfo" } }, "second/hardinfo" },
    { "EmptyEntriesDoNotStopTheSearch", { "", "", "@second", "" }, { { "hardinfo2" }, { "second/hardinfo" } },
      "second/hardinfo" },
    { "TrailingSeparator", { "@first/" }, { { "first/hardinfo" } }, "first/hardinfo" },
    // The current folder (the temporary folder here) is never searched.
    { "RelativeEntryIsSkipped", { "first" }, { { "first/hardinfo2" } }, "" },
    { "CurrentFolderEntryIsSkipped", { "." }, { { "hardinfo2" } }, "" },
    { "RelativeEntryBeforeAbsolute", { "first", "@second" }, { { "first/hardinfo2" }, { "second/kinfocenter" } },
      "second/kinfocenter" },
    { "ZeroByteInEntry", { "@first/hardinfo2\0"s }, { { "first/hardinfo2" } }, "" },
#ifndef _WIN32
    { "NoExecuteBitIsNoProgram", firstAndSecond,
      { { "first/hardinfo2", Kind::NotExecutable }, { "second/kinfocenter" } }, "second/kinfocenter" },
    { "OnlyGroupMayExecute", firstAndSecond,
      { { "first/hardinfo2", Kind::GroupMayExecute }, { "second/kinfocenter" } }, "second/kinfocenter" },
    { "OnlyOthersMayExecute", firstAndSecond,
      { { "first/hardinfo2", Kind::OthersMayExecute }, { "second/kinfocenter" } }, "second/kinfocenter" },
    { "LinkToProgram", firstAndSecond, { { "first/hardinfo2", Kind::LinkToProgram }, { "second/hardinfo2" } },
      "first/hardinfo2" },
    { "LinkToFolderIsNoProgram", firstAndSecond,
      { { "first/hardinfo2", Kind::LinkToFolder }, { "second/hardinfo2" } }, "second/hardinfo2" },
    { "DanglingLinkIsNoProgram", firstAndSecond,
      { { "first/hardinfo2", Kind::DanglingLink }, { "second/hardinfo2" } }, "second/hardinfo2" },
    // Names keep their bytes, whatever the encoding.
    { "NotUtf8Folder", { "@caf\xe9" }, { { "caf\xe9/hardinfo2" } }, "caf\xe9/hardinfo2" },
    { "NotUtf8FolderWithSpace", { "@evil \xff\xfe" }, { { "evil \xff\xfe" "/hardinfo2" } },
      "evil \xff\xfe" "/hardinfo2" },
#endif
};

// The temporary folder is the current one while a case runs.
class PathRegistryChoice : public PathRegistryTest, public testing::WithParamInterface<Installed>
{
protected:
    void SetUp() override { std::filesystem::current_path(temp.path()); }
    // Runs before temp is destroyed, so the process has left the folder by then.
    void TearDown() override { std::filesystem::current_path(previous); }

    // Creates one file of a case below the temporary folder. Outside Windows it runs as the
    // ordinary user, who therefore owns what it makes.
    void install(const File &file) const
    {
        switch (file.kind) {
        case Kind::Program:
            temp.addFile(file.path);
            break;
        case Kind::NotExecutable:
            temp.addFile(file.path, false);
            break;
        case Kind::GroupMayExecute:
        case Kind::OthersMayExecute: {
            using std::filesystem::perms;
            // For a file's owner only the owner's execute bit counts. The user who made this file
            // lacks that bit, so the one added here must not make it a program.
            const perms execute = file.kind == Kind::GroupMayExecute ? perms::group_exec : perms::others_exec;
            std::filesystem::permissions(temp.addFile(file.path, false), execute, std::filesystem::perm_options::add);
            break;
        }
        case Kind::Folder:
            temp.addFolder(file.path);
            break;
        case Kind::LinkToProgram:
        case Kind::LinkToFolder:
        case Kind::DanglingLink: {
            // This is only a path; nothing exists there yet, hence the folders made next.
            const auto link = temp.inside(file.path);
            std::filesystem::create_directories(link.parent_path());
            // The targets lie in "elsewhere", which is on no search path of the link rows, so they
            // can be reached only through the link. For a dangling link the target is named but
            // never created.
            const auto target = file.kind == Kind::LinkToProgram ? temp.addFile("elsewhere/program")
                    : file.kind == Kind::LinkToFolder           ? temp.addFolder("elsewhere/folder")
                                                                 : temp.inside("elsewhere/nothing");
            std::filesystem::create_symlink(target, link);
            break;
        }
        }
    }

    // Builds the search path as the registry gets it, with "@first" turned into the full path of
    // first in the temporary folder.
    std::string searchPathOf(const Installed &c) const
    {
        std::string joined;
        for (std::size_t i = 0; i < c.searchPath.size(); ++i) {
            const std::string &entry = c.searchPath[i];
            // The index, not the text so far, decides on the separator, so leading empty entries
            // survive: "", "", "@second", "" becomes "::", the path of second, then ":" where the
            // separator is a colon. The rfind from position 0 tests only the first character and
            // is false for an empty entry.
            joined += (i == 0 ? "" : Separator)
                    + (entry.rfind('@', 0) == 0 ? temp.inside(entry.substr(1)).string() : entry);
        }
        return joined;
    }

    // Taken while the fixture is constructed, before SetUp changes the current folder.
    const std::filesystem::path previous = std::filesystem::current_path();
};

// The stand-in holds the first candidate that is a program the user may
// start, in an absolute folder of the search path, as its exact bytes.
TEST_P(PathRegistryChoice, holdsFirstCandidateFound)
{
    const Installed &c = GetParam();
    // ReadRegistryValue's answer and the text it leaves, as "answer text".
    const auto search = [&] {
        for (const File &file : c.files)
            install(file);
        const PathRegistry paths(searchPathOf(c), PathRegistry::defaultCandidates());
        // Starts non-empty so that a lookup that finds nothing but leaves the text alone shows up
        // as "0 caller's text" instead of "0 ".
        std::string text = "caller's text";
        const int answer = Global::ReadRegistryValue(paths, Registry::LocalMachine, ToolKey, "PATH", text);
        return std::to_string(answer) + ' ' + text;
    };
#ifdef _WIN32
    const std::string found = search();
#else
    // Made and searched by an ordinary user, for whom the execute bits decide.
    const OrdinaryUserRun run = runAsOrdinaryUser(temp.path(), search);
    // Checked first, so that a run that itself failed is not reported as a wrong search result.
    ASSERT_EQ(run.failure, "");
    const std::string found = run.text;
#endif
    EXPECT_EQ(found, c.found.empty() ? "0 " : "-1 " + temp.inside(c.found).string());
}

// googletest needs the names from rowName to be unique in the suite and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Installed, PathRegistryChoice, testing::ValuesIn(installedCases),
                         rowName);

TEST_F(PathRegistryTest, keyPathIgnoresCase)
{
    const auto tool = temp.addFile("first/hardinfo");
    std::string text;
    // Both the key path and the value name differ in case from the other tests, while the returned
    // path must keep its own.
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
    // Without an installed tool the answer would be 0 for the right key too, and the test would
    // prove nothing.
    temp.addFile("first/hardinfo2");
    std::string text = "caller's text";
    EXPECT_EQ(Global::ReadRegistryValue(registry(), GetParam().root, GetParam().keyPath, GetParam().valueName, text),
              0);
    EXPECT_EQ(text, "");
}

// OtherValue, CurrentUser and ParentKey each change one part of the lookup that succeeds: the
// value name, the root or the key path. ToolFolder changes both key path and value name.
INSTANTIATE_TEST_SUITE_P(
        LookUps, PathRegistryOther,
        testing::Values(
                OtherLookUp { "ToolFolder", Registry::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location",
                              "MSINFO" },
                OtherLookUp { "OtherValue", Registry::LocalMachine, ToolKey, "MSINFO" },
                OtherLookUp { "CurrentUser", Registry::CurrentUser, ToolKey, "PATH" },
                OtherLookUp { "ParentKey", Registry::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools", "PATH" }),
        rowName);

// A caller with a small buffer learns the size it needs, as from Win32.
TEST_F(PathRegistryTest, smallBufferGivesMoreData)
{
    const auto tool = temp.addFile("first/hardinfo").string();
    const PathRegistry paths = registry();
    Registry::Key key = 0;
    // Stops the test on failure, since the query below needs an open key.
    ASSERT_EQ(paths.openKey(Registry::LocalMachine, ToolKey, 0, 0x2003F, key), Registry::Success);
    unsigned char buffer[4] = {};
    std::uint32_t type = 0;
    // Goes in as the room in the buffer, 4 bytes, and comes back as the room needed. The path ends
    // in "first/hardinfo", so it can never fit.
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(paths.queryValue(key, "PATH", type, buffer, size), Registry::MoreData);
    // The extra byte is the terminating zero: a path of 30 bytes needs 31.
    EXPECT_EQ(size, tool.size() + 1);
    paths.closeKey(key);
}

} // namespace
