#ifndef VRILLANE_CONVERSIONS_H
#define VRILLANE_CONVERSIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text forms of stored numbers. Always the "C" locale, whatever the user's.
namespace Conversions {

// Shortest text that reads back as the same number ("1", "0.1", "1.6666666666666667").
std::string formatDouble(double value);
std::string formatSingle(float value);
std::string formatInteger(std::int64_t value);

// A number in decimal or exponent form, blanks around it allowed; nothing
// for a text that is not a number.
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseSingle(std::string_view text);
// Parsed as a real, then rounded half to even; nothing when out of range.
std::optional<std::int16_t> parseInt16(std::string_view text);
std::optional<std::int32_t> parseInt32(std::string_view text);

} // namespace Conversions

#endif
