/*
 * Converts slider positions to option values and back. apply writes just the one field, with no
 * range check and no rebuilding of a model's tables; position undoes the scaling, rounds, and
 * gives nothing for a value outside the slider.
 */
#include "helix/optionranges.h"

#include "app/rounding.h"

#include <cstdint>

namespace OptionRanges {

void apply(HelixOptions &options, Id id, int position)
{
    switch (id) {
    case Sleep:
        options.Sov = std::int16_t(position);
        break;
    case Speed:
        options.Fart = position / 10.0;
        break;
    case Atom:
        options.Atom = std::int16_t(position);
        break;
    case Tilt:
        // As the slider does it: a third of the tilt to Angle, which keeps
        // three times it.
        options.Tilt = (position / 3.0) * 3;
        break;
    case LineSpace:
        options.LineSpace = position / 10.0;
        break;
    case Degrees:
        options.Degrees = std::int16_t(position);
        break;
    case DNAWidth:
        options.DNAWidth = std::int16_t(position);
        break;
    case NumberOfLines:
        options.NumberOfLines = std::int16_t(position);
        break;
    case Count:
        break;
    }
}

std::optional<int> position(const HelixOptions &options, Id id)
{
    double value = 0;
    switch (id) {
    case Sleep: value = options.Sov; break;
    case Speed: value = options.Fart * 10; break;
    case Atom: value = options.Atom; break;
    case Tilt: value = options.Tilt; break;
    case LineSpace: value = options.LineSpace * 10; break;
    case Degrees: value = options.Degrees; break;
    case DNAWidth: value = options.DNAWidth; break;
    case NumberOfLines: value = options.NumberOfLines; break;
    // Returns before range(id) is called, as Count is one past the last slider.
    case Count: return std::nullopt;
    }
    const Range &r = range(id);
    // Written as a negation so that NaN fails too; the bounds keep the rounded value within 16
    // bits.
    if (!(value > -32768.5 && value < 32767.5))
        return std::nullopt;
    const int rounded = RoundToInt16(value);
    // The range is tested after rounding: a tilt of 90.4 still shows as 90, while 90.6 becomes 91
    // and gives nothing.
    if (rounded < r.minimum || rounded > r.maximum)
        return std::nullopt;
    return rounded;
}

} // namespace OptionRanges
