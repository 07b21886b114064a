#ifndef VRILLANE_SAVERWINDOWS_H
#define VRILLANE_SAVERWINDOWS_H

#include "helix/animationturn.h"
#include "helix/helixmodel.h"
#include "platform/display/surface.h"
#include "saver/pointerwatch.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QScreen;
class QWindow;
class SaverPanel;

// The screen saver in windows of its own: a panel over every monitor,
// ending at the first key, button or real move of the mouse; or one panel
// inside a window another program made, the preview, following that
// window's size and ending when it goes away. It reads the options and
// never writes them.
class SaverWindows : public QObject, private AnimationTarget
{
    Q_OBJECT

public:
    // Over every monitor.
    SaverWindows();
    // Inside the window with this native handle.
    explicit SaverWindows(std::uintptr_t parent);
    ~SaverWindows() override;

    // Frames until the saver ends; the exit status.
    int exec();
    // One turn of the animation: a frame while any panel can be seen, and
    // the events until the next is due.
    void turn();
    // At an input, a close, the preview's window gone or a request to end.
    bool hasEnded() override;

    const std::vector<std::unique_ptr<SaverPanel>> &panels() const { return m_panels; }
    const Surface &backBuffer() const { return m_backBuffer; }

private:
    // The loop's target: every panel shows the one back buffer.
    bool isSeen() override;
    double refreshRate() override;
    void draw(double advance) override;
    void present() override;
    int sleepAfterFrame() override { return m_model.Sov(); }

    void setUp();
    // The back buffer's size and the helix's place in it, for the options
    // and the monitors there are now.
    void fitPicture();
    void addScreen(QScreen *screen);
    void removeScreen(QScreen *screen);
    // The preview follows its window's size; false, and the saver ends,
    // when the window has gone.
    bool followParent();
    void end();

    std::uintptr_t m_parent = 0;
    std::unique_ptr<QWindow> m_host;
    bool m_ended = false;
    bool m_randomColors = false;
    HelixModel m_model;
    Surface m_backBuffer;
    std::int16_t m_centerX = 0;
    std::int16_t m_rowShift = 0;
    AnimationTurn m_turn;
    // What the last frame drew, for present() to show.
    QRect m_changed;
    PointerWatch m_pointer;
    std::vector<std::unique_ptr<SaverPanel>> m_panels;
    // The monitor each panel covers, none for the preview.
    std::vector<QScreen *> m_covered;
};

#endif
