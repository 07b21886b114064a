#ifndef VRILLANE_FLAG_H
#define VRILLANE_FLAG_H

#include <cstdint>

// The program's booleans and flags are 16-bit: 0 false, -1 true.
namespace Flag {
inline constexpr std::int16_t True = -1;
inline constexpr std::int16_t False = 0;
} // namespace Flag

#endif
