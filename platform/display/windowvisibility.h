#ifndef VRILLANE_WINDOWVISIBILITY_H
#define VRILLANE_WINDOWVISIBILITY_H

#include "platform/display/stackingcover.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>

class QWidget;

// Whether anyone can see a window: shown, not minimised, exposed by the
// window system, and on X11 not wholly covered by other windows (as the X
// server tells, or under a compositing manager, which keeps the server from
// telling, as the windows above it show). An animation draws no frame while
// its window is unseen.
class WindowVisibility : public QAbstractNativeEventFilter
{
public:
    explicit WindowVisibility(QWidget *window);
    ~WindowVisibility() override;
    WindowVisibility(const WindowVisibility &) = delete;
    WindowVisibility &operator=(const WindowVisibility &) = delete;

    bool isSeen();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // Asks the X server to tell when the window is covered or uncovered.
    void watch();

    QPointer<QWidget> m_window;
    unsigned long m_watched = 0;
    bool m_covered = false;
    StackingCover m_stacking;
};

#endif
