/*
 * Works out how the server stores a window's pixels and converts rows of frames to that. of()
 * finds the visual and the pixmap format of the depth, refuses what can't be drawn in, and fills a
 * table for each channel from the visual's masks. convertRow() then needs three look-ups a pixel,
 * or a plain copy where both layouts agree.
 */
#include "platform/display/pixellayout.h"

#include <QString>
#include <QSysInfo>

#include <cstring>
#include <iterator>

namespace {

// The part of a pixel mask holds for an 8-bit channel value: its top bits
// where the mask is narrower, its bits repeated where wider.
void fillChannel(std::uint32_t (&table)[256], std::uint32_t mask)
{
    // With no bit set, the search below would shift past the mask's 32 bits. The table stays as it
    // was, all zero in a new layout.
    if (!mask)
        return;
    int shift = 0;
    while (!((mask >> shift) & 1u))
        ++shift;
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u))
        ++bits;
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t scaled = 0;
        if (bits <= 8) {
            // Mask 0xf800 has shift 11 and 5 bits: value 255 becomes 31 and is stored as 0xf800.
            scaled = value >> (8 - bits);
        } else {
            // For 10 bits, two rounds make 16 bits and the lowest 6 are dropped: 255 becomes
            // 0xffff, then 1023, so full stays full.
            for (int have = 0; have < bits; have += 8)
                scaled = (scaled << 8) | value;
            scaled >>= (bits + 7) / 8 * 8 - bits;
        }
        table[value] = (scaled << shift) & mask;
    }
}

} // namespace

std::optional<PixelLayout> PixelLayout::of(xcb_connection_t *connection, std::uint8_t depth, xcb_visualid_t visual,
                                           std::string &whyNot)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_visualtype_t *type = nullptr;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem && !type; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !type; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    type = v.data;
                    break;
                }
            }
        }
    }
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    // The storage size goes with the depth, not the visual: pixels of depth 24 commonly take 32
    // bits.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            scanlinePad = f.data->scanline_pad;
        }
    }
    static const char *const classes[] = { "static grey", "grey scale", "static colour", "pseudo-colour",
                                           "true colour", "direct colour" };
    // Direct colour is refused too, as its channels index colour maps. A visual the server doesn't
    // list ends here as "unknown".
    if (!type || type->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
        whyNot = QStringLiteral("its %1-bit %2 visual picks colours from a colour map, and the saver draws only "
                                "in true colour (15, 16, 24 or 32 bits)")
                         .arg(depth)
                         .arg(QLatin1String(type && type->_class < std::size(classes) ? classes[type->_class]
                                                                                      : "unknown"))
                         .toStdString();
        return std::nullopt;
    }
    // Zero bits a pixel means that no format matched the depth. The pad must be whole bytes and
    // not zero, since rowBytes() divides by it.
    if ((bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) || scanlinePad % 8
        || !scanlinePad) {
        whyNot = QStringLiteral("its %1-bit visual takes %2 bits a pixel, which the saver can't draw in")
                         .arg(depth)
                         .arg(bitsPerPixel)
                         .toStdString();
        return std::nullopt;
    }
    PixelLayout layout;
    layout.m_bytesPerPixel = bitsPerPixel / 8;
    layout.m_scanlinePad = scanlinePad / 8;
    layout.m_mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // A QRgb is a number in the host's byte order, so copying works only if the server's order is
    // the same; the != holds exactly then.
    layout.m_asIs = bitsPerPixel == 32 && layout.m_mostSignificantFirst != littleEndian
            && type->red_mask == 0xff0000u && type->green_mask == 0xff00u && type->blue_mask == 0xffu;
    fillChannel(layout.m_red, type->red_mask);
    fillChannel(layout.m_green, type->green_mask);
    fillChannel(layout.m_blue, type->blue_mask);
    return layout;
}

std::size_t PixelLayout::rowBytes(int width) const
{
    const std::size_t pad = std::size_t(m_scanlinePad);
    // Rounds up to the pad: 5 pixels of 3 bytes take 15, which a pad of 4 makes 16.
    return (std::size_t(width) * std::size_t(m_bytesPerPixel) + pad - 1) / pad * pad;
}

// Writes the pixels alone and leaves the padding that rowBytes() counts untouched.
void PixelLayout::convertRow(const QRgb *from, int width, std::uint8_t *to) const
{
    if (m_asIs) {
        std::memcpy(to, from, std::size_t(width) * 4);
        return;
    }
    const int bytes = m_bytesPerPixel;
    for (int x = 0; x < width; ++x) {
        const QRgb rgb = from[x];
        const std::uint32_t pixel = m_red[qRed(rgb)] | m_green[qGreen(rgb)] | m_blue[qBlue(rgb)];
        for (int i = 0; i < bytes; ++i) {
            // In two bytes, pixel 0xf800 goes out as f8 00 with the most significant first, else
            // as 00 f8.
            const int shift = 8 * (m_mostSignificantFirst ? bytes - 1 - i : i);
            to[i] = std::uint8_t(pixel >> shift);
        }
        to += bytes;
    }
}
