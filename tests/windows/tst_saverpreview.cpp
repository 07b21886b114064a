// The screen saver's preview inside a window of the Windows kind the
// screen-saver settings give it, made here in the same process (Wine shows
// what another process draws in a child window as nothing, so the package
// check sees only the window itself): the helix moves inside it, scaled
// down to fit, the window's size is followed, and the saver ends when the
// window goes away.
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

// The settings may close the preview's window before the saver has made
// its own inside it: the saver ends at once, with success, and shows
// nothing anywhere else instead.
TEST_F(SaverPreviewTest, endsAtOnceWhenTheWindowIsAlreadyGone)
{
    PreviewArea area(152, 112);
    const std::uintptr_t handle = area.handle();
    area.close();
    SaverWindows saver(handle);
    EXPECT_TRUE(saver.hasEnded());
    for (const auto &panel : saver.panels())
        EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(saver.exec(), 0);
}

} // namespace
