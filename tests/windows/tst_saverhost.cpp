// What the screen saver asks of Windows: one full-screen saver at a time,
// the preview's window, its inside and its end, and the program's own file.
#include "app/saverprogram.h"
#include "platform/saverhost/saverhost.h"
#include "saver/saverarguments.h"
#include "tests/rowname.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::uintptr_t handleOf(HWND window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

// A plain window with a client area of this size, as the settings' preview
// area is one.
HWND plainWindow(int width, int height)
{
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST(SaverLockTest, aSecondSaverFindsTheFirstUntilItEnds)
{
    auto first = std::make_unique<Platform::SaverLock>();
    ASSERT_TRUE(first->held());
    {
        const Platform::SaverLock second;
        EXPECT_FALSE(second.held());
    }
    // The second's end leaves the first's claim as it was.
    {
        const Platform::SaverLock third;
        EXPECT_FALSE(third.held());
    }
    first.reset();
    const Platform::SaverLock next;
    EXPECT_TRUE(next.held());
}

TEST(SaverHostTest, seesThePreviewsWindowItsInsideAndItsEnd)
{
    const HWND window = plainWindow(152, 112);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Platform::windowExists(handleOf(window)));
    const std::optional<Platform::ClientSize> size = Platform::clientSize(handleOf(window));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 152);
    EXPECT_EQ(size->height, 112);
    SetWindowPos(window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Platform::clientSize(handleOf(window))->width, 200);
    EXPECT_EQ(Platform::clientSize(handleOf(window))->height, 150);
    DestroyWindow(window);
    EXPECT_FALSE(Platform::windowExists(handleOf(window)));
    EXPECT_FALSE(Platform::clientSize(handleOf(window)));
    EXPECT_FALSE(Platform::windowExists(0));
}

TEST(SaverHostTest, aWindowThatRefusesInputIsDisabled)
{
    const HWND window = plainWindow(10, 10);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowEnabled(window));
    Platform::refuseInput(handleOf(window));
    EXPECT_FALSE(IsWindowEnabled(window));
    DestroyWindow(window);
}

TEST(SaverHostTest, knowsItsOwnFileAndThatItIsNoSaver)
{
    const std::string path = Platform::programPath();
    EXPECT_NE(path.find("tst_saverhost.exe"), std::string::npos) << path;
    EXPECT_FALSE(SaverArguments::isSaverProgram(path));
    EXPECT_TRUE(Platform::takesSaverCommandLine());
}

struct ProgramCase
{
    const char *name;
    std::vector<const char *> arguments;
    // The mode asked for; none when the program is not run as the saver.
    std::optional<SaverArguments::Mode> mode;
};

void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

class SaverProgramTest : public ::testing::TestWithParam<ProgramCase>
{
};

// A program that is no .scr file, as this test is, is the saver only when
// its first argument is one of the saver's.
TEST_P(SaverProgramTest, takesTheSaversCommandLineOnlyWhenAskedFor)
{
    const ProgramCase &c = GetParam();
    std::vector<char *> argv { const_cast<char *>("vrillane.exe") };
    for (const char *argument : c.arguments)
        argv.push_back(const_cast<char *>(argument));
    const std::optional<SaverArguments::Request> request = SaverProgram::request(int(argv.size()), argv.data());
    ASSERT_EQ(request.has_value(), c.mode.has_value());
    if (request) {
        EXPECT_EQ(int(request->mode), int(*c.mode));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SaverProgram, SaverProgramTest,
    ::testing::Values(ProgramCase{ "noArgumentIsTheProgram", {}, std::nullopt },
                      ProgramCase{ "itsOwnOption", { "--sleep=5" }, std::nullopt },
                      ProgramCase{ "qtsOption", { "-style", "fusion" }, std::nullopt },
                      ProgramCase{ "screen", { "/S" }, SaverArguments::Mode::Screen },
                      ProgramCase{ "preview", { "/p", "1234" }, SaverArguments::Mode::Preview },
                      ProgramCase{ "settings", { "-c:5" }, SaverArguments::Mode::Settings },
                      ProgramCase{ "saverFormWronglyFollowed", { "/s", "now" }, SaverArguments::Mode::Usage }),
    rowName);

} // namespace
