/*
 * Converts setting values to and from their stored text, with the SettingType choosing the form.
 * Each numeric type is parsed through parseReal, and a text that does not convert yields nothing
 * rather than an error. Reals go through std::to_chars and std::from_chars, so the decimal point
 * is a dot whatever the locale.
 */
#include "settings/textforms.h"

#include "app/rounding.h"
#include "app/runtimeerror.h"

#include <charconv>
#include <cmath>

namespace TextForms {

namespace {

template<typename Real>
std::string formatReal(Real value)
{
    // Without a precision, std::to_chars gives the shortest text that reads back as the same
    // value, so 7.0 becomes "7"; a double needs at most 24 characters, so the buffer cannot run
    // out.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

template<typename Real>
std::optional<Real> parseReal(std::string_view text)
{
    text = trimmed(text);
    // std::from_chars accepts a minus sign but not a plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    Real value {};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12px" and "1,5" give nothing, as does a number outside
    // Real's range. "inf" and "nan" do convert, so callers that need finite values must check.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

template<typename Int, Int (*round)(double)>
std::optional<Int> parseInteger(std::string_view text)
{
    // Reading a double first lets "1e2" serve for an integer key, as 100.
    const std::optional<double> value = parseReal<double>(text);
    if (!value)
        return std::nullopt;
    try {
        return round(*value);
    } catch (const RuntimeError &) {
        return std::nullopt;
    }
}

} // namespace

std::string formatDouble(double value)
{
    return formatReal(value);
}

std::string formatSingle(float value)
{
    return formatReal(value);
}

std::string formatInteger(std::int64_t value)
{
    return std::to_string(value);
}

std::optional<double> parseDouble(std::string_view text)
{
    return parseReal<double>(text);
}

std::optional<float> parseSingle(std::string_view text)
{
    return parseReal<float>(text);
}

std::optional<std::int16_t> parseInt16(std::string_view text)
{
    return parseInteger<std::int16_t, RoundToInt16>(text);
}

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    return parseInteger<std::int32_t, RoundToInt32>(text);
}

std::optional<Value> parse(SettingType type, std::string_view text)
{
    const auto widen = [](auto value) -> std::optional<Value> {
        if (!value)
            return std::nullopt;
        return Value(*value);
    };
    switch (type) {
    case SettingType::Int16:
        return widen(parseInt16(text));
    case SettingType::Int32:
        return widen(parseInt32(text));
    case SettingType::Double:
        return widen(parseDouble(text));
    case SettingType::Single:
        return widen(parseSingle(text));
    case SettingType::Text:
        break;
    }
    // Text is kept whole, blanks included, and cannot fail.
    return Value(std::string(text));
}

std::string format(SettingType type, const Value &value)
{
    switch (type) {
    case SettingType::Int16:
        // std::get throws std::bad_variant_access when the value held is not of the key's type.
        return formatInteger(std::get<std::int16_t>(value));
    case SettingType::Int32:
        return formatInteger(std::get<std::int32_t>(value));
    case SettingType::Double:
        return formatDouble(std::get<double>(value));
    case SettingType::Single:
        return formatSingle(std::get<float>(value));
    case SettingType::Text:
        break;
    }
    return std::get<std::string>(value);
}

} // namespace TextForms
