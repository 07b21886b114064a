#include "settings/savesettings.h"

#include "platform/process/messagebox.h"
#include "settings/runoverrides.h"
#include "settings/settingsstore.h"

bool saveSettings(const StoredSettings::Texts &texts, QWidget *parent)
{
    // The command line's options last only for its run.
    const StoredSettings::Texts kept = RunOverrides::texts().empty()
            ? texts
            : RunOverrides::forSave(texts, RunOverrides::texts(), SettingsStore::lookup());
    const std::optional<std::string> problem = SettingsStore::write(kept);
    if (!problem)
        return true;
    Platform::messageBox(*problem, "Vrillane", Platform::MessageIcon::Warning, parent);
    return false;
}
