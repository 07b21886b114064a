/*
 * Sows stars with random places and greys, then moves them up at a speed set by their brightness,
 * returning them to the bottom.
 */
#include "about/starfield.h"

#include "platform/process/randomgenerator.h"
#include "app/rounding.h"

namespace StarField {

void seed(Array &stars, double width, double height)
{
    for (Star &star : stars) {
        star.X = Platform::Rnd() * width;
        star.Y = Platform::Rnd() * height;
        // Below 255 before rounding, so the byte always holds it.
        star.Brightness = static_cast<std::uint8_t>(RoundToInt16(Platform::Rnd() * 255));
        star.Color = makeColorValue(star.Brightness, star.Brightness, star.Brightness);
    }
}

void move(Star &star, float bufferHeight, double advance)
{
    // Brightness 200 at advance 1 climbs 2 pixels; brightness 0 stays put.
    star.Y = star.Y - star.Brightness / 100.0 * advance;
    if (star.Y < 0)
        star.Y = bufferHeight;
}

} // namespace StarField
