/*
 * Keeps the helix's options and what is worked out from them: the phase and colour of each rung,
 * and the x and y offsets for every whole degree. The setters here that change such an option
 * rebuild what depends on it, so a frame only looks values up. storeFields rebuilds nothing: after
 * it, allocateLines must run before SetColors has rungs to fill, and updateTiltFactor before the
 * tables match.
 */
#include "helix/helixmodel.h"

#include "app/rounding.h"
#include "app/runtimeerror.h"
#include "helix/colorschemes.h"
#include "platform/process/randomgenerator.h"

#include <cmath>

HelixModel::HelixModel() = default;

void HelixModel::SetColors(std::int16_t ChangeDegree)
{
    const std::int16_t n = std::int16_t(linesUpperBound());
    if (n < 0)
        return;
    // schemeColor divides by n, so a single rung cannot be given a gradient.
    if (n == 0)
        throw RuntimeError(RuntimeError::DivisionByZero);
    std::int16_t s = 0;
    for (int i = 0; i <= n; ++i) {
        if (ChangeDegree == True) {
            // Added before it is stored, so rung 0 starts at Degrees, not 0: for 10 the phases run
            // 10, 20 and on to 350, then 360 wraps to 0.
            s = addInt16(s, m_options.Degrees);
            if (s >= 360)
                s = addInt16(s, -360);
            m_lines[i].Phase = s;
        }
        ColorValue color;
        if (schemeColor(m_options.ListIndex, i, n, &color))
            m_lines[i].Color = color;
    }
}

bool HelixModel::schemeColor(int listIndex, int i, int n, ColorValue *color)
{
    if (listIndex < 0 || listIndex >= ColorSchemes::Count)
        return false;
    const double k = 255.0 / n;
    // b is rounded from its own real value, not taken as 255 - a.
    const int a = RoundToInt16(i * k);
    // With n = 2, rung 1 has 127.5 for both, so a and b come out equal; 255 - a would differ by
    // one.
    const int b = RoundToInt16(255.0 - i * k);
    const auto level = [a, b](int component) {
        return component == ColorSchemes::A ? a : component == ColorSchemes::B ? b : component;
    };
    const ColorSchemes::Scheme &scheme = ColorSchemes::table[std::size_t(listIndex)];
    *color = makeColorValue(level(scheme.red), level(scheme.green), level(scheme.blue));
    return true;
}

double HelixModel::Degree(double Number)
{
    // Ten places, not the exact pi / 180: every angle goes through this.
    return Number * 0.0174532925;
}

void HelixModel::ReVarTable()
{
    // 360 needs its own entry, because a phase such as 359.6 rounds up to it.
    for (double d = 0; d <= 360; d += 1) {
        const double r = Degree(d);
        const int index = int(d);
        m_xOffset[index] = RoundToInt16(std::sin(r) * m_options.DNAWidth);
        m_yOffset[index] = RoundToInt16(std::cos(r) * m_tiltFactor);
    }
}

void HelixModel::SetColor(ColorValue Color, std::int16_t Index)
{
    if (Index == 0)
        m_options.ColorA = Color;
    else if (Index == 1)
        m_options.ColorB = Color;
}

void HelixModel::setRandomAtomColors()
{
    constexpr double LargestColorValue = 0x00FFFFFF;
    SetColor(ColorValue(RoundToInt32(Platform::Rnd() * LargestColorValue)), 0);
    SetColor(ColorValue(RoundToInt32(Platform::Rnd() * LargestColorValue)), 1);
}

ColorValue HelixModel::GetColor(std::int16_t Index) const
{
    if (Index == 0)
        return m_options.ColorA;
    if (Index == 1)
        return m_options.ColorB;
    return 0;
}

void HelixModel::setAngle(double value)
{
    m_options.Tilt = value * 3.0;
    updateTiltFactor();
}

void HelixModel::setListIndex(std::int16_t value)
{
    m_options.ListIndex = value;
    // Colours only: the phases stay where the animation has brought them.
    SetColors(False);
}

void HelixModel::setDegrees(std::int16_t value)
{
    m_options.Degrees = value;
    SetColors(True);
}

void HelixModel::setDNAWidth(std::int16_t value)
{
    m_options.DNAWidth = value;
    updateTiltFactor();
}

void HelixModel::setNumberOfLines(std::int16_t value)
{
    m_options.NumberOfLines = value;
    // The new rungs are all zero, so phases and colours are both filled in again.
    allocateLines();
    SetColors(True);
}

void HelixModel::storeFields(const HelixOptions &options)
{
    m_options = options;
}

void HelixModel::allocateLines()
{
    if (m_options.NumberOfLines < 0)
        throw RuntimeError(RuntimeError::SubscriptOutOfRange, "rung array bound");
    m_lines.assign(std::size_t(m_options.NumberOfLines) + 1, HelixLine());
}

void HelixModel::updateTiltFactor()
{
    // Width 50 at a tilt of 5 degrees gives about 4.36, so the y offsets run between 4 and -4.
    m_tiltFactor = std::sin(Degree(m_options.Tilt)) * m_options.DNAWidth;
    ReVarTable();
}

void HelixModel::checkTableIndex(int index)
{
    checkIndex(index, 0, TableSize - 1);
}
