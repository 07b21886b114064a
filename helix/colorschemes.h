#ifndef VRILLANE_COLORSCHEMES_H
#define VRILLANE_COLORSCHEMES_H

#include <array>

// The eighteen line colour schemes, by ListIndex: the name the Options
// dialog lists and how each rung's red, green and blue follow the gradient.
namespace ColorSchemes {

// A component is a fixed level 0..255, or one of the two gradient values:
// a rises from 0 at the top rung to 255 at the bottom one, b falls.
inline constexpr int A = -1;
inline constexpr int B = -2;

struct Scheme
{
    const char *name;
    int red;
    int green;
    int blue;
};

inline constexpr std::array<Scheme, 18> table = { {
        { "Red - Blue", B, 0, A },
        { "Red - Green", B, A, 0 },
        { "Red - Yellow", 255, A, 0 },
        { "Red - Lilac", 255, 0, A },
        { "Red - White", 255, A, A },
        { "Red - Red", 255, 0, 0 },
        { "Blue - Red", A, 0, B },
        { "Blue - Pink", A, 0, 255 },
        { "Blue - Light blue", 0, A, 255 },
        { "Blue - Green", 0, A, B },
        { "Blue - White", A, A, 255 },
        { "Blue - Blue", 0, 0, 255 },
        { "Green - Yellow", A, 255, 0 },
        { "Green - Red", A, B, 0 },
        { "Green - Light blue", 0, 255, A },
        { "Green - Blue", 0, B, A },
        { "Green - White", A, 255, A },
        { "Green - Green", 0, 255, 0 },
} };

inline constexpr int Count = int(table.size());

} // namespace ColorSchemes

#endif
