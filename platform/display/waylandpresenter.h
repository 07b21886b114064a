#ifndef VRILLANE_WAYLANDPRESENTER_H
#define VRILLANE_WAYLANDPRESENTER_H

#include <memory>

class QImage;
class QPoint;
class QRect;
class QWidget;

// Puts an animation's frames straight onto a Wayland compositor: a
// subsurface of the window's own surface, over the frame's place in it,
// with opaque shared-memory buffers of the presenter's own, each commit
// damaging only what changed. Qt goes on drawing the window's surround and
// decorations on the window's surface below. Used by WindowPresenter.
//
// Every answer from the compositor wakes Qt's two threads reading the
// display, and through them the program, so the presenter asks for few: a
// frame callback only a few times a second, to tell whether the compositor
// still draws the window (the loops are paced to the screen already), and
// no buffer release at all. The buffer on screen is destroyed just before
// its replacement goes up, and its memory filled again only once the
// compositor has answered a question asked after that: the frame callback,
// which comes every dozen frames or so, or a sync when buffers run short.
class WaylandPresenter
{
public:
    WaylandPresenter();
    ~WaylandPresenter();
    WaylandPresenter(const WaylandPresenter &) = delete;
    WaylandPresenter &operator=(const WaylandPresenter &) = delete;

    // As WindowPresenter::present(). Waits a little for the compositor's
    // answer when no buffer is known free; a frame held back even so
    // counts as shown, and its changes go with the next.
    bool present(QWidget *window, const QImage &image, const QRect &rect, const QPoint &offset);
    void release();
    // False once the compositor has long left a frame undrawn: nobody sees
    // the window. True again as soon as it draws it.
    bool isShown();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif
