#ifndef VRILLANE_STOREDSETTINGS_H
#define VRILLANE_STOREDSETTINGS_H

#include "helix/helixmodel.h"
#include "settings/settingkeys.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The settings as the program uses them: start-up's reading of the options
// and the window's placement from the store's texts, with the fallbacks
// that keep a damaged store from stopping the program, and the texts a
// save writes back.

// The stored text of a key, or nothing when the key is absent.
using SettingLookup = std::function<std::optional<std::string>(const SettingKey &)>;

// The main window's placement in twips, as stored.
struct StoredPlacement
{
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    std::int16_t WindowState = 0;
};

namespace StoredSettings {

using Texts = std::vector<std::pair<SettingKeys::Id, std::string>>;

// The options a first run starts with: every key's default.
HelixOptions defaultOptions();

// Reads the twelve option keys in start-up order. A text that does not
// convert, or a value the helix cannot run with (one that would end in a
// fatal error or a hang), falls back to that key's default, so a damaged
// store never stops the program from starting. centerX is the helix axis
// in the back buffer, which bounds the pixel sums of the widest helix.
HelixOptions readOptions(const SettingLookup &lookup, int centerX);

// Reads the placement; defaultX and defaultY are computed by the caller.
// A text that does not convert falls back to the default; any number is
// applied as stored.
StoredPlacement readPlacement(const SettingLookup &lookup, float defaultX, float defaultY);

// The twelve option texts in the dialog's write order, "Option" as
// optionText unchanged.
Texts optionTexts(const HelixOptions &options, const std::string &optionText);

// The placement texts in write order; without X and Y where the window
// system keeps windows' positions to itself, so that the place stored last
// stays.
Texts placementTexts(const StoredPlacement &placement, bool withPosition = true);

} // namespace StoredSettings

#endif
