/*
 * Works out the zoom and place of each copy of the picture in a window, taking the zoom from a
 * monitor's full height but centring on the part the window covers.
 */
#include "saver/saverlayout.h"

#include "app/rounding.h"

#include <algorithm>

namespace SaverLayout {

namespace {

// Centred as the main window centres its frame: half the area less half
// the picture, rounded half to even.
QRect centred(const QSize &picture, const QRect &area, int zoom)
{
    const QSize size = picture * zoom;
    const int x = RoundToInt32(area.width() / 2.0 - size.width() / 2.0);
    const int y = RoundToInt32(area.height() / 2.0 - size.height() / 2.0);
    return QRect(area.topLeft() + QPoint(x, y), size);
}

} // namespace

// The division rounds down: a picture 200 high on a monitor 1080 high gives 1080 / 400 = 2.
int automaticZoom(const QSize &picture, int monitorHeight, int maximum)
{
    if (picture.height() <= 0)
        return 1;
    // N x height <= monitorHeight / 2.
    const int zoom = monitorHeight / (2 * picture.height());
    // The inner max keeps the upper bound from falling below 1, the lower one, as std::clamp
    // requires.
    return std::clamp(zoom, 1, std::max(1, maximum));
}

QList<Place> places(const QSize &picture, const QRect &windowRect, const QList<QRect> &monitors, int zoom,
                    int maximumZoom)
{
    QList<Place> result;
    for (const QRect &monitor : monitors) {
        const QRect covered = monitor.intersected(windowRect);
        if (covered.isEmpty())
            continue;
        const int n = zoom > 0 ? zoom : automaticZoom(picture, monitor.height(), maximumZoom);
        // The shift turns root window coordinates into the window's own.
        result.append({ n, centred(picture, covered.translated(-windowRect.topLeft()), n) });
    }
    // The list is never empty, which SaverPanel::layOut relies on.
    if (result.isEmpty()) {
        const int n = zoom > 0 ? zoom : 1;
        result.append({ n, centred(picture, QRect(QPoint(0, 0), windowRect.size()), n) });
    }
    return result;
}

} // namespace SaverLayout
