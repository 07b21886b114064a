#ifndef VRILLANE_SURFACE_H
#define VRILLANE_SURFACE_H

#include "app/colorvalue.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

class QFont;
class QStaticText;
class QString;

// An off-screen drawing surface for the back buffers. Pixels are written
// straight into the image's scanlines; everything is clipped to its edges,
// and no shape costs more than the pixels it can reach inside the surface.
// Coordinates and pen widths are taken within +-2^28; a shape reaching
// beyond that is not drawn.
//
// The surface keeps the bounding rectangle of everything drawn since it was
// last cleared: every pixel outside drawnRect() is black.
class Surface
{
public:
    Surface() = default;

    void create(int width, int height);
    void release();
    bool isNull() const { return m_bits == nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    QRect rect() const { return QRect(0, 0, m_width, m_height); }
    const QImage &image() const { return m_image; }

    // Every pixel drawn since the last clear lies inside; empty when the
    // whole surface is black.
    QRect drawnRect() const;

    void fillBlack();
    void fillBlack(const QRect &area);
    void fillBlack(int x, int y, int width, int height);
    // A solid segment from (x0, y0) up to but not including (x1, y1). A pen
    // wider than one pixel paints the pixels whose centres lie within half
    // its width of the segment: a band with round ends.
    void segment(int x0, int y0, int x1, int y1, int penWidth, ColorValue color);
    // Whether that segment would paint every pixel of the surface.
    bool covers(int x0, int y0, int x1, int y1, int penWidth) const;
    // A segment as segment() takes it.
    struct Segment
    {
        int x0;
        int y0;
        int x1;
        int y1;
        int penWidth;
        ColorValue color;
    };
    // The segments in turn, the pixels those of segment() for each: one
    // check of the image for the lot.
    void segments(const Segment *first, std::size_t count);
    void setPixel(int x, int y, ColorValue color);
    // Text with a transparent background, (x, y) the top left of its cell.
    void drawText(int x, int y, const QString &text, const QFont &font, ColorValue color);
    // The same for text laid out beforehand in font: the same pixels as the
    // text drawn from its string, without shaping it again.
    void drawText(int x, int y, const QStaticText &text, const QFont &font, ColorValue color);

    ColorValue pixel(int x, int y) const;

    // The drawing work done, for measurements and tests: pixels written by
    // fills, segments and setPixel since create(), and the rows held by the
    // cache of pen shapes (never more than the surface is high per shape).
    std::uint64_t pixelsWritten() const { return m_pixelsWritten; }
    std::size_t stampRows() const;

private:
    // Row y of a pen shape, columns x0..x1 relative to the segment's start;
    // empty when x0 > x1.
    struct Span
    {
        int x0;
        int x1;
    };
    // A whole pen shape: rows firstRow, firstRow + 1, ... relative to the
    // segment's start, and their bounds. For a shape wholly inside, it is
    // drawn as stores of four pixels (a run's last four may overlap the
    // ones before) and of single pixels for runs shorter than four, at
    // offsets from the start pixel worked out for scanlines stride pixels
    // apart: no per-row lengths to test while drawing.
    struct Stamp
    {
        int firstRow = 0;
        int left = 0;
        int right = -1;
        std::uint64_t pixels = 0;
        std::vector<Span> rows;
        int stride = 0;
        std::vector<std::ptrdiff_t> quads;
        std::vector<std::ptrdiff_t> singles;
    };
    struct StampKey
    {
        int dx;
        int dy;
        int width;
        bool operator==(const StampKey &other) const = default;
    };
    struct StampKeyHash
    {
        std::size_t operator()(const StampKey &key) const
        {
            const std::uint64_t packed = (std::uint64_t(std::uint32_t(key.dx)) * 0x9e3779b97f4a7c15u)
                    ^ (std::uint64_t(std::uint32_t(key.dy)) << 32) ^ std::uint32_t(key.width);
            return std::size_t(packed ^ (packed >> 29));
        }
    };

    static constexpr std::size_t NoStamp = ~std::size_t(0);

    void own();
    void draw(const Segment &segment);
    void markDrawn(int left, int top, int right, int bottom)
    {
        m_drawnLeft = std::min(m_drawnLeft, left);
        m_drawnTop = std::min(m_drawnTop, top);
        m_drawnRight = std::max(m_drawnRight, right);
        m_drawnBottom = std::max(m_drawnBottom, bottom);
    }
    void fillRows(int left, int top, int right, int bottom, std::uint32_t value);
    void thinSegment(int x0, int y0, int x1, int y1, std::uint32_t value);
    void flatLine(int x0, int x1, int y, std::uint32_t value);
    // i x stride for i from -height to height, at index i.
    const std::ptrdiff_t *rowOffsets();
    void wideSegment(int x0, int y0, int dx, int dy, int penWidth, std::uint32_t value);
    // The cached shape, or null for one taller than the surface, which is
    // worked out row by row for the rows inside it instead.
    const Stamp *stamp(int dx, int dy, int penWidth);
    static Stamp makeStamp(int dx, int dy, int penWidth);
    // The shape at (x0, y0) when it lies wholly inside; false, drawing
    // nothing, when it does not.
    bool stampInside(const Stamp &shape, int x0, int y0, std::uint32_t value);
    std::uint32_t *scanLine(int y) { return m_bits + std::ptrdiff_t(y) * m_stride; }

    QImage m_image;
    // The image's pixels, kept apart so drawing does not go through QImage's
    // copy-on-write checks for every pixel.
    std::uint32_t *m_bits = nullptr;
    int m_stride = 0;
    int m_width = 0;
    int m_height = 0;
    // The drawn rectangle, inclusive; empty while left > right.
    int m_drawnLeft = std::numeric_limits<int>::max();
    int m_drawnTop = std::numeric_limits<int>::max();
    int m_drawnRight = std::numeric_limits<int>::min();
    int m_drawnBottom = std::numeric_limits<int>::min();
    std::uint64_t m_pixelsWritten = 0;
    // i x stride at i + height, for i from -height to height: the steps of
    // a line across scanlines, looked up rather than multiplied.
    std::vector<std::ptrdiff_t> m_rowOffsets;
    int m_rowOffsetsStride = 0;
    // The shapes of wide segments no taller than the surface, made once per
    // shape; the last one used is looked up first.
    std::vector<Stamp> m_stamps;
    std::unordered_map<StampKey, std::size_t, StampKeyHash> m_stampIndex;
    StampKey m_lastKey { 0, 0, 0 };
    std::size_t m_lastStamp = NoStamp;
};

#endif
