/*
 * Draws boxes, lines, pixels and text into a 32-bit QImage, mostly through a raw pointer to its
 * pixels. create() has to come before drawing, and both it and own() keep that pointer and the row
 * stride in step with the image. Each public drawing method calls own() before it writes, because
 * a copy taken from image() shares the same pixels until then. Thin lines are stepped point by
 * point, wide ones painted from cached row spans.
 */
#include "platform/surface.h"

#include "platform/qcolorvalue.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

void Surface::create(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_RGB32);
    m_image.fill(0xff000000u);
    m_bits = reinterpret_cast<std::uint32_t *>(m_image.bits());
    // Counted in pixels, not bytes, as scanLine() adds it to a 32-bit pointer: 600 bytes a row
    // give 150.
    m_stride = int(m_image.bytesPerLine() / 4);
}

void Surface::release()
{
    // The cached stamps stay, since they depend on a line's shape and pen and not on the image.
    m_image = QImage();
    m_bits = nullptr;
    m_stride = 0;
}

void Surface::own()
{
    // Someone holds a copy of the image: write into a copy of our own, so
    // theirs stays as it was and our pointer stays valid.
    if (!m_image.isNull() && !m_image.isDetached()) {
        m_bits = reinterpret_cast<std::uint32_t *>(m_image.bits());
        m_stride = int(m_image.bytesPerLine() / 4);
    }
}

void Surface::fillBlack(int x, int y, int width, int height)
{
    own();
    const int left = std::max(x, 0);
    // With x = -5 and width = 20, left is 0 and right is 15.
    const int right = std::min(x + width, m_image.width());
    const int top = std::max(y, 0);
    const int bottom = std::min(y + height, m_image.height());
    if (left >= right)
        return;
    for (int row = top; row < bottom; ++row)
        std::fill(scanLine(row) + left, scanLine(row) + right, 0xff000000u);
}

void Surface::setPixel(int x, int y, ColorValue color)
{
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return;
    own();
    scanLine(y)[x] = colorToPixel(color);
}

ColorValue Surface::pixel(int x, int y) const
{
    return pixelToColor(m_image.pixel(x, y));
}

void Surface::segment(int x0, int y0, int x1, int y1, int penWidth, ColorValue color)
{
    if (m_image.isNull())
        return;
    own();
    const std::uint32_t value = colorToPixel(color);
    if (penWidth <= 1) {
        thinSegment(x0, y0, x1, y1, value);
        return;
    }
    const Stamp &shape = stamp(x1 - x0, y1 - y0, penWidth);
    const int w = m_image.width();
    const int h = m_image.height();
    for (const Span &span : shape.spans) {
        const int y = y0 + span.dy;
        if (y < 0 || y >= h)
            continue;
        // Spans count from the segment's start and include their last pixel, while std::fill stops
        // before its end, hence the + 1.
        const int left = std::max(x0 + span.x0, 0);
        const int right = std::min(x0 + span.x1 + 1, w);
        if (left < right)
            std::fill(scanLine(y) + left, scanLine(y) + right, value);
    }
}

// Bresenham's line; the last point is left out, as the window system's
// line drawing does.
void Surface::thinSegment(int x0, int y0, int x1, int y1, std::uint32_t value)
{
    const int w = m_image.width();
    const int h = m_image.height();
    if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= w && x1 >= w) || (y0 >= h && y1 >= h))
        return;
    // The test above has dropped rows outside the image, so y0 is a valid row here. From x0 = 8 to
    // x1 = 3 this fills 4 to 8, keeping the start and leaving out the end.
    if (y0 == y1) {
        // A flat rung, the common case at small tilts: one run of pixels.
        const int left = std::max(x0 < x1 ? x0 : x1 + 1, 0);
        const int right = std::min(x0 < x1 ? x1 : x0 + 1, w);
        if (left < right)
            std::fill(scanLine(y0) + left, scanLine(y0) + right, value);
        return;
    }
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // From (0, 0) to (3, 1) the error starts at 3 - 1 = 2, and the loop paints (0, 0), (1, 0) and
    // (2, 1) before it reaches the end point and stops.
    int error = dx + dy;
    int x = x0;
    int y = y0;
    while (x != x1 || y != y1) {
        // A negative coordinate turns into a huge unsigned number, so one comparison covers both
        // edges.
        if (unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h))
            scanLine(y)[x] = value;
        const int e2 = 2 * error;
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

// The pixels whose centres lie within half the pen width of the segment
// from (0, 0) to (dx, dy): a band with round ends, kept as row spans.
const Surface::Stamp &Surface::stamp(int dx, int dy, int penWidth)
{
    // The returned reference lasts only until the next new shape is added, which may move the
    // vector's contents.
    for (const Stamp &s : m_stamps) {
        if (s.dx == dx && s.dy == dy && s.width == penWidth)
            return s;
    }
    Stamp shape { dx, dy, penWidth, {} };
    const double radius = penWidth / 2.0;
    const int reach = int(std::ceil(radius));
    const double length2 = double(dx) * dx + double(dy) * dy;
    for (int py = std::min(0, dy) - reach; py <= std::max(0, dy) + reach; ++py) {
        int first = 0;
        int last = -1;
        for (int px = std::min(0, dx) - reach; px <= std::max(0, dx) + reach; ++px) {
            double t = length2 > 0 ? (double(px) * dx + double(py) * dy) / length2 : 0.0;
            // Clamping to the segment's ends is what rounds them. A segment of no length has t = 0
            // and becomes a dot: pen width 3 gives three rows, each from -1 to 1.
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - t * dx;
            const double ey = py - t * dy;
            if (ex * ex + ey * ey <= radius * radius) {
                if (last < first)
                    first = px;
                last = px;
            }
        }
        if (last >= first)
            shape.spans.push_back({ py, first, last });
    }
    m_stamps.push_back(std::move(shape));
    return m_stamps.back();
}

void Surface::drawText(int x, int y, const QString &text, const QFont &font, ColorValue color)
{
    // If the painter had to detach the image itself, m_bits would be left pointing at the old
    // pixels.
    own();
    QPainter painter(&m_image);
    painter.setFont(font);
    painter.setPen(Platform::toQColor(color));
    painter.drawText(x, y + QFontMetrics(font).ascent(), text);
}
