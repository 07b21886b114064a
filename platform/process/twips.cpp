/*
 * Converts twips and points to pixels at one logical resolution; a resolution that is not above
 * zero falls back to DesignDpi.
 */
#include "platform/process/twips.h"

#include "app/rounding.h"

#include <QScreen>

namespace Platform {

namespace {

constexpr double TwipsPerInch = 1440;
constexpr double PointsPerInch = 72;

} // namespace

TwipScale::TwipScale(double dotsPerInch)
    : m_dotsPerInch(dotsPerInch > 0 ? dotsPerInch : DesignDpi)
{
}

TwipScale TwipScale::of(const QScreen *screen)
{
    return TwipScale(screen ? screen->logicalDotsPerInchY() : DesignDpi);
}

int TwipScale::pixels(int twips) const
{
    return RoundToInt32(twips * m_dotsPerInch / TwipsPerInch);
}

QRect TwipScale::rect(int left, int top, int width, int height) const
{
    // Edges are rounded, not sizes: at 96 dots per inch, left 7 and width 16 give edges 0 and 2,
    // so 2 pixels, where the width alone would give 1.
    const int x = pixels(left);
    const int y = pixels(top);
    return QRect(x, y, pixels(left + width) - x, pixels(top + height) - y);
}

int TwipScale::pointsToPixels(double points) const
{
    return RoundToInt32(points * m_dotsPerInch / PointsPerInch);
}

} // namespace Platform
