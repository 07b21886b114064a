#ifndef VRILLANE_OPTIONRANGES_H
#define VRILLANE_OPTIONRANGES_H

#include "helix/helixmodel.h"

#include <array>
#include <optional>

// The values the Options dialog's sliders can give each option: the one
// home of their ranges, steps and design positions, shared by the dialog
// and the command line. A slider moves by whole positions; the option is
// the position divided by the divisor (Speed and Line space in tenths).
namespace OptionRanges {

enum Id { Sleep, Speed, Atom, Tilt, LineSpace, Degrees, DNAWidth, NumberOfLines, Count };

struct Range
{
    int minimum;
    int maximum;
    int designValue;
    int divisor;
};

// In the order of the dialog's sliders, HScroll1 to HScroll8.
inline constexpr std::array<Range, Count> sliders = { {
    { 0, 100, 0, 1 }, // Sleep, milliseconds
    { 1, 40, 10, 10 }, // Speed, degrees per frame
    { 1, 10, 3, 1 }, // Atom width, pixels
    { 0, 90, 5, 1 }, // the tilt in degrees (the model keeps a third of it as Angle)
    { 10, 70, 10, 10 }, // Line space, pixels
    { 0, 360, 10, 1 }, // For each line, degrees
    { 0, 150, 50, 1 }, // RUD Width, pixels
    { 10, 300, 50, 1 }, // Number of lines
} };

inline const Range &range(Id id) { return sliders[id]; }

// The option's value for slider position, as the slider's handler gives it.
void apply(HelixOptions &options, Id id, int position);
// The slider position that shows the option's value, rounded to the
// nearest position; nothing when the value lies outside the slider.
std::optional<int> position(const HelixOptions &options, Id id);

} // namespace OptionRanges

#endif
