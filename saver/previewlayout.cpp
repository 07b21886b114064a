/*
 * Shrinks the picture if either side is too long for the window, then centres it, giving the
 * result in the window's own coordinates.
 */
#include "saver/previewlayout.h"

#include "app/rounding.h"

#include <algorithm>

namespace PreviewLayout {

QRect place(const QSize &picture, const QSize &window)
{
    // Keeps a zero side out of the divisions below, and an upper bound under 1 out of the clamps.
    if (picture.isEmpty() || window.isEmpty())
        return QRect(QPoint(0, 0), QSize(0, 0));
    QSize size = picture;
    if (picture.width() > window.width() || picture.height() > window.height()) {
        // The tighter side decides: 640x480 into 152x112 takes the smaller of 0.2375 and 0.2333,
        // giving 149x112.
        const double scale = std::min(double(window.width()) / picture.width(),
                                      double(window.height()) / picture.height());
        size = QSize(std::clamp(RoundToInt32(picture.width() * scale), 1, window.width()),
                     std::clamp(RoundToInt32(picture.height() * scale), 1, window.height()));
    }
    // Centred as the saver centres its pictures, half to even.
    const int x = RoundToInt32(window.width() / 2.0 - size.width() / 2.0);
    const int y = RoundToInt32(window.height() / 2.0 - size.height() / 2.0);
    return QRect(QPoint(x, y), size);
}

} // namespace PreviewLayout
