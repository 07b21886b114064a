// The screen saver's preview inside a window of the Windows kind the
// screen-saver settings give it, made here in the same process (Wine shows
// what another process draws in a child window as nothing, so the package
// check sees only the window itself): the helix moves inside it, scaled
// down to fit, the window's size is followed, and the saver ends when the
// window goes away, whenever it goes, with no window of its own elsewhere.
#include "saver/saverpanel.h"
#include "saver/saverwindows.h"
#include "tests/testsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

// A plain child window with a client area of this size in a top-level
// window, as the settings' preview area is.
class PreviewArea
{
public:
    PreviewArea(int width, int height)
    {
        m_host = CreateWindowExW(0, L"STATIC", L"Preview host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100, 100,
                                 width + 100, height + 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        m_area = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, width,
                                 height, m_host, nullptr, GetModuleHandleW(nullptr), nullptr);
        ShowWindow(m_host, SW_SHOWNOACTIVATE);
    }
    ~PreviewArea()
    {
        if (IsWindow(m_host))
            DestroyWindow(m_host);
    }

    std::uintptr_t handle() const { return reinterpret_cast<std::uintptr_t>(m_area); }
    HWND host() const { return m_host; }
    void resize(int width, int height)
    {
        SetWindowPos(m_area, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void close() { DestroyWindow(m_host); }

private:
    HWND m_host = nullptr;
    HWND m_area = nullptr;
};

// What the window shows, read back from Windows.
QImage shot(const QWindow &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels other than black, in the part of image given, or all of it.
long litPixels(const QImage &image, const QRect &part = {})
{
    const QRect area = part.isNull() ? image.rect() : part.intersected(image.rect());
    long lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lit += (image.pixel(x, y) & 0xffffffu) != 0;
    return lit;
}

class SaverPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override { TestStore::clear(); }
    void TearDown() override { TestStore::clear(); }
};

TEST_F(SaverPreviewTest, movesTheHelixScaledDownInsideTheWindow)
{
    PreviewArea area(152, 112);
    SaverWindows saver(area.handle());
    ASSERT_EQ(saver.panels().size(), std::size_t(1));
    const SaverPanel &panel = *saver.panels().front();
    EXPECT_TRUE(waitUntil([&] {
        saver.turn();
        return panel.size() == QSize(152, 112);
    }));
    EXPECT_EQ(panel.pictureRect(), QRect(32, 0, 89, 112));
    // The picture, and black around it.
    QImage first;
    EXPECT_TRUE(waitUntil([&] {
        saver.turn();
        first = shot(panel);
        return litPixels(first) > 100;
    })) << "the preview area stays black";
    EXPECT_EQ(first.size(), QSize(152, 112));
    EXPECT_EQ(litPixels(first, panel.pictureRect()), litPixels(first)) << "lit outside the scaled picture";
    EXPECT_TRUE(waitUntil([&] {
        saver.turn();
        return shot(panel) != first;
    })) << "the helix does not move";
    EXPECT_FALSE(saver.hasEnded());
}

TEST_F(SaverPreviewTest, followsTheWindowsSizeAndEndsWhenItGoesAway)
{
    PreviewArea area(152, 112);
    SaverWindows saver(area.handle());
    const SaverPanel &panel = *saver.panels().front();
    area.resize(400, 500);
    EXPECT_TRUE(waitUntil([&] {
        saver.turn();
        return panel.size() == QSize(400, 500);
    }));
    EXPECT_EQ(panel.pictureRect(), QRect(40, 48, 319, 403));
    saver.turn();
    ASSERT_FALSE(saver.hasEnded());
    area.close();
    saver.turn();
    EXPECT_TRUE(saver.hasEnded());
}

// The moment the settings close the preview's window: before the saver
// starts, or as the saver's own window inside it first gets the message
// named, which Windows sends from inside the call that makes, sizes,
// disables or shows it (0: before the start).
struct VanishingCase
{
    const char *name;
    UINT message;
};

std::ostream &operator<<(std::ostream &out, const VanishingCase &row)
{
    return out << row.name;
}

// The preview area's window closed at the first message of that kind to a
// child of the preview area, as another program may close it between any
// two steps of the saver's.
class VanishingArea : public PreviewArea
{
public:
    VanishingArea(int width, int height, UINT message)
        : PreviewArea(width, height)
        , m_message(message)
    {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &VanishingArea::called, nullptr, GetCurrentThreadId());
    }
    ~VanishingArea()
    {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }

    bool hooked() const { return m_hook != nullptr; }
    bool closed() const { return m_closed; }

private:
    static LRESULT CALLBACK called(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto *sent = reinterpret_cast<const CWPSTRUCT *>(lParam);
        VanishingArea *area = s_current;
        if (code == HC_ACTION && area && !area->m_closed && sent->message == area->m_message
            && GetAncestor(sent->hwnd, GA_PARENT) == reinterpret_cast<HWND>(area->handle())) {
            area->m_closed = true;
            area->close();
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline VanishingArea *s_current = nullptr;
    UINT m_message;
    HHOOK m_hook = nullptr;
    bool m_closed = false;
};

// The visible top-level windows of this thread but the preview's host.
int shownTopLevels(const PreviewArea &area)
{
    struct Count
    {
        HWND host;
        int shown;
    } count { area.host(), 0 };
    EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM counted) {
                auto *count = reinterpret_cast<Count *>(counted);
                if (window != count->host && IsWindowVisible(window))
                    ++count->shown;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
    return count.shown;
}

class SaverPreviewVanishing : public SaverPreviewTest, public ::testing::WithParamInterface<VanishingCase>
{
};

// Whenever the window goes, the saver ends, with success, and shows
// nothing anywhere else instead: no window of its own at the top level.
TEST_P(SaverPreviewVanishing, endsWithNothingShownElsewhere)
{
    const VanishingCase &row = GetParam();
    VanishingArea area(152, 112, row.message);
    ASSERT_TRUE(area.hooked());
    if (row.message == 0)
        area.close();
    ASSERT_EQ(shownTopLevels(area), 0) << "a window of another test was left";
    SaverWindows saver(area.handle());
    EXPECT_TRUE(row.message == 0 || area.closed()) << "the saver's window got no such message";
    EXPECT_TRUE(waitUntil([&] {
        if (!saver.hasEnded())
            saver.turn();
        return saver.hasEnded();
    }));
    EXPECT_EQ(shownTopLevels(area), 0) << "the saver showed a window of its own at the top level";
    for (const auto &panel : saver.panels())
        EXPECT_NE(panel->parent(), nullptr) << "the saver's window left the preview's";
    EXPECT_EQ(saver.exec(), 0);
}

INSTANTIATE_TEST_SUITE_P(SaverPreview, SaverPreviewVanishing,
                         ::testing::Values(VanishingCase { "beforeTheStart", 0 },
                                           VanishingCase { "asItsWindowIsMade", WM_CREATE },
                                           VanishingCase { "asItsWindowIsSized", WM_WINDOWPOSCHANGING },
                                           VanishingCase { "asItsWindowRefusesInput", WM_ENABLE },
                                           VanishingCase { "asItsWindowIsShown", WM_SHOWWINDOW }),
                         rowName);

} // namespace
