#ifndef VRILLANE_SETTINGSSTORE_H
#define VRILLANE_SETTINGSSTORE_H

#include "settings/settingkeys.h"
#include "settings/storedsettings.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The settings store: where start-up reads the keys and a save writes them.
// The per-user store of application "RUD" has two back ends: the INI file
// RUD.conf in the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config), kept in IniDocument's format and read through SettingsFile;
// or, on Windows, the user's registry key Software\RUD (RegistryStore).
class SettingsStore
{
public:
    static std::optional<std::string> read(const SettingKey &key);
    // Reads the store once; the lookup answers from that reading.
    static SettingLookup lookup();

    // Writes the texts of one save (StoredSettings::optionTexts or
    // placementTexts) in one atomic, checked commit, keeping every other
    // key of the store. Nothing when the texts are stored and durable;
    // otherwise the message to show the user, naming the store and the
    // reason, and the store is left as it was.
    static std::optional<std::string> write(const std::vector<std::pair<SettingKeys::Id, std::string>> &texts);

    // Where the store is kept: the file's path, or the registry key on
    // Windows; nothing when no configuration folder is known.
    static std::optional<std::string> location();
};

#endif
