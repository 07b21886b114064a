#ifndef VRILLANE_ROUNDING_H
#define VRILLANE_ROUNDING_H

#include <cstdint>

// The checked conversions behind the inline ones below, which the frame loop
// calls some thousand times a frame: only a value outside the common case
// reaches them.
namespace Rounding {

// Adding and taking away 1.5 x 2^52 rounds to an integer as nearbyint does,
// in the same rounding mode, for any value well inside 2^51.
constexpr double Shift = 6755399441055744.0;

std::int16_t roundToInt16Checked(double value);
std::int32_t roundToInt32Checked(double value);
std::int16_t addInt16Checked(std::int32_t a, std::int32_t b);

} // namespace Rounding

// Real to integer conversions of the whole program: nearest integer, ties to
// even. A NaN or a result outside the target type raises RuntimeError::Overflow.
inline std::int16_t RoundToInt16(double value)
{
    // A NaN fails both comparisons.
    if (value > -32000.0 && value < 32000.0)
        return std::int16_t((value + Rounding::Shift) - Rounding::Shift);
    return Rounding::roundToInt16Checked(value);
}

inline std::int32_t RoundToInt32(double value)
{
    if (value > -2147483000.0 && value < 2147483000.0)
        return std::int32_t((value + Rounding::Shift) - Rounding::Shift);
    return Rounding::roundToInt32Checked(value);
}

// 16-bit addition that raises RuntimeError::Overflow instead of wrapping.
inline std::int16_t addInt16(std::int32_t a, std::int32_t b)
{
    const std::int32_t sum = a + b;
    if (sum >= INT16_MIN && sum <= INT16_MAX)
        return std::int16_t(sum);
    return Rounding::addInt16Checked(a, b);
}

// Index check for the program's fixed tables and arrays.
void checkIndex(std::int64_t index, std::int64_t lower, std::int64_t upper);

#endif
