#include "platform/display/surface.h"

#include "platform/display/qcolorvalue.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

constexpr std::uint32_t Black = 0xff000000u;
// The reach of coordinates and pen widths the integer arithmetic below is
// exact for.
constexpr std::int64_t Reach = std::int64_t(1) << 28;
// Shapes kept at most; more are made again when needed.
constexpr std::size_t MaxStamps = 64;

bool beyondReach(std::int64_t value)
{
    return value < -Reach || value > Reach;
}

// n pixels from p on, four at a time as one vector store; the last four
// may overlap the ones before.
inline void fillPixels(std::uint32_t *p, std::ptrdiff_t n, std::uint32_t value)
{
    if (n < 4) {
        for (; n > 0; --n)
            *p++ = value;
        return;
    }
    const std::uint32_t quad[4] = { value, value, value, value };
    std::ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(p + i, quad, sizeof quad);
        std::memcpy(p + i + 4, quad, sizeof quad);
    }
    if (i + 4 <= n) {
        std::memcpy(p + i, quad, sizeof quad);
        i += 4;
    }
    if (i < n)
        std::memcpy(p + n - 4, quad, sizeof quad);
}

// n pixels from p on for a long run: the C library's wide-character fill
// is the same fill of 32-bit words where wchar_t is one, and uses the widest
// stores the processor has.
inline void fillRun(std::uint32_t *p, std::ptrdiff_t n, std::uint32_t value)
{
    if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t)) {
        if (n >= 32) {
            std::wmemset(reinterpret_cast<wchar_t *>(p), wchar_t(value), std::size_t(n));
            return;
        }
    }
    fillPixels(p, n, value);
}

// Division rounding down and up, for b > 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}

// The largest r with r * r <= n, for 0 <= n < 2^62.
std::int64_t isqrt(std::int64_t n)
{
    std::int64_t r = std::int64_t(std::sqrt(double(n)));
    while (r > 0 && r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// The pen of width w along the one-pixel diagonal from (0, 0) to (1, 1),
// the atoms' shape. A pixel's centre lies within w / 2 of the segment when
// four times its squared distance is at most w^2: the distance to (0, 0)
// before the segment, to (1, 1) after it, and (px - py)^2 / 2 beside it,
// all exact in integers.
bool inDiagonalPen(std::int64_t px, std::int64_t py, std::int64_t w)
{
    const std::int64_t w2 = w * w;
    const std::int64_t along = px + py;
    if (along < 0)
        return 4 * (px * px + py * py) <= w2;
    if (along > 2)
        return 4 * ((px - 1) * (px - 1) + (py - 1) * (py - 1)) <= w2;
    return 2 * (px - py) * (px - py) <= w2;
}

// Row py of that pen: the columns from *left to *right; false when none.
// The pen is the union of the discs around both ends and the band between
// them, and convex, so its row is one run: the hull of the three pieces'.
bool diagonalPenRow(std::int64_t py, std::int64_t w, std::int64_t *left, std::int64_t *right)
{
    const std::int64_t w2 = w * w;
    std::int64_t lo = std::numeric_limits<std::int64_t>::max();
    std::int64_t hi = std::numeric_limits<std::int64_t>::min();
    const auto take = [&](std::int64_t a, std::int64_t b) {
        if (a <= b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    };
    // 4 (px^2 + py^2) <= w^2 around (0, 0), and the same around (1, 1).
    if (const std::int64_t room = w2 - 4 * py * py; room >= 0) {
        const std::int64_t a = isqrt(room / 4);
        take(-a, a);
    }
    if (const std::int64_t room = w2 - 4 * (py - 1) * (py - 1); room >= 0) {
        const std::int64_t a = isqrt(room / 4);
        take(1 - a, 1 + a);
    }
    // 0 <= px + py <= 2 and 2 (px - py)^2 <= w^2 beside the segment.
    const std::int64_t k = isqrt(w2 / 2);
    take(std::max(-py, py - k), std::min(2 - py, py + k));
    *left = lo;
    *right = hi;
    return lo <= hi;
}

// Any other pen: whether the centre of (px, py) lies within half the pen's
// width of the segment from (0, 0) to (dx, dy).
class PenTest
{
public:
    PenTest(int dx, int dy, int penWidth)
        : m_dx(dx), m_dy(dy), m_radius(penWidth / 2.0), m_length2(double(dx) * dx + double(dy) * dy)
    {
    }

    bool operator()(int px, int py) const
    {
        double t = m_length2 > 0 ? (double(px) * m_dx + double(py) * m_dy) / m_length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = px - t * m_dx;
        const double ey = py - t * m_dy;
        return ex * ex + ey * ey <= m_radius * m_radius;
    }

    // The first and last pixel of row py among columns from..to; false when none.
    bool row(int py, int from, int to, int *left, int *right) const
    {
        int first = from;
        while (first <= to && !(*this)(first, py))
            ++first;
        if (first > to)
            return false;
        int last = to;
        while (!(*this)(last, py))
            --last;
        *left = first;
        *right = last;
        return true;
    }

private:
    int m_dx;
    int m_dy;
    double m_radius;
    double m_length2;
};

// count pixels from p on, each along from the last and across as well
// where the fraction carries: Bresenham's steps in fixed point. The carries
// so far are the high half of a 64-bit sum, so a pixel's place is a shift
// and an add, with no branch for the carries to make unpredictable and no
// chain from one pixel to the next but the sums. Steps across to lower
// addresses count down from 2^32 - 1 - fraction, whose high half rounded
// down is minus the carries. Across is one pixel, or one scanline, whose
// multiples rows holds, indexed from minus to plus the surface's height. A
// step of 2^32 carries every time: the diagonals.
template<bool UnitAcross>
inline void drawSteppedAs(std::uint32_t *p, std::int64_t count, std::ptrdiff_t along, const std::ptrdiff_t *rows,
                          std::int64_t sum, std::int64_t step, std::uint32_t value)
{
    const auto at = [rows](std::int64_t s) {
        const std::ptrdiff_t carries = std::ptrdiff_t(s >> 32);
        return UnitAcross ? carries : rows[carries];
    };
    if (count < 4) {
        for (; count > 0; --count) {
            p[at(sum)] = value;
            p += along;
            sum += step;
        }
        return;
    }
    const std::ptrdiff_t along2 = 2 * along;
    const std::ptrdiff_t along3 = 3 * along;
    const std::int64_t step2 = 2 * step;
    const std::int64_t step3 = 3 * step;
    const auto four = [&](std::uint32_t *q, std::int64_t s) {
        q[at(s)] = value;
        q[along + at(s + step)] = value;
        q[along2 + at(s + step2)] = value;
        q[along3 + at(s + step3)] = value;
    };
    // Pixels 0 to 3, then fours from the one after the first count mod 4
    // on: the few pixels both cover are written twice with the same value,
    // and no loop is left for the rest, whose length changes from line to
    // line.
    four(p, sum);
    const std::int64_t skip = (count - 1) % 4 + 1;
    p += skip * along;
    sum += skip * step;
    for (count -= skip; count >= 4; count -= 4) {
        four(p, sum);
        p += 4 * along;
        sum += 4 * step;
    }
}

inline void drawStepped(std::uint32_t *p, std::int64_t count, std::ptrdiff_t along, std::ptrdiff_t across,
                        const std::ptrdiff_t *rows, std::uint32_t fraction, std::uint64_t step, std::uint32_t value)
{
    const bool down = across < 0;
    const std::int64_t sum = down ? (std::int64_t(1) << 32) - 1 - std::int64_t(fraction) : std::int64_t(fraction);
    const std::int64_t signedStep = down ? -std::int64_t(step) : std::int64_t(step);
    if (across == 1 || across == -1)
        drawSteppedAs<true>(p, count, along, rows, sum, signedStep, value);
    else
        drawSteppedAs<false>(p, count, along, rows, sum, signedStep, value);
}

} // namespace

void Surface::create(int width, int height)
{
    m_image = QImage(width, height, QImage::Format_RGB32);
    m_image.fill(Black);
    m_bits = reinterpret_cast<std::uint32_t *>(m_image.bits());
    m_stride = int(m_image.bytesPerLine() / 4);
    m_width = m_image.width();
    m_height = m_image.height();
    if (m_image.isNull()) {
        m_bits = nullptr;
        m_width = m_height = 0;
    }
    m_drawnLeft = m_drawnTop = std::numeric_limits<int>::max();
    m_drawnRight = m_drawnBottom = std::numeric_limits<int>::min();
    m_pixelsWritten = 0;
}

void Surface::release()
{
    m_image = QImage();
    m_bits = nullptr;
    m_stride = 0;
    m_width = m_height = 0;
    m_drawnLeft = m_drawnTop = std::numeric_limits<int>::max();
    m_drawnRight = m_drawnBottom = std::numeric_limits<int>::min();
}

void Surface::own()
{
    // Someone holds a copy of the image: write into a copy of our own, so
    // theirs stays as it was and our pointer stays valid.
    if (m_bits && !m_image.isDetached()) {
        m_bits = reinterpret_cast<std::uint32_t *>(m_image.bits());
        m_stride = int(m_image.bytesPerLine() / 4);
    }
}

QRect Surface::drawnRect() const
{
    if (m_drawnLeft > m_drawnRight)
        return QRect();
    return QRect(QPoint(m_drawnLeft, m_drawnTop), QPoint(m_drawnRight, m_drawnBottom));
}

// Columns left..right of rows top..bottom, all inside the surface.
void Surface::fillRows(int left, int top, int right, int bottom, std::uint32_t value)
{
    const int count = right - left + 1;
    m_pixelsWritten += std::uint64_t(count) * std::uint64_t(bottom - top + 1);
    for (int y = top; y <= bottom; ++y)
        fillRun(scanLine(y) + left, count, value);
}

void Surface::fillBlack()
{
    fillBlack(0, 0, width(), height());
}

void Surface::fillBlack(const QRect &area)
{
    fillBlack(area.x(), area.y(), area.width(), area.height());
}

void Surface::fillBlack(int x, int y, int width, int height)
{
    own();
    const int left = std::max(x, 0);
    const int right = int(std::min(std::int64_t(x) + width, std::int64_t(m_width)) - 1);
    const int top = std::max(y, 0);
    const int bottom = int(std::min(std::int64_t(y) + height, std::int64_t(m_height)) - 1);
    if (left > right || top > bottom)
        return;
    fillRows(left, top, right, bottom, Black);
    // What is left of the drawn rectangle.
    const bool allColumns = left <= m_drawnLeft && right >= m_drawnRight;
    const bool allRows = top <= m_drawnTop && bottom >= m_drawnBottom;
    if (allColumns && allRows) {
        m_drawnLeft = m_drawnTop = std::numeric_limits<int>::max();
        m_drawnRight = m_drawnBottom = std::numeric_limits<int>::min();
    } else if (allColumns && top <= m_drawnTop && bottom >= m_drawnTop) {
        m_drawnTop = bottom + 1;
    } else if (allColumns && top <= m_drawnBottom && bottom >= m_drawnBottom) {
        m_drawnBottom = top - 1;
    } else if (allRows && left <= m_drawnLeft && right >= m_drawnLeft) {
        m_drawnLeft = right + 1;
    } else if (allRows && left <= m_drawnRight && right >= m_drawnRight) {
        m_drawnRight = left - 1;
    }
}

void Surface::setPixel(int x, int y, ColorValue color)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    own();
    scanLine(y)[x] = colorToPixel(color);
    ++m_pixelsWritten;
    markDrawn(x, y, x, y);
}

ColorValue Surface::pixel(int x, int y) const
{
    return pixelToColor(m_image.pixel(x, y));
}

void Surface::segment(int x0, int y0, int x1, int y1, int penWidth, ColorValue color)
{
    if (!m_bits)
        return;
    own();
    draw(Segment { x0, y0, x1, y1, penWidth, color });
}

void Surface::segments(const Segment *first, std::size_t count)
{
    if (!m_bits)
        return;
    own();
    for (const Segment *s = first; s != first + count; ++s) {
        // Most atoms of a frame have the shape used last and lie inside:
        // stamped at once, without the general path's look-up.
        if (s->penWidth > 1 && m_lastStamp != NoStamp && s->penWidth == m_lastKey.width && !beyondReach(s->x0)
            && !beyondReach(s->y0) && !beyondReach(s->x1) && !beyondReach(s->y1)
            && s->x1 - s->x0 == m_lastKey.dx && s->y1 - s->y0 == m_lastKey.dy
            && stampInside(m_stamps[m_lastStamp], s->x0, s->y0, colorToPixel(s->color)))
            continue;
        draw(*s);
    }
}

const std::ptrdiff_t *Surface::rowOffsets()
{
    const int h = m_height;
    if (m_rowOffsets.size() != std::size_t(2 * h + 1) || m_rowOffsetsStride != m_stride) {
        m_rowOffsets.resize(std::size_t(2 * h + 1));
        for (int i = -h; i <= h; ++i)
            m_rowOffsets[std::size_t(i + h)] = std::ptrdiff_t(i) * m_stride;
        m_rowOffsetsStride = m_stride;
    }
    return m_rowOffsets.data() + h;
}

bool Surface::stampInside(const Stamp &shape, int x0, int y0, std::uint32_t value)
{
    if (shape.stride != m_stride)
        return false;
    const int firstRow = y0 + shape.firstRow;
    const int lastRow = firstRow + int(shape.rows.size()) - 1;
    if (firstRow < 0 || lastRow >= m_height || x0 + shape.left < 0 || x0 + shape.right >= m_width)
        return false;
    // Wholly inside: no clipping, and no lengths to test.
    std::uint32_t *const origin = scanLine(y0) + x0;
    const std::uint32_t quad[4] = { value, value, value, value };
    for (const std::ptrdiff_t offset : shape.quads)
        std::memcpy(origin + offset, quad, sizeof quad);
    for (const std::ptrdiff_t offset : shape.singles)
        origin[offset] = value;
    m_pixelsWritten += shape.pixels;
    if (shape.left <= shape.right)
        markDrawn(x0 + shape.left, firstRow, x0 + shape.right, lastRow);
    return true;
}

void Surface::draw(const Segment &s)
{
    const int x0 = s.x0;
    const int y0 = s.y0;
    const int x1 = s.x1;
    const int y1 = s.y1;
    const int penWidth = s.penWidth;
    if (beyondReach(x0) || beyondReach(y0) || beyondReach(x1) || beyondReach(y1) || beyondReach(penWidth))
        return;
    const std::uint32_t value = colorToPixel(s.color);
    if (penWidth <= 1) {
        thinSegment(x0, y0, x1, y1, value);
        return;
    }
    if (penWidth + 2 >= std::max(m_width, m_height) && covers(x0, y0, x1, y1, penWidth)) {
        fillRows(0, 0, m_width - 1, m_height - 1, value);
        markDrawn(0, 0, m_width - 1, m_height - 1);
        return;
    }
    wideSegment(x0, y0, x1 - x0, y1 - y0, penWidth, value);
}

bool Surface::covers(int x0, int y0, int x1, int y1, int penWidth) const
{
    // Only the atoms' diagonal pen is ever that wide. It is convex, so it
    // holds every pixel when it holds the four corner ones.
    const int w = m_width;
    const int h = m_height;
    if (!m_bits || x1 - x0 != 1 || y1 - y0 != 1 || beyondReach(x0) || beyondReach(y0)
        || beyondReach(penWidth) || penWidth + 2 < std::max(w, h))
        return false;
    return inDiagonalPen(-x0, -y0, penWidth) && inDiagonalPen(w - 1 - x0, -y0, penWidth)
            && inDiagonalPen(-x0, h - 1 - y0, penWidth) && inDiagonalPen(w - 1 - x0, h - 1 - y0, penWidth);
}

// A flat line from x0 up to but not including x1, clipped: one run of
// pixels, the common case at small tilts.
void Surface::flatLine(int x0, int x1, int y, std::uint32_t value)
{
    if (y < 0 || y >= m_height)
        return;
    const int left = std::max(x0 < x1 ? x0 : x1 + 1, 0);
    const int right = std::min(x0 < x1 ? x1 : x0 + 1, m_width);
    if (left < right) {
        fillPixels(scanLine(y) + left, right - left, value);
        m_pixelsWritten += std::uint64_t(right - left);
        markDrawn(left, y, right - 1, y);
    }
}

// Bresenham's line; the last point is left out, as the window system's
// line drawing does. Only the pixels inside the surface are visited: their
// first and last are worked out before the loop, which then runs unchecked.
void Surface::thinSegment(int x0, int y0, int x1, int y1, std::uint32_t value)
{
    const int w = m_width;
    const int h = m_height;
    if (y0 == y1) {
        flatLine(x0, x1, y0, value);
        return;
    }
    // The loop steps (x, y) from (x0, y0) with the error term
    //     error = dx + dy, e2 = 2 error,
    //     e2 >= dy: error += dy, x += sx;   e2 <= dx: error += dx, y += sy
    // until it reaches (x1, y1). Along the longer axis it steps every time,
    // so pixel k (k = 0 .. major - 1) lies k steps along that axis and
    // m(k) = floor((2 minor k + major) / (2 major)) steps along the other,
    // and the error term there is dx (1 + y steps) - |dy| (1 + x steps).
    const std::int64_t dx = std::abs(std::int64_t(x1) - x0);
    const std::int64_t dy = std::abs(std::int64_t(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const std::int64_t major = xMajor ? dx : dy;
    const std::int64_t minor = xMajor ? dy : dx;
    std::int64_t first = 0;
    std::int64_t last = major - 1;
    // Most lines lie wholly inside, and need none of the divisions below.
    const auto column = [w](int x) { return unsigned(x) < unsigned(w); };
    const auto row = [h](int y) { return unsigned(y) < unsigned(h); };
    const bool inside = column(x0) && column(x1) && row(y0) && row(y1);
    if (!inside) {
        // The steps k at which a + sa k lies inside along the longer axis...
        const std::int64_t a = xMajor ? x0 : y0;
        const int sa = xMajor ? sx : sy;
        const std::int64_t sizeA = xMajor ? w : h;
        first = std::max(first, sa > 0 ? -a : a - (sizeA - 1));
        last = std::min(last, sa > 0 ? sizeA - 1 - a : a);
        // ... and b + sb m(k) along the other; m(k) runs from 0 to minor.
        const std::int64_t b = xMajor ? y0 : x0;
        const int sb = xMajor ? sy : sx;
        const std::int64_t sizeB = xMajor ? h : w;
        const std::int64_t mFrom = std::max<std::int64_t>(sb > 0 ? -b : b - (sizeB - 1), 0);
        const std::int64_t mTo = std::min<std::int64_t>(sb > 0 ? sizeB - 1 - b : b, minor);
        if (mFrom > mTo)
            return;
        if (minor > 0) {
            first = std::max(first, ceilDiv(2 * major * mFrom - major, 2 * minor));
            last = std::min(last, floorDiv(2 * major * (mTo + 1) - major - 1, 2 * minor));
        }
        if (first > last)
            return;
    }
    // The first and last pixel visited. A line wholly inside starts at
    // m = 0, and m(major - 1) = minor + floor((major - 2 minor) / (2 major)).
    const std::int64_t start = 2 * minor * first + major;
    const std::int64_t mFirst = inside ? 0 : floorDiv(start, 2 * major);
    const std::int64_t mLast = inside ? minor - (2 * minor > major ? 1 : 0) : floorDiv(2 * minor * last + major, 2 * major);
    const std::int64_t xSteps = xMajor ? first : mFirst;
    const std::int64_t ySteps = xMajor ? mFirst : first;
    const int x = int(x0 + sx * xSteps);
    const int y = int(y0 + sy * ySteps);
    const int xEnd = int(x0 + sx * (xMajor ? last : mLast));
    const int yEnd = int(y0 + sy * (xMajor ? mLast : last));
    markDrawn(std::min(x, xEnd), std::min(y, yEnd), std::max(x, xEnd), std::max(y, yEnd));
    const std::int64_t count = last - first + 1;
    m_pixelsWritten += std::uint64_t(count);

    std::uint32_t *const bits = m_bits;
    std::ptrdiff_t at = std::ptrdiff_t(y) * m_stride + x;
    const std::ptrdiff_t stepY = sy > 0 ? m_stride : -std::ptrdiff_t(m_stride);
    const std::ptrdiff_t along = xMajor ? sx : stepY;
    const std::ptrdiff_t across = xMajor ? stepY : sx;
    const std::int64_t span = 2 * major;
    if (count * span < (std::int64_t(1) << 32)) {
        // From pixel first on, m(k) - m(first) = floor((r + 2 minor i) / span)
        // with r = start mod span. In 32-bit fixed point, rounded up, the
        // fraction's carry is the step across: exact while count * span
        // stays below 2^32, the error then never reaching the gap of 1 / span
        // between a value and the next whole number.
        const std::uint64_t rate = ((std::uint64_t(minor) << 32) + std::uint64_t(major) - 1) / std::uint64_t(major);
        const std::uint64_t r = std::uint64_t(start - mFirst * span);
        // Wholly inside, r = major: one half.
        const std::uint32_t fraction = inside ? std::uint32_t(1) << 31
                                              : std::uint32_t(((r << 32) + std::uint64_t(span) - 1) / std::uint64_t(span));
        drawStepped(bits + at, count, along, across, rowOffsets(), fraction, rate, value);
    } else {
        // Too long for the fixed point: the loop's own error term, which
        // is dx (1 + y steps) - |dy| (1 + x steps) at pixel first.
        std::int64_t error = dx * (1 + ySteps) - dy * (1 + xSteps);
        const std::int64_t crossLimit = xMajor ? dx : -dy;
        for (std::int64_t n = count; n > 0; --n) {
            bits[at] = value;
            const std::int64_t e2 = 2 * error;
            const bool crosses = xMajor ? e2 <= crossLimit : e2 >= crossLimit;
            error += xMajor ? (crosses ? dx : 0) - dy : dx - (crosses ? dy : 0);
            at += along + (crosses ? across : 0);
        }
    }
}

// A wide pen: its shape from the cache, or row by row for the rows inside
// the surface when it is taller than the surface.
void Surface::wideSegment(int x0, int y0, int dx, int dy, int penWidth, std::uint32_t value)
{
    const int w = m_width;
    const int h = m_height;
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    const auto fill = [&](int y, std::int64_t spanLeft, std::int64_t spanRight) {
        const int from = int(std::max<std::int64_t>(x0 + spanLeft, 0));
        const int to = int(std::min<std::int64_t>(x0 + spanRight, w - 1));
        if (from > to)
            return;
        fillPixels(scanLine(y) + from, to - from + 1, value);
        m_pixelsWritten += std::uint64_t(to - from + 1);
        left = std::min(left, from);
        right = std::max(right, to);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };

    if (const Stamp *shape = stamp(dx, dy, penWidth)) {
        if (stampInside(*shape, x0, y0, value))
            return;
        const int firstRow = y0 + shape->firstRow;
        const int from = std::max(firstRow, 0);
        const int to = std::min(firstRow + int(shape->rows.size()) - 1, h - 1);
        for (int y = from; y <= to; ++y) {
            const Span &span = shape->rows[std::size_t(y - firstRow)];
            fill(y, span.x0, span.x1);
        }
    } else {
        const int reach = (penWidth + 1) / 2;
        const std::int64_t from = std::max<std::int64_t>(std::int64_t(y0) + std::min(0, dy) - reach, 0);
        const std::int64_t to = std::min<std::int64_t>(std::int64_t(y0) + std::max(0, dy) + reach, h - 1);
        if (dx == 1 && dy == 1) {
            for (std::int64_t y = from; y <= to; ++y) {
                std::int64_t spanLeft = 0;
                std::int64_t spanRight = 0;
                if (diagonalPenRow(y - y0, penWidth, &spanLeft, &spanRight))
                    fill(int(y), spanLeft, spanRight);
            }
        } else {
            // Only the columns inside the surface are tried.
            const PenTest inPen(dx, dy, penWidth);
            const int columnFrom = int(std::max<std::int64_t>(std::int64_t(std::min(0, dx)) - reach, -x0));
            const int columnTo = int(std::min<std::int64_t>(std::int64_t(std::max(0, dx)) + reach, w - 1 - x0));
            for (std::int64_t y = from; y <= to; ++y) {
                int spanLeft = 0;
                int spanRight = 0;
                if (inPen.row(int(y - y0), columnFrom, columnTo, &spanLeft, &spanRight))
                    fill(int(y), spanLeft, spanRight);
            }
        }
    }
    if (left <= right)
        markDrawn(left, top, right, bottom);
}

// The pixels whose centres lie within half the pen width of the segment
// from (0, 0) to (dx, dy): a band with round ends, kept as row spans.
const Surface::Stamp *Surface::stamp(int dx, int dy, int penWidth)
{
    const StampKey key { dx, dy, penWidth };
    if (m_lastStamp == NoStamp || !(m_lastKey == key)) {
        const auto found = m_stampIndex.find(key);
        if (found != m_stampIndex.end()) {
            m_lastStamp = found->second;
        } else {
            const int reach = (penWidth + 1) / 2;
            const std::int64_t rows = std::int64_t(std::abs(dy)) + 2 * reach + 1;
            const std::int64_t columns = std::int64_t(std::abs(dx)) + 2 * reach + 1;
            if (rows > height() || rows * columns > 4 * std::int64_t(width()) * height())
                return nullptr;
            if (m_stamps.size() >= MaxStamps) {
                m_stamps.clear();
                m_stampIndex.clear();
            }
            m_stamps.push_back(makeStamp(dx, dy, penWidth));
            m_lastStamp = m_stamps.size() - 1;
            m_stampIndex.emplace(key, m_lastStamp);
        }
        m_lastKey = key;
    }
    Stamp &shape = m_stamps[m_lastStamp];
    if (shape.stride != m_stride) {
        // The stores, for this surface's scanlines.
        shape.stride = m_stride;
        shape.quads.clear();
        shape.singles.clear();
        for (std::size_t i = 0; i < shape.rows.size(); ++i) {
            const Span &span = shape.rows[i];
            const std::ptrdiff_t start = std::ptrdiff_t(shape.firstRow + int(i)) * m_stride + span.x0;
            const int length = span.x1 - span.x0 + 1;
            if (length < 4) {
                for (int k = 0; k < length; ++k)
                    shape.singles.push_back(start + k);
                continue;
            }
            for (int k = 0; k + 4 < length; k += 4)
                shape.quads.push_back(start + k);
            shape.quads.push_back(start + length - 4);
        }
    }
    return &shape;
}

Surface::Stamp Surface::makeStamp(int dx, int dy, int penWidth)
{
    const int reach = (penWidth + 1) / 2;
    Stamp shape;
    shape.firstRow = std::min(0, dy) - reach;
    const int lastRow = std::max(0, dy) + reach;
    const PenTest inPen(dx, dy, penWidth);
    for (int py = shape.firstRow; py <= lastRow; ++py) {
        Span span { 0, -1 };
        if (dx == 1 && dy == 1) {
            std::int64_t spanLeft = 0;
            std::int64_t spanRight = -1;
            if (diagonalPenRow(py, penWidth, &spanLeft, &spanRight))
                span = Span { int(spanLeft), int(spanRight) };
        } else {
            inPen.row(py, std::min(0, dx) - reach, std::max(0, dx) + reach, &span.x0, &span.x1);
        }
        shape.rows.push_back(span);
        if (span.x0 <= span.x1) {
            shape.left = shape.pixels == 0 ? span.x0 : std::min(shape.left, span.x0);
            shape.right = shape.pixels == 0 ? span.x1 : std::max(shape.right, span.x1);
            shape.pixels += std::uint64_t(span.x1 - span.x0 + 1);
        }
    }
    return shape;
}

std::size_t Surface::stampRows() const
{
    std::size_t rows = 0;
    for (const Stamp &s : m_stamps)
        rows += s.rows.size();
    return rows;
}

void Surface::drawText(int x, int y, const QString &text, const QFont &font, ColorValue color)
{
    own();
    QPainter painter(&m_image);
    painter.setFont(font);
    painter.setPen(Platform::toQColor(color));
    painter.drawText(x, y + QFontMetrics(font).ascent(), text);
    // Glyphs can reach outside their cell: count the whole surface as drawn.
    if (!m_image.isNull())
        markDrawn(0, 0, width() - 1, height() - 1);
}

void Surface::drawText(int x, int y, const QStaticText &text, const QFont &font, ColorValue color)
{
    own();
    QPainter painter(&m_image);
    painter.setFont(font);
    painter.setPen(Platform::toQColor(color));
    painter.drawStaticText(x, y, text);
    if (!m_image.isNull())
        markDrawn(0, 0, width() - 1, height() - 1);
}
