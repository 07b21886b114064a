#ifndef VRILLANE_PIXELLAYOUT_H
#define VRILLANE_PIXELLAYOUT_H

#include <QRgb>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// How an X window's pixels lie in an image the server takes for it: the
// frames' 0xffRRGGBB pixels as they are, or each made anew from its three
// channels, each keeping as many of its top bits as the visual has.
class PixelLayout
{
public:
    // The layout for windows of this depth and visual; nothing, and why
    // in whyNot, for a visual that picks its colours from a colour map.
    static std::optional<PixelLayout> of(xcb_connection_t *connection, std::uint8_t depth, xcb_visualid_t visual,
                                         std::string &whyNot);

    // The frames' pixels are the window's, byte for byte.
    bool asIs() const { return m_asIs; }
    int bytesPerPixel() const { return m_bytesPerPixel; }
    // A row of width pixels, padded as the server wants.
    std::size_t rowBytes(int width) const;
    // width pixels of a frame's row into the window's layout.
    void convertRow(const QRgb *from, int width, std::uint8_t *to) const;

private:
    PixelLayout() = default;

    bool m_asIs = false;
    int m_bytesPerPixel = 4;
    int m_scanlinePad = 4; // bytes
    bool m_mostSignificantFirst = false;
    // Each channel's 8-bit value's part of a pixel.
    std::uint32_t m_red[256] = {};
    std::uint32_t m_green[256] = {};
    std::uint32_t m_blue[256] = {};
};

#endif
