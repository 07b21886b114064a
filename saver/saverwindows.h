#ifndef VRILLANE_SAVERWINDOWS_H
#define VRILLANE_SAVERWINDOWS_H

#include "helix/framepacer.h"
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
class SaverWindows : public QObject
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
    // One frame and the events until the next is due.
    void turn();
    bool hasEnded() const { return m_ended; }

    const std::vector<std::unique_ptr<SaverPanel>> &panels() const { return m_panels; }
    const Surface &backBuffer() const { return m_backBuffer; }

private:
    void setUp();
    // The back buffer's size and the helix's place in it, for the options
    // and the monitors there are now.
    void fitPicture();
    void addScreen(QScreen *screen);
    void removeScreen(QScreen *screen);
    void followParent();
    void end();

    std::uintptr_t m_parent = 0;
    std::unique_ptr<QWindow> m_host;
    bool m_ended = false;
    bool m_randomColors = false;
    HelixModel m_model;
    Surface m_backBuffer;
    std::int16_t m_centerX = 0;
    std::int16_t m_rowShift = 0;
    FramePacer m_pacer;
    PointerWatch m_pointer;
    std::vector<std::unique_ptr<SaverPanel>> m_panels;
    // The monitor each panel covers, none for the preview.
    std::vector<QScreen *> m_covered;
};

#endif
