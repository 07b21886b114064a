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

// The option fields as they are stored, before any setter has run.
struct HelixOptions
{
    ColorValue ColorA = 255;
    ColorValue ColorB = 16711680;
    double Fart = 1.0;
    std::int16_t Sov = 0;
    std::string C = "0";
    std::int16_t Atom = 3;
    std::int16_t ListIndex = 0;
    double LineSpace = 7.0;
    std::int16_t Degrees = 10;
    std::int16_t DNAWidth = 50;
    double Tilt = 45.0; // the settings keep Tilt / 3 as "Angle"
    std::int16_t NumberOfLines = 50;
};

// The helix: its options, its rungs and the per-degree offset tables.
// Several setters rebuild derived data at once, so every change shows from
// the next frame on. Plain C++: the main window inherits it.
class HelixModel
{
public:
    static constexpr int TableSize = 361; // indices 0..360
    static constexpr int SchemeCount = 18;
    // Callers pass -1 for true and 0 for false.
    static constexpr std::int16_t True = Flag::True;
    static constexpr std::int16_t False = Flag::False;

    HelixModel();

    void SetColors(std::int16_t ChangeDegree);
    static double Degree(double Number);
    void ReVarTable();
    void SetColor(ColorValue Color, std::int16_t Index);
    ColorValue GetColor(std::int16_t Index) const;

    double Fart() const { return m_fart; }
    void setFart(double value) { m_fart = value; }
    std::int16_t Sov() const { return m_sov; }
    void setSov(std::int16_t value) { m_sov = value; }
    const std::string &C() const { return m_c; }
    void setC(const std::string &value) { m_c = value; }
    std::int16_t Atom() const { return m_atom; }
    void setAtom(std::int16_t value) { m_atom = value; }
    double Angle() const { return m_tilt / 3.0; }
    void setAngle(double value);
    std::int16_t ListIndex() const { return m_listIndex; }
    void setListIndex(std::int16_t value);
    double LineSpace() const { return m_lineSpace; }
    void setLineSpace(double value) { m_lineSpace = value; }
    std::int16_t Degrees() const { return m_degrees; }
    void setDegrees(std::int16_t value);
    std::int16_t DNAWidth() const { return m_dnaWidth; }
    void setDNAWidth(std::int16_t value);
    std::int16_t NumberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(std::int16_t value);

    // Start-up: the stored values go straight into the fields, no setter runs.
    void storeFields(const HelixOptions &options);
    // Lines becomes 0..NumberOfLines, every rung zero.
    void allocateLines();
    // TiltFactor = sin(Tilt) x DNAWidth; then the tables are rebuilt.
    void updateTiltFactor();

    ColorValue ColorA() const { return m_colorA; }
    ColorValue ColorB() const { return m_colorB; }
    double Tilt() const { return m_tilt; }
    double TiltFactor() const { return m_tiltFactor; }
    // Upper bound of Lines, which every loop uses (-1 while unallocated).
    int linesUpperBound() const { return int(m_lines.size()) - 1; }
    const std::vector<HelixLine> &Lines() const { return m_lines; }
    std::vector<HelixLine> &Lines() { return m_lines; }
    // Checked look-ups: an index outside 0..360 is an error.
    std::int16_t XOffset(int index) const;
    std::int16_t YOffset(int index) const;
    const std::array<std::int16_t, TableSize> &xOffsetTable() const { return m_xOffset; }
    const std::array<std::int16_t, TableSize> &yOffsetTable() const { return m_yOffset; }

    std::int16_t ExitFlag() const { return m_exitFlag; }
    void setExitFlag(std::int16_t value) { m_exitFlag = value; }

    // The colour of rung i of n + 1 in scheme listIndex; false for a scheme
    // outside 0..17, which leaves the rung's colour as it was.
    static bool schemeColor(int listIndex, int i, int n, ColorValue *color);

private:
    ColorValue m_colorA = 255;
    ColorValue m_colorB = 16711680;
    double m_fart = 1.0;
    std::int16_t m_sov = 0;
    std::string m_c = "0";
    std::int16_t m_atom = 3;
    double m_tilt = 45.0;
    std::int16_t m_listIndex = 0;
    double m_lineSpace = 7.0;
    std::int16_t m_degrees = 10;
    std::int16_t m_dnaWidth = 50;
    std::int16_t m_numberOfLines = 50;
    double m_tiltFactor = 0.0;
    std::int16_t m_exitFlag = False;
    std::vector<HelixLine> m_lines;
    std::array<std::int16_t, TableSize> m_xOffset {};
    std::array<std::int16_t, TableSize> m_yOffset {};
};

#endif
