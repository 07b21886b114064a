#include "helix/helixmodel.h"

#include "app/rounding.h"
#include "app/runtimeerror.h"

#include <cmath>

HelixModel::HelixModel() = default;

void HelixModel::SetColors(std::int16_t ChangeDegree)
{
    const std::int16_t n = std::int16_t(linesUpperBound());
    if (n < 0)
        return;
    if (n == 0)
        throw RuntimeError(RuntimeError::DivisionByZero);
    std::int16_t s = 0;
    for (int i = 0; i <= n; ++i) {
        if (ChangeDegree == True) {
            s = addInt16(s, m_degrees);
            if (s >= 360)
                s = addInt16(s, -360);
            m_lines[i].Phase = s;
        }
        ColorValue color;
        if (schemeColor(m_listIndex, i, n, &color))
            m_lines[i].Color = color;
    }
}

bool HelixModel::schemeColor(int listIndex, int i, int n, ColorValue *color)
{
    if (listIndex < 0 || listIndex >= SchemeCount)
        return false;
    const double k = 255.0 / n;
    // b is rounded from its own real value, not taken as 255 - a.
    const int a = RoundToInt16(i * k);
    const int b = RoundToInt16(255.0 - i * k);
    static constexpr int A = -1;
    static constexpr int B = -2;
    // Red, green and blue of each scheme: A and B stand for a and b.
    static constexpr int schemes[SchemeCount][3] = {
        { B, 0, A },     { B, A, 0 },     { 255, A, 0 },   { 255, 0, A },   { 255, A, A },
        { 255, 0, 0 },   { A, 0, B },     { A, 0, 255 },   { 0, A, 255 },   { 0, A, B },
        { A, A, 255 },   { 0, 0, 255 },   { A, 255, 0 },   { A, B, 0 },     { 0, 255, A },
        { 0, B, A },     { A, 255, A },   { 0, 255, 0 },
    };
    int rgb[3];
    for (int c = 0; c < 3; ++c) {
        const int v = schemes[listIndex][c];
        rgb[c] = v == A ? a : v == B ? b : v;
    }
    *color = makeColorValue(rgb[0], rgb[1], rgb[2]);
    return true;
}

double HelixModel::Degree(double Number)
{
    // Ten places, not the exact pi / 180: every angle goes through this.
    return Number * 0.0174532925;
}

void HelixModel::ReVarTable()
{
    for (double d = 0; d <= 360; d += 1) {
        const double r = Degree(d);
        const int index = int(d);
        m_xOffset[index] = RoundToInt16(std::sin(r) * m_dnaWidth);
        m_yOffset[index] = RoundToInt16(std::cos(r) * m_tiltFactor);
    }
}

void HelixModel::SetColor(ColorValue Color, std::int16_t Index)
{
    if (Index == 0)
        m_colorA = Color;
    else if (Index == 1)
        m_colorB = Color;
}

ColorValue HelixModel::GetColor(std::int16_t Index) const
{
    if (Index == 0)
        return m_colorA;
    if (Index == 1)
        return m_colorB;
    return 0;
}

void HelixModel::setAngle(double value)
{
    m_tilt = value * 3.0;
    updateTiltFactor();
}

void HelixModel::setListIndex(std::int16_t value)
{
    m_listIndex = value;
    SetColors(False);
}

void HelixModel::setDegrees(std::int16_t value)
{
    m_degrees = value;
    SetColors(True);
}

void HelixModel::setDNAWidth(std::int16_t value)
{
    m_dnaWidth = value;
    updateTiltFactor();
}

void HelixModel::setNumberOfLines(std::int16_t value)
{
    m_numberOfLines = value;
    allocateLines();
    SetColors(True);
}

void HelixModel::storeFields(const HelixOptions &options)
{
    m_colorA = options.ColorA;
    m_colorB = options.ColorB;
    m_fart = options.Fart;
    m_sov = options.Sov;
    m_c = options.C;
    m_atom = options.Atom;
    m_listIndex = options.ListIndex;
    m_lineSpace = options.LineSpace;
    m_degrees = options.Degrees;
    m_dnaWidth = options.DNAWidth;
    m_tilt = options.Tilt;
    m_numberOfLines = options.NumberOfLines;
}

void HelixModel::allocateLines()
{
    if (m_numberOfLines < 0)
        throw RuntimeError(RuntimeError::SubscriptOutOfRange, "rung array bound");
    m_lines.assign(std::size_t(m_numberOfLines) + 1, HelixLine());
}

void HelixModel::updateTiltFactor()
{
    m_tiltFactor = std::sin(Degree(m_tilt)) * m_dnaWidth;
    ReVarTable();
}

std::int16_t HelixModel::XOffset(int index) const
{
    checkIndex(index, 0, TableSize - 1);
    return m_xOffset[index];
}

std::int16_t HelixModel::YOffset(int index) const
{
    checkIndex(index, 0, TableSize - 1);
    return m_yOffset[index];
}
