#ifndef VRILLANE_WAYLANDPRESENTER_H
#define VRILLANE_WAYLANDPRESENTER_H

#include <memory>

class QImage;
class QPoint;
class QRect;
class QWidget;

// Puts an animation's frames straight onto a Wayland compositor: a
// subsurface of the window's own surface, over the frame's place in it, fed
// by WaylandFrames (a fixed set of buffers, paced by the compositor's frame
// callbacks, only the changed rectangle damaged). Qt goes on drawing the
// window's surround and decorations on the window's surface below. Its
// events are on a queue of its own, handled between two frames, never by Qt.
// Used by WindowPresenter.
class WaylandPresenter
{
public:
    WaylandPresenter();
    ~WaylandPresenter();
    WaylandPresenter(const WaylandPresenter &) = delete;
    WaylandPresenter &operator=(const WaylandPresenter &) = delete;

    // As WindowPresenter::present(). Never waits: a frame that comes before
    // the compositor asks for one goes up when it does, and counts as shown.
    bool present(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset);
    void release();
    // False once the compositor has long left a frame undrawn: nobody sees
    // the window. True again as soon as it draws it. Sends a frame held for
    // the compositor's asking.
    bool isShown();
    // A frame committed and the compositor yet to ask for the next; handles
    // its answers first.
    bool awaitsCompositor();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif
