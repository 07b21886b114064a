#ifndef VRILLANE_CREDITS_H
#define VRILLANE_CREDITS_H

#include "app/colorvalue.h"

#include <array>

// The credit block that scrolls up through the About box's stars.
namespace Credits {

enum class Font { Heading, Name, Closing };

// The font a group of lines asks for.
struct FontSize
{
    int height; // character cell height in pixels
    int weight; // 400 normal, 700 bold
};

constexpr FontSize fontSize(Font font)
{
    switch (font) {
    case Font::Heading:
        return { 16, 700 };
    case Font::Name:
        return { 16, 400 };
    case Font::Closing:
        break;
    }
    return { 12, 400 };
}

// Asked for by name; the platform's font matching picks what it has.
inline constexpr char FontFace[] = "Times New Roman";
inline constexpr ColorValue TextColor = makeColorValue(192, 192, 0);

struct Line
{
    int offset; // pixels below the block's first line
    Font font;
    const char *text;
};

inline constexpr char DeveloperName[] = "The Vrillane developers";

// A new font object is made for each run of lines in the same font.
inline constexpr std::array<Line, 8> Lines = { {
        { 0, Font::Heading, "The developer:" },
        { 16, Font::Name, DeveloperName },
        { 48, Font::Heading, "The beta-testers:" },
        { 64, Font::Name, DeveloperName }, // the developer was the first tester too
        { 80, Font::Name, "Test group A" },
        { 96, Font::Name, "Test group B" },
        { 112, Font::Name, "Test group C" },
        { 148, Font::Closing, "Developed the year 2002" },
} };

} // namespace Credits

#endif
