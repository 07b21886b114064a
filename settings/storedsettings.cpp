#include "settings/storedsettings.h"

#include "settings/conversions.h"
#include "app/rounding.h"
#include "app/runtimeerror.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace StoredSettings {

namespace {

using namespace SettingKeys;

std::string textOf(const SettingLookup &lookup, Id id)
{
    const SettingKey &k = key(id);
    std::optional<std::string> text = lookup(k);
    return text ? *text : std::string(k.defaultText);
}

template<typename T>
T valueOf(const SettingLookup &lookup, Id id, std::optional<T> (*parse)(std::string_view), bool (*usable)(T))
{
    const std::optional<T> value = parse(textOf(lookup, id));
    if (value && usable(*value))
        return *value;
    return *parse(key(id).defaultText);
}

bool any16(std::int16_t) { return true; }
bool any32(std::int32_t) { return true; }
bool finiteDouble(double v) { return std::isfinite(v); }
bool notNegative16(std::int16_t v) { return v >= 0; }
bool atLeastOne16(std::int16_t v) { return v >= 1; }
// Seeded phases stay in [0, 360) only for a step of 0..360, and a frame
// keeps them there only for a speed of 0..360; past that a table index
// leaves 0..360.
bool phaseStep(std::int16_t v) { return v >= 0 && v <= 360; }
bool speed(double v) { return std::isfinite(v) && v >= 0 && v <= 360; }
bool tiltAngle(double v) { return std::isfinite(v) && std::isfinite(v * 3.0); }

// The 16-bit pixel sums of a frame: the rung heights, plus the offsets and
// the atom stroke's extra pixel, must all fit.
bool pixelSumsFit(const HelixOptions &o, int centerX)
{
    constexpr double limit = std::numeric_limits<std::int16_t>::max();
    if (std::abs(double(o.DNAWidth)) + std::abs(double(centerX)) + 1 > limit)
        return false;
    const double n = o.NumberOfLines;
    const double half = n * o.LineSpace / 2;
    if (!std::isfinite(half) || std::abs(half) > limit)
        return false;
    const double roundedHalf = std::nearbyint(half);
    const double s = std::sin(HelixModel::Degree(o.Tilt));
    const double tiltFactor = std::abs(s * o.DNAWidth);
    // y is linear in the rung index, so the top and bottom rungs bound it.
    for (double c : { 0.0, n * o.LineSpace }) {
        const double y = (roundedHalf - c) * s + (c + 20);
        if (!std::isfinite(y) || std::abs(y) + tiltFactor + 2 > limit)
            return false;
    }
    return true;
}

} // namespace

HelixOptions readOptions(const SettingLookup &lookup, int centerX)
{
    HelixOptions o;
    o.ColorA = ColorValue(valueOf<std::int32_t>(lookup, ColorA, Conversions::parseInt32, any32));
    o.ColorB = ColorValue(valueOf<std::int32_t>(lookup, ColorB, Conversions::parseInt32, any32));
    o.Fart = valueOf<double>(lookup, Speed, Conversions::parseDouble, speed);
    o.Sov = valueOf<std::int16_t>(lookup, Sleep, Conversions::parseInt16, notNegative16);
    o.C = textOf(lookup, Option);
    o.Atom = valueOf<std::int16_t>(lookup, Atom, Conversions::parseInt16, any16);
    o.ListIndex = valueOf<std::int16_t>(lookup, ListIndex, Conversions::parseInt16, any16);
    o.LineSpace = valueOf<double>(lookup, LineSpace, Conversions::parseDouble, finiteDouble);
    o.Degrees = valueOf<std::int16_t>(lookup, Degrees, Conversions::parseInt16, phaseStep);
    o.DNAWidth = valueOf<std::int16_t>(lookup, DNAWidth, Conversions::parseInt16, any16);
    o.Tilt = valueOf<double>(lookup, Angle, Conversions::parseDouble, tiltAngle) * 3.0;
    o.NumberOfLines = valueOf<std::int16_t>(lookup, NumberOfLines, Conversions::parseInt16, atLeastOne16);

    // Values that are fine alone can still overflow the pixel sums together:
    // give up the stored geometry one key at a time until the frame fits.
    const HelixOptions defaults;
    if (!pixelSumsFit(o, centerX))
        o.LineSpace = defaults.LineSpace;
    if (!pixelSumsFit(o, centerX))
        o.NumberOfLines = defaults.NumberOfLines;
    if (!pixelSumsFit(o, centerX))
        o.DNAWidth = defaults.DNAWidth;
    if (!pixelSumsFit(o, centerX))
        o.Tilt = defaults.Tilt;
    return o;
}

StoredPlacement readPlacement(const SettingLookup &lookup, float defaultX, float defaultY)
{
    StoredPlacement p;
    const auto single = [&](Id id, float fallback) {
        const std::optional<std::string> text = lookup(key(id));
        const std::optional<float> value = text ? Conversions::parseSingle(*text) : std::nullopt;
        return value && std::isfinite(*value) ? *value : fallback;
    };
    p.X = single(X, defaultX);
    p.Y = single(Y, defaultY);
    p.Width = single(Width, *Conversions::parseSingle(key(Width).defaultText));
    p.Height = single(Height, *Conversions::parseSingle(key(Height).defaultText));
    p.WindowState = valueOf<std::int16_t>(lookup, WindowState, Conversions::parseInt16, any16);
    return p;
}

std::vector<std::pair<Id, std::string>> optionTexts(const HelixModel &model, const std::string &optionText)
{
    std::vector<std::pair<Id, std::string>> texts;
    for (Id id : optionsWriteOrder) {
        std::string text;
        switch (id) {
        case Sleep: text = Conversions::formatInteger(model.Sov()); break;
        case Speed: text = Conversions::formatDouble(model.Fart()); break;
        case ColorA: text = Conversions::formatInteger(std::int32_t(model.GetColor(0))); break;
        case ColorB: text = Conversions::formatInteger(std::int32_t(model.GetColor(1))); break;
        case Option: text = optionText; break;
        case Atom: text = Conversions::formatInteger(model.Atom()); break;
        case Angle: text = Conversions::formatDouble(model.Angle()); break;
        case ListIndex: text = Conversions::formatInteger(model.ListIndex()); break;
        case LineSpace: text = Conversions::formatDouble(model.LineSpace()); break;
        case Degrees: text = Conversions::formatInteger(model.Degrees()); break;
        case DNAWidth: text = Conversions::formatInteger(model.DNAWidth()); break;
        case NumberOfLines: text = Conversions::formatInteger(model.NumberOfLines()); break;
        default: break;
        }
        texts.emplace_back(id, text);
    }
    return texts;
}

std::vector<std::pair<Id, std::string>> placementTexts(const StoredPlacement &p)
{
    return {
        { X, Conversions::formatSingle(p.X) },
        { Y, Conversions::formatSingle(p.Y) },
        { Width, Conversions::formatSingle(p.Width) },
        { Height, Conversions::formatSingle(p.Height) },
        { WindowState, Conversions::formatInteger(p.WindowState) },
    };
}

} // namespace StoredSettings
