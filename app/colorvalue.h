#ifndef VRILLANE_COLORVALUE_H
#define VRILLANE_COLORVALUE_H

#include <cstdint>

// A colour as 0x00BBGGRR: red in the low byte, then green, then blue.
using ColorValue = std::uint32_t;

constexpr ColorValue makeColorValue(int red, int green, int blue)
{
    return (ColorValue(blue & 0xff) * 256 + ColorValue(green & 0xff)) * 256 + ColorValue(red & 0xff);
}

constexpr int colorRed(ColorValue c) { return int(c & 0xff); }
constexpr int colorGreen(ColorValue c) { return int((c >> 8) & 0xff); }
constexpr int colorBlue(ColorValue c) { return int((c >> 16) & 0xff); }

// The same colour as a 0xAARRGGBB pixel of an opaque 32-bit image.
constexpr std::uint32_t colorToPixel(ColorValue c)
{
    return 0xff000000u | (std::uint32_t(colorRed(c)) << 16) | (std::uint32_t(colorGreen(c)) << 8)
            | std::uint32_t(colorBlue(c));
}

constexpr ColorValue pixelToColor(std::uint32_t pixel)
{
    return makeColorValue(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
}

#endif
