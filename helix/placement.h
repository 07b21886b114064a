#ifndef VRILLANE_PLACEMENT_H
#define VRILLANE_PLACEMENT_H

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window may open: a stored or default place, moved as little as
// needed onto the screens there are now.
namespace Placement {

// The smallest client area a stored size may give: below it the window's
// title-bar buttons and edges can no longer be used.
inline constexpr QSize UsableClient(64, 64);

// The window's outer rectangle, frame (the window frame's margins around
// the client area, the title bar in its top) included, on the available
// area nearest to where it was: a client area narrower or lower than
// UsableClient (or than minimumClient, the window system's own least)
// takes designedClient instead, its top-left corner kept; the client no
// larger than that area, the title bar whole on it, and enough of the
// window below it to take hold of; a title bar that was on no area at all
// brings the whole window onto the nearest one. No areas: the rectangle where it was,
// with the same rule for its size.
QRect fit(const QRect &outer, const QMargins &frame, const QSize &designedClient, const QList<QRect> &availableAreas,
          const QSize &minimumClient = QSize());

// A window that must be seen whole, as a dialog: the client rectangle moved
// as little as needed for it and its frame to lie wholly on the available
// area it is most on (the nearest, when on none); one larger than that area
// keeps its top-left corner, and so its title bar, on it. No areas: the
// rectangle as it was.
QRect onScreen(const QRect &client, const QMargins &frame, const QList<QRect> &availableAreas);

} // namespace Placement

#endif
