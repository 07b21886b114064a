#include "settings/savesettings.h"

#include "platform/runtime.h"
#include "settings/settingsstore.h"

bool saveSettings(const StoredSettings::Texts &texts, QWidget *parent)
{
    const std::optional<std::string> problem = SettingsStore::write(texts);
    if (!problem)
        return true;
    Platform::messageBox(*problem, "Vrillane", Platform::MessageIcon::Warning, parent);
    return false;
}
