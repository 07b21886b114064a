#ifndef VRILLANE_WINDOWPRESENTER_H
#define VRILLANE_WINDOWPRESENTER_H

#include <memory>

class QImage;
class QPoint;
class QRect;
class QWidget;
class WaylandPresenter;

// Puts an animation's frames straight into its window. On X11 the pixels go
// through two shared-memory segments of the presenter's own, frames taking
// turns, on the connection Qt itself uses, so they stay in order with
// everything Qt sends the window. The only wait is for the server to have
// read a segment before it is filled again, asked once for every two frames
// and normally answered long before it is needed; Qt's own painting waits
// for the server at every paint. On Wayland the frames go up on a surface of
// their own over the window's (WaylandPresenter). Elsewhere, or where the
// display can't take such frames, present() declines and the caller paints
// through Qt.
// Whatever the window system uncovers of a window that has had such frames
// is painted anew by Qt, the window and each child widget under the
// uncovered part through its paintEvent(), so those must paint the frame
// last presented.
class WindowPresenter
{
public:
    WindowPresenter();
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter &) = delete;
    WindowPresenter &operator=(const WindowPresenter &) = delete;

    // Shows the part rect of image (RGB32) in window's client area at rect
    // moved by offset; false, having shown nothing, when it can't.
    bool present(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset);
    // The same into an X window known only by its id, one the program need
    // not have made (a screen saver's); rect moved by offset must lie in
    // the window. False, having shown nothing, when the display can't take
    // such frames or the upload did not reach the window (it went away).
    bool presentInto(unsigned long nativeWindow, const QImage &image, const QRect &rect, const QPoint &offset);
    // Gives back the shared memory and the server's resources for it.
    void release();
    // False where the display has said that it shows the frames no more (a
    // Wayland compositor that stopped drawing the window); else true.
    bool isShown();
    // Whether a Wayland compositor is yet to ask for the next frame.
    bool awaitsCompositor();

private:
    struct Private;
    std::unique_ptr<Private> d;
    std::unique_ptr<WaylandPresenter> m_wayland;
};

#endif
