#include "helix/placement.h"

#include <algorithm>
#include <limits>

namespace {

// How much of the window below its title bar must stay on the screen.
constexpr int VisibleBelowTitle = 100;

long long distanceSquared(const QRect &area, const QPoint &point)
{
    const long long dx = point.x() < area.left() ? area.left() - point.x()
                         : point.x() > area.right() ? point.x() - area.right() : 0;
    const long long dy = point.y() < area.top() ? area.top() - point.y()
                         : point.y() > area.bottom() ? point.y() - area.bottom() : 0;
    return dx * dx + dy * dy;
}

const QRect &nearest(const QList<QRect> &areas, const QPoint &point)
{
    return *std::min_element(areas.begin(), areas.end(), [&point](const QRect &a, const QRect &b) {
        return distanceSquared(a, point) < distanceSquared(b, point);
    });
}

// The area that holds most of rect, or the one nearest its top-left corner.
const QRect &home(const QList<QRect> &areas, const QRect &rect)
{
    const QRect *best = nullptr;
    long long most = 0;
    for (const QRect &area : areas) {
        const QRect common = area & rect;
        const long long shared = common.isEmpty() ? 0 : (long long)common.width() * common.height();
        if (shared > most) {
            most = shared;
            best = &area;
        }
    }
    return best ? *best : nearest(areas, rect.topLeft());
}

} // namespace

namespace Placement {

QRect fit(const QRect &outer, const QMargins &frame, const QSize &designedClient, const QList<QRect> &availableAreas,
          const QSize &minimumClient)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // A sliver or a bare title bar would come back at every start, as
    // closing stores it again: the designed size instead.
    const QSize least = UsableClient.expandedTo(minimumClient);
    QSize client(outer.width() - frameWidth, outer.height() - frameHeight);
    if (client.width() < least.width() || client.height() < least.height())
        client = designedClient.expandedTo(QSize(1, 1));
    if (availableAreas.isEmpty())
        return QRect(outer.topLeft(), client.grownBy(frame));

    const QRect &area = nearest(availableAreas, outer.topLeft());
    client = client.boundedTo(QSize(std::max(area.width() - frameWidth, 1), std::max(area.height() - frameHeight, 1)));
    const QSize size = client.grownBy(frame);

    // A title bar off every screen leaves nothing to go by: the window comes
    // wholly onto the nearest one, as little moved as that allows.
    const QRect titleBar(outer.topLeft(), QSize(size.width(), std::max(frame.top(), 1)));
    const bool titleBarShown = std::any_of(availableAreas.begin(), availableAreas.end(),
                                           [&titleBar](const QRect &a) { return a.intersects(titleBar); });
    if (!titleBarShown) {
        const int left = std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
        const int top = std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
        return QRect(QPoint(left, top), size);
    }

    // The whole width, so both ends of the title bar can be reached; the
    // title bar and a hand's breadth of the window below it.
    const int left = std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    const int shownHeight = std::min(size.height(), frame.top() + VisibleBelowTitle);
    const int top = std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - shownHeight));
    return QRect(QPoint(left, top), size);
}

QRect onScreen(const QRect &client, const QMargins &frame, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty())
        return client;
    const QRect outer = client.marginsAdded(frame);
    const QRect &area = home(availableAreas, outer);
    const int left = std::max(std::min(outer.left(), area.right() + 1 - outer.width()), area.left());
    const int top = std::max(std::min(outer.top(), area.bottom() + 1 - outer.height()), area.top());
    return client.translated(left - outer.left(), top - outer.top());
}

} // namespace Placement
