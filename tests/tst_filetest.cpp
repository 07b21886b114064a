/*
 * Checks what FileTest::firstFile gives for a path: the bare file name when an ordinary file is
 * there, the empty text when not. The fixture holds a temporary folder and the FileTest; a test
 * first creates its files there, then asks by full path. The cases without an ordinary file share
 * one parameterised test, whose paths are built by functions while the test runs.
 */
#include "platform/launch/filetest.h"
#include "tests/tempfolder.h"
#include "tests/rowname.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

class FileTestTest : public testing::Test
{
protected:
    TempFolder temp;
    FileTest fileTest;
};

TEST_F(FileTestTest, ordinaryFileGivesItsName)
{
    const auto file = temp.addFile("tools/MSINFO32.EXE");
    EXPECT_EQ(fileTest.firstFile(file.string()), "MSINFO32.EXE");
}

#ifdef _WIN32
// The program's paths join with a backslash.
TEST_F(FileTestTest, backslashPathGivesItsName)
{
    temp.addFile("tools/MSINFO32.EXE");
    EXPECT_EQ(fileTest.firstFile((temp.path() / "tools").string() + "\\MSINFO32.EXE"), "MSINFO32.EXE");
}

TEST_F(FileTestTest, hiddenAndSystemFilesDoNotCount)
{
    const auto hidden = temp.addFile("hidden.exe").string();
    const auto system = temp.addFile("system.exe").string();
    // ASSERT, not EXPECT: were the attribute not set, the file would still be ordinary and the
    // checks below would fail for the wrong reason.
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA(system.c_str(), FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(fileTest.firstFile(hidden), "");
    EXPECT_EQ(fileTest.firstFile(system), "");
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(system.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

// Paths where no ordinary file is, some of which the system rejects outright:
// all give the empty text, none throws.
struct NoFile
{
    const char *name;
    // A function rather than a text: the cases are made before a fixture exists, and the folder's
    // path is known only once it does.
    std::function<std::string(const TempFolder &)> path;
};

void PrintTo(const NoFile &c, std::ostream *out)
{
    *out << c.name;
}

class FileTestNoFile : public FileTestTest, public testing::WithParamInterface<NoFile>
{
};

TEST_P(FileTestNoFile, givesEmptyText)
{
    temp.addFile("file.exe");
    temp.addFolder("folder.exe");
    // Text no case expects, so the empty result must come from the call.
    std::string name = "not called";
    EXPECT_NO_THROW(name = fileTest.firstFile(GetParam().path(temp)));
    EXPECT_EQ(name, "");
}

std::string inTemp(const TempFolder &temp, const std::string &relative)
{
    return temp.inside(relative).string();
}

// The zero byte is added as a std::string because a C string would end at it: cut there, the path
// would name the existing file.exe.
INSTANTIATE_TEST_SUITE_P(
        Paths, FileTestNoFile,
        testing::Values(
                NoFile { "Folder", [](const TempFolder &t) { return inTemp(t, "folder.exe"); } },
                NoFile { "Missing", [](const TempFolder &t) { return inTemp(t, "missing.exe"); } },
                NoFile { "Empty", [](const TempFolder &) { return std::string(); } },
                NoFile { "BelowAFile", [](const TempFolder &t) { return inTemp(t, "file.exe") + "/child"; } },
                NoFile { "ZeroByteBeforeFileName",
                         [](const TempFolder &t) { return inTemp(t, "file.exe") + std::string(1, '\0') + "x"; } },
                NoFile { "TooLong", [](const TempFolder &t) { return inTemp(t, std::string(40000, 'a')); } },
                NoFile { "Wildcards", [](const TempFolder &t) { return inTemp(t, "*.exe"); } },
                NoFile { "ControlCharacters", [](const TempFolder &t) { return inTemp(t, "\x01\x7f|<>\"?"); } }),
        rowName);

} // namespace
