#ifndef VRILLANE_HELIXMODEL_H
#define VRILLANE_HELIXMODEL_H

#include "app/colorvalue.h"
#include "app/flag.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One rung of the ladder.
struct HelixLine
{
    double Phase = 0.0; // degrees, kept in [0, 360) by the animation
    ColorValue Color = 0;
};

// The option fields. Their defaults are the settings store's (the key
// table in settings/settingkeys.h); a plain HelixOptions is all zeros.
struct HelixOptions
{
    ColorValue ColorA = 0;
    ColorValue ColorB = 0;
    double Fart = 0;
    std::int16_t Sov = 0;
    std::string C;
    std::int16_t Atom = 0;
    std::int16_t ListIndex = 0;
    double LineSpace = 0;
    std::int16_t Degrees = 0;
    std::int16_t DNAWidth = 0;
    double Tilt = 0; // the settings keep Tilt / 3 as "Angle"
    std::int16_t NumberOfLines = 0;
};

// The helix: its options, its rungs and the per-degree offset tables.
// Several setters rebuild derived data at once, so every change shows from
// the next frame on. Plain C++: the main window inherits it.
class HelixModel
{
public:
    static constexpr int TableSize = 361; // indices 0..360
    // Callers pass -1 for true and 0 for false.
    static constexpr std::int16_t True = Flag::True;
    static constexpr std::int16_t False = Flag::False;

    HelixModel();

    void SetColors(std::int16_t ChangeDegree);
    static double Degree(double Number);
    void ReVarTable();
    void SetColor(ColorValue Color, std::int16_t Index);
    ColorValue GetColor(std::int16_t Index) const;
    // New random colours for both atoms, A first, up to white: what a frame
    // with random colours starts with.
    void setRandomAtomColors();

    double Fart() const { return m_options.Fart; }
    void setFart(double value) { m_options.Fart = value; }
    std::int16_t Sov() const { return m_options.Sov; }
    void setSov(std::int16_t value) { m_options.Sov = value; }
    const std::string &C() const { return m_options.C; }
    void setC(const std::string &value) { m_options.C = value; }
    std::int16_t Atom() const { return m_options.Atom; }
    void setAtom(std::int16_t value) { m_options.Atom = value; }
    double Angle() const { return m_options.Tilt / 3.0; }
    void setAngle(double value);
    std::int16_t ListIndex() const { return m_options.ListIndex; }
    void setListIndex(std::int16_t value);
    double LineSpace() const { return m_options.LineSpace; }
    void setLineSpace(double value) { m_options.LineSpace = value; }
    std::int16_t Degrees() const { return m_options.Degrees; }
    void setDegrees(std::int16_t value);
    std::int16_t DNAWidth() const { return m_options.DNAWidth; }
    void setDNAWidth(std::int16_t value);
    std::int16_t NumberOfLines() const { return m_options.NumberOfLines; }
    void setNumberOfLines(std::int16_t value);

    // Start-up: the stored values go straight into the fields, no setter runs.
    void storeFields(const HelixOptions &options);
    // Lines becomes 0..NumberOfLines, every rung zero.
    void allocateLines();
    // TiltFactor = sin(Tilt) x DNAWidth; then the tables are rebuilt.
    void updateTiltFactor();

    // Every option field as it stands now.
    const HelixOptions &options() const { return m_options; }
    ColorValue ColorA() const { return m_options.ColorA; }
    ColorValue ColorB() const { return m_options.ColorB; }
    double Tilt() const { return m_options.Tilt; }
    double TiltFactor() const { return m_tiltFactor; }
    // Upper bound of Lines, which every loop uses (-1 while unallocated).
    int linesUpperBound() const { return int(m_lines.size()) - 1; }
    const std::vector<HelixLine> &Lines() const { return m_lines; }
    std::vector<HelixLine> &Lines() { return m_lines; }
    // Checked look-ups: an index outside 0..360 is an error. Inline, as a
    // frame makes four for each rung.
    std::int16_t XOffset(int index) const
    {
        if (index < 0 || index >= TableSize)
            checkTableIndex(index);
        return m_xOffset[std::size_t(index)];
    }
    std::int16_t YOffset(int index) const
    {
        if (index < 0 || index >= TableSize)
            checkTableIndex(index);
        return m_yOffset[std::size_t(index)];
    }

    std::int16_t ExitFlag() const { return m_exitFlag; }
    void setExitFlag(std::int16_t value) { m_exitFlag = value; }

    // The colour of rung i of n + 1 in scheme listIndex; false for a scheme
    // outside 0..17, which leaves the rung's colour as it was.
    static bool schemeColor(int listIndex, int i, int n, ColorValue *color);

    // The rows of a frame, shared by the renderer and by the check of stored
    // geometry: half the stack's height before rounding, and the height of
    // rung i's centre line before rounding, for half rounded and sinTilt the
    // sine of the tilt. The middle of the stack stays at half + 20.
    static double halfStack(int n, double lineSpace) { return n * lineSpace / 2; }
    static double rungRow(double half, int i, double lineSpace, double sinTilt)
    {
        const double c = i * lineSpace;
        return (half - c) * sinTilt + (c + 20);
    }

private:
    // Raises the error for an index outside the offset tables.
    static void checkTableIndex(int index);

    HelixOptions m_options;
    double m_tiltFactor = 0.0;
    std::int16_t m_exitFlag = False;
    std::vector<HelixLine> m_lines;
    std::array<std::int16_t, TableSize> m_xOffset {};
    std::array<std::int16_t, TableSize> m_yOffset {};
};

#endif
