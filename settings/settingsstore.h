#ifndef VRILLANE_SETTINGSSTORE_H
#define VRILLANE_SETTINGSSTORE_H

#include "settings/settingkeys.h"
#include "settings/storedsettings.h"

#include <optional>
#include <string>

// The per-user store of application "RUD": an INI file in the user's
// configuration folder, or the user's registry hive on Windows.
class SettingsStore
{
public:
    static std::optional<std::string> read(const SettingKey &key);
    // Durable when it returns.
    static void write(const SettingKey &key, const std::string &text);

    static SettingLookup lookup();
};

#endif
