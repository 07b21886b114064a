#ifndef VRILLANE_STARFIELD_H
#define VRILLANE_STARFIELD_H

#include "app/colorvalue.h"

#include <array>
#include <cstdint>

// One star of the About box: a grey pixel that rises faster the brighter it is.
struct Star
{
    double X = 0;                // pixels inside the picture box; never changes
    double Y = 0;                // pixels; decreases every frame
    std::uint8_t Brightness = 0; // grey level, and the speed: Brightness / 100 pixels per frame
    ColorValue Color = 0;        // grey: red, green and blue all Brightness
};

namespace StarField {

inline constexpr int UpperBound = 300;
using Array = std::array<Star, UpperBound + 1>;

// Seeds every star in index order with three draws of the program's random
// numbers each: X, Y, then Brightness. The generator is never seeded, so the
// field is the same on every run.
void seed(Array &stars, double width, double height);

// One frame's move: up by Brightness / 100, times advance for a frame at
// another rate than the design's; a star past the top comes back at
// bufferHeight, in the same column.
void move(Star &star, float bufferHeight, double advance = 1);

} // namespace StarField

#endif
