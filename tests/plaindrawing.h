#ifndef VRILLANE_PLAINDRAWING_H
#define VRILLANE_PLAINDRAWING_H

// The drawing rules in their plainest form, one pixel at a time, for the
// tests that hold the fast drawing to them pixel for pixel.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Plain {

// Bresenham's line from (x0, y0) towards (x1, y1), its last point left out:
// plot(x, y) for every pixel it visits, inside a surface or not.
template <typename Plot>
void line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Plot plot)
{
    const std::int64_t dx = std::abs(x1 - x0);
    const std::int64_t dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    std::int64_t error = dx + dy;
    for (std::int64_t x = x0, y = y0; x != x1 || y != y1;) {
        plot(x, y);
        const std::int64_t e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// Whether the centre of (px, py) lies within half the pen's width of the
// segment from (0, 0) to (dx, dy).
inline bool inPen(std::int64_t px, std::int64_t py, int dx, int dy, int penWidth)
{
    const double length2 = double(dx) * dx + double(dy) * dy;
    const double t = length2 > 0 ? std::clamp((double(px) * dx + double(py) * dy) / length2, 0.0, 1.0) : 0.0;
    const double ex = double(px) - t * dx;
    const double ey = double(py) - t * dy;
    const double radius = penWidth / 2.0;
    return ex * ex + ey * ey <= radius * radius;
}

} // namespace Plain

#endif
