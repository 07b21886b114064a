#ifndef VRILLANE_SETTINGKEYS_H
#define VRILLANE_SETTINGKEYS_H

#include <array>

// The key table: every key the program keeps, with its section, type and
// default, declared once; the reader and the writers both go through it.
enum class SettingType { Int16, Int32, Double, Single, Text };

struct SettingKey
{
    const char *section;
    const char *name;
    SettingType type;
    const char *defaultText; // empty for the placement defaults computed at start-up
};

namespace SettingKeys {

inline constexpr const char *Application = "RUD";
inline constexpr const char *OptionsSection = "Options";
inline constexpr const char *PositionSection = "Position";

enum Id {
    ColorA, ColorB, Speed, Sleep, Option, Atom, ListIndex, LineSpace, Degrees, DNAWidth, Angle,
    NumberOfLines, X, Y, Width, Height, WindowState, Count
};

inline constexpr std::array<SettingKey, Count> table = { {
    { OptionsSection, "ColorA", SettingType::Int32, "255" },
    { OptionsSection, "ColorB", SettingType::Int32, "16711680" },
    { OptionsSection, "Speed", SettingType::Double, "1" },
    { OptionsSection, "Sleep", SettingType::Int16, "0" },
    { OptionsSection, "Option", SettingType::Text, "0" },
    { OptionsSection, "Atom", SettingType::Int16, "3" },
    { OptionsSection, "ListIndex", SettingType::Int16, "0" },
    { OptionsSection, "LineSpace", SettingType::Double, "7" },
    { OptionsSection, "Degrees", SettingType::Int16, "10" },
    { OptionsSection, "DNAWidth", SettingType::Int16, "50" },
    { OptionsSection, "Angle", SettingType::Double, "15" },
    { OptionsSection, "NumberOfLines", SettingType::Int16, "50" },
    { PositionSection, "X", SettingType::Single, "" },
    { PositionSection, "Y", SettingType::Single, "" },
    { PositionSection, "Width", SettingType::Single, "4890" },
    { PositionSection, "Height", SettingType::Single, "6555" },
    { PositionSection, "WindowState", SettingType::Int16, "0" },
} };

// Start-up reads the options in table order; the dialog writes them in this one.
inline constexpr std::array<Id, 12> optionsWriteOrder = {
    Sleep, Speed, ColorA, ColorB, Option, Atom, Angle, ListIndex, LineSpace, Degrees, DNAWidth, NumberOfLines
};

inline constexpr std::array<Id, 5> positionWriteOrder = { X, Y, Width, Height, WindowState };

inline const SettingKey &key(Id id) { return table[id]; }

} // namespace SettingKeys

#endif
