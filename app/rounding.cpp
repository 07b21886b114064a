/*
 * Takes the values the inline conversions pass on, near or beyond their limits, and either returns
 * the exact result or throws; checkIndex guards table access likewise.
 */
#include "app/rounding.h"
#include "app/runtimeerror.h"

#include <cmath>
#include <limits>

namespace {

// std::nearbyint honours the current rounding mode, which is to-nearest-even
// unless someone changed it; the program never does.
template<typename Int>
Int roundTo(double value)
{
    // A NaN compares false with both limits, so it would slip through the range test to the cast.
    if (std::isnan(value))
        throw RuntimeError(RuntimeError::Overflow, "not a number");
    const double rounded = std::nearbyint(value);
    // Tested after rounding: for 16 bits, 32767.4 becomes 32767 and passes, while 32767.5 becomes
    // 32768 and throws.
    if (rounded < double(std::numeric_limits<Int>::min()) || rounded > double(std::numeric_limits<Int>::max()))
        throw RuntimeError(RuntimeError::Overflow);
    return Int(rounded);
}

} // namespace

namespace Rounding {

std::int16_t roundToInt16Checked(double value)
{
    return roundTo<std::int16_t>(value);
}

std::int32_t roundToInt32Checked(double value)
{
    return roundTo<std::int32_t>(value);
}

std::int16_t addInt16Checked(std::int32_t a, std::int32_t b)
{
    const std::int32_t sum = a + b;
    if (sum < std::numeric_limits<std::int16_t>::min() || sum > std::numeric_limits<std::int16_t>::max())
        throw RuntimeError(RuntimeError::Overflow);
    return std::int16_t(sum);
}

} // namespace Rounding

void checkIndex(std::int64_t index, std::int64_t lower, std::int64_t upper)
{
    // Both bounds are valid indexes.
    if (index < lower || index > upper)
        throw RuntimeError(RuntimeError::SubscriptOutOfRange);
}
