#ifndef VRILLANE_SAVERLAYOUT_H
#define VRILLANE_SAVERLAYOUT_H

#include <QList>
#include <QRect>
#include <QSize>

#include <cstdint>

class HelixModel;
class QImage;
class Surface;

// Where the saver's helices go in a window: one centred on each monitor the
// window covers, each pixel of the picture an N x N block.
namespace SaverLayout {

// The largest whole-number zoom of the picture.
inline constexpr int MaximumZoom = 8;

// One picture: its zoom and its place in the window's coordinates, the
// zoomed picture's full size (it may reach past the window's edges).
struct Place
{
    int zoom = 1;
    QRect rect;

    friend bool operator==(const Place &, const Place &) = default;
};

// The buffer a saver draws its helix into, before any zoom: the main
// window's designed client area, with the helix where the main window has
// it, as long as every pixel the helix can paint lies inside; else grown
// to hold all of them, up to the monitor's size, and the helix moved to
// fit (rows down by rowShift).
struct Picture
{
    QSize size;
    std::int16_t centerX = 0;
    std::int16_t rowShift = 0;

    friend bool operator==(const Picture &, const Picture &) = default;
};

// Every pixel that a frame at the model's options can paint, at any phase,
// with the helix's axis at centerX and the rows the main window's.
QRect helixReach(const HelixModel &model, int centerX);

// The picture for the model's options on a monitor of size limit (a
// smaller one leaves the design's size).
Picture picture(const HelixModel &model, const QSize &limit);

// Makes buffer, centerX and rowShift those of the picture for the model on
// a monitor of size limit; whether they changed (the buffer then black).
bool fitBuffer(Surface &buffer, std::int16_t &centerX, std::int16_t &rowShift, const HelixModel &model,
               const QSize &limit);

// The largest whole zoom, up to maximum, that keeps the picture's height
// within half the monitor's; at least 1.
int automaticZoom(const QSize &picture, int monitorHeight, int maximum);

// The pictures for a window at windowRect (on the root window) over these
// monitors (on the root window too): one centred on the part of the window
// over each monitor, or one centred in the window when it lies over none.
// zoom is the one given, or 0 for each monitor's automatic zoom.
QList<Place> places(const QSize &picture, const QRect &windowRect, const QList<QRect> &monitors, int zoom,
                    int maximumZoom);

// Each pixel of source's rect as a zoom x zoom block of target, which is
// zoom times source's size.
void magnify(const QImage &source, const QRect &rect, QImage &target, int zoom);

} // namespace SaverLayout

#endif
