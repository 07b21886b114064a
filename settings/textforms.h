#ifndef VRILLANE_TEXTFORMS_H
#define VRILLANE_TEXTFORMS_H

#include "settings/settingkeys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The text forms of stored values: how each key's type is spelled in the
// store and read back. Always the "C" locale, whatever the user's.
namespace TextForms {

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

// A stored value of any of the keys' types, by SettingType: Int16, Int32,
// Double, Single, Text.
using Value = std::variant<std::int16_t, std::int32_t, double, float, std::string>;

// The value of a key of this type that the text holds; nothing when the text
// does not convert. Text keys take any text.
std::optional<Value> parse(SettingType type, std::string_view text);
// The text a value of this type is stored as.
std::string format(SettingType type, const Value &value);

} // namespace TextForms

#endif
