#ifndef VRILLANE_PICTUREBUFFER_H
#define VRILLANE_PICTUREBUFFER_H

#include <QImage>
#include <QRect>

#include <cstdint>

// The About box's back buffer: an opaque 32-bit image whose frames are
// written straight into its rows.
class PictureBuffer
{
public:
    PictureBuffer() = default;

    // Black all over.
    void create(int width, int height);
    void release();
    bool isNull() const { return m_image.isNull(); }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    QRect rect() const { return m_image.rect(); }
    const QImage &image() const { return m_image; }
    // For drawing through Qt.
    QImage &image() { return m_image; }
    // Changes whenever the buffer is made anew or released: a frame drawn
    // on the last one's pixels knows them as they are.
    unsigned serial() const { return m_serial; }

    // The first row's pixels, for writing, rows stride() pixels apart. A
    // copy someone holds of the image keeps its pixels.
    std::uint32_t *bits() { return reinterpret_cast<std::uint32_t *>(m_image.bits()); }
    int stride() const { return int(m_image.bytesPerLine() / 4); }

private:
    QImage m_image;
    unsigned m_serial = 0;
};

#endif
