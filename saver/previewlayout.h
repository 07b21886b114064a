#ifndef VRILLANE_PREVIEWLAYOUT_H
#define VRILLANE_PREVIEWLAYOUT_H

#include <QRect>
#include <QSize>

// Where the saver's picture goes in a preview window, such as the small
// screen of Windows' screen-saver settings: centred at its own size where
// it fits, else scaled down, keeping its shape, to the largest size that
// fits whole, and centred.
namespace PreviewLayout {

QRect place(const QSize &picture, const QSize &window);

} // namespace PreviewLayout

#endif
