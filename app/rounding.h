#ifndef VRILLANE_ROUNDING_H
#define VRILLANE_ROUNDING_H

#include <cstdint>

// Real to integer conversions of the whole program: nearest integer, ties to
// even. A NaN or a result outside the target type raises RuntimeError::Overflow.
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);

// 16-bit addition that raises RuntimeError::Overflow instead of wrapping.
std::int16_t addInt16(std::int32_t a, std::int32_t b);

// Index check for the program's fixed tables and arrays.
void checkIndex(std::int64_t index, std::int64_t lower, std::int64_t upper);

#endif
