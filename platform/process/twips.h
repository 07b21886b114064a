#ifndef VRILLANE_TWIPS_H
#define VRILLANE_TWIPS_H

#include <QRect>

class QScreen;

namespace Platform {

// The stored window placement has always been in twips at 15 to the pixel,
// and keeps them so that a stored value means the same window on any screen.
inline constexpr int TwipsPerPixel = 15;

// The dialogs' layouts are made for an 8-point dialog font: 11 pixels at 96
// dots per inch.
inline constexpr double DialogFontPoints = 8;

// A twip is 1/1440 of a logical inch: laid out in twips, a window grows
// with the screen's text size, 15 twips to the pixel at 96 dots per inch,
// 10 at 144.
class TwipScale
{
public:
    static constexpr double DesignDpi = 96;

    explicit TwipScale(double dotsPerInch = DesignDpi);
    // The logical resolution of screen; the design's 96 without one.
    static TwipScale of(const QScreen *screen);

    double dotsPerInch() const { return m_dotsPerInch; }
    // The nearest pixel, ties to even.
    int pixels(int twips) const;
    // The rectangle between the pixels nearest its edges, so that controls
    // that meet or keep apart in twips still do in pixels.
    QRect rect(int left, int top, int width, int height) const;
    // Points at the logical resolution, in pixels.
    int pointsToPixels(double points) const;

private:
    double m_dotsPerInch;
};

} // namespace Platform

#endif
