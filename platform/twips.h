#ifndef VRILLANE_TWIPS_H
#define VRILLANE_TWIPS_H

#include <QRect>

// The windows are laid out in twips, at a fixed 15 to the pixel.
namespace Platform {

inline constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return twips / TwipsPerPixel;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace Platform

#endif
