#ifndef VRILLANE_SURFACE_H
#define VRILLANE_SURFACE_H

#include "app/colorvalue.h"

#include <QImage>

#include <vector>

class QFont;
class QString;

// An off-screen drawing surface for the back buffers. Pixels are written
// straight into the image's scanlines; everything is clipped to its edges.
class Surface
{
public:
    Surface() = default;

    void create(int width, int height);
    void release();
    bool isNull() const { return m_image.isNull(); }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    const QImage &image() const { return m_image; }

    void fillBlack(int x, int y, int width, int height);
    // A solid segment from (x0, y0) up to but not including (x1, y1). A pen
    // wider than one pixel paints a band of that width with round ends.
    void segment(int x0, int y0, int x1, int y1, int penWidth, ColorValue color);
    void setPixel(int x, int y, ColorValue color);
    // Text with a transparent background, (x, y) the top left of its cell.
    void drawText(int x, int y, const QString &text, const QFont &font, ColorValue color);

    ColorValue pixel(int x, int y) const;

private:
    struct Span
    {
        int dy;
        int x0;
        int x1;
    };
    struct Stamp
    {
        int dx;
        int dy;
        int width;
        std::vector<Span> spans;
    };

    void own();
    void thinSegment(int x0, int y0, int x1, int y1, std::uint32_t pixel);
    const Stamp &stamp(int dx, int dy, int penWidth);
    std::uint32_t *scanLine(int y) { return m_bits + std::ptrdiff_t(y) * m_stride; }

    QImage m_image;
    // The image's pixels, kept apart so drawing does not go through QImage's
    // copy-on-write checks for every pixel.
    std::uint32_t *m_bits = nullptr;
    int m_stride = 0;
    std::vector<Stamp> m_stamps; // the shapes of wide segments, made once per shape
};

#endif
