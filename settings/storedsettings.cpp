#include "settings/storedsettings.h"

#include "settings/textforms.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace StoredSettings {

namespace {

using namespace SettingKeys;

template<typename T>
bool anyValue(T)
{
    return true;
}

// The key's value, converted by the key's type: the stored one when it
// converts and is usable, else the key's default.
template<typename T>
T valueOf(const SettingLookup &lookup, Id id, bool (*usable)(T) = anyValue<T>)
{
    const SettingKey &k = key(id);
    if (const std::optional<std::string> text = lookup(k)) {
        if (const std::optional<TextForms::Value> value = TextForms::parse(k.type, *text)) {
            // A type that disagrees with the field is a fault of the table,
            // which std::get reports.
            if (usable(std::get<T>(*value)))
                return std::get<T>(*value);
        }
    }
    return std::get<T>(*TextForms::parse(k.type, k.defaultText));
}

// For keys whose default is computed at start-up.
template<typename T>
T valueOr(const SettingLookup &lookup, Id id, T fallback, bool (*usable)(T) = anyValue<T>)
{
    const SettingKey &k = key(id);
    if (const std::optional<std::string> text = lookup(k)) {
        if (const std::optional<TextForms::Value> value = TextForms::parse(k.type, *text)) {
            if (usable(std::get<T>(*value)))
                return std::get<T>(*value);
        }
    }
    return fallback;
}

bool finiteDouble(double v) { return std::isfinite(v); }
bool finiteSingle(float v) { return std::isfinite(v); }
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
    const int n = o.NumberOfLines;
    const double half = HelixModel::halfStack(n, o.LineSpace);
    if (!std::isfinite(half) || std::abs(half) > limit)
        return false;
    const double s = std::sin(HelixModel::Degree(o.Tilt));
    const double tiltFactor = std::abs(s * o.DNAWidth);
    // A row is linear in the rung index, so the top and bottom rungs bound it.
    for (int i : { 0, n }) {
        const double y = HelixModel::rungRow(std::nearbyint(half), i, o.LineSpace, s);
        if (!std::isfinite(y) || std::abs(y) + tiltFactor + 2 > limit)
            return false;
    }
    return true;
}

// The options as stored, each key checked on its own.
HelixOptions readEachOption(const SettingLookup &lookup)
{
    HelixOptions o;
    o.ColorA = ColorValue(valueOf<std::int32_t>(lookup, ColorA));
    o.ColorB = ColorValue(valueOf<std::int32_t>(lookup, ColorB));
    o.Fart = valueOf<double>(lookup, Speed, speed);
    o.Sov = valueOf<std::int16_t>(lookup, Sleep, notNegative16);
    o.C = valueOf<std::string>(lookup, Option);
    o.Atom = valueOf<std::int16_t>(lookup, Atom);
    o.ListIndex = valueOf<std::int16_t>(lookup, ListIndex);
    o.LineSpace = valueOf<double>(lookup, LineSpace, finiteDouble);
    o.Degrees = valueOf<std::int16_t>(lookup, Degrees, phaseStep);
    o.DNAWidth = valueOf<std::int16_t>(lookup, DNAWidth);
    o.Tilt = valueOf<double>(lookup, Angle, tiltAngle) * 3.0;
    o.NumberOfLines = valueOf<std::int16_t>(lookup, NumberOfLines, atLeastOne16);
    return o;
}

TextForms::Value optionValue(const HelixOptions &o, Id id)
{
    switch (id) {
    case ColorA: return std::int32_t(o.ColorA);
    case ColorB: return std::int32_t(o.ColorB);
    case Speed: return o.Fart;
    case Sleep: return o.Sov;
    case Option: return o.C;
    case Atom: return o.Atom;
    case ListIndex: return o.ListIndex;
    case LineSpace: return o.LineSpace;
    case Degrees: return o.Degrees;
    case DNAWidth: return o.DNAWidth;
    case Angle: return o.Tilt / 3.0;
    case NumberOfLines: return o.NumberOfLines;
    default: break;
    }
    return std::string();
}

TextForms::Value placementValue(const StoredPlacement &p, Id id)
{
    switch (id) {
    case X: return p.X;
    case Y: return p.Y;
    case Width: return p.Width;
    case Height: return p.Height;
    case WindowState: return p.WindowState;
    default: break;
    }
    return std::string();
}

} // namespace

HelixOptions defaultOptions()
{
    return readEachOption([](const SettingKey &) { return std::optional<std::string>(); });
}

HelixOptions readOptions(const SettingLookup &lookup, int centerX)
{
    HelixOptions o = readEachOption(lookup);
    // Values that are fine alone can still overflow the pixel sums together:
    // give up the stored geometry one key at a time until the frame fits.
    const HelixOptions defaults = defaultOptions();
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
    p.X = valueOr<float>(lookup, X, defaultX, finiteSingle);
    p.Y = valueOr<float>(lookup, Y, defaultY, finiteSingle);
    p.Width = valueOf<float>(lookup, Width, finiteSingle);
    p.Height = valueOf<float>(lookup, Height, finiteSingle);
    p.WindowState = valueOf<std::int16_t>(lookup, WindowState);
    return p;
}

Texts optionTexts(const HelixOptions &options, const std::string &optionText)
{
    HelixOptions written = options;
    written.C = optionText;
    Texts texts;
    for (Id id : optionsWriteOrder)
        texts.emplace_back(id, TextForms::format(key(id).type, optionValue(written, id)));
    return texts;
}

Texts placementTexts(const StoredPlacement &placement, bool withPosition)
{
    Texts texts;
    for (Id id : positionWriteOrder) {
        if (withPosition || (id != X && id != Y))
            texts.emplace_back(id, TextForms::format(key(id).type, placementValue(placement, id)));
    }
    return texts;
}

} // namespace StoredSettings
