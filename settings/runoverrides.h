#ifndef VRILLANE_RUNOVERRIDES_H
#define VRILLANE_RUNOVERRIDES_H

#include "settings/storedsettings.h"

// Options given for one run only, on the command line: they are read in
// place of the stored texts, and a save keeps the stored text of each one
// whose value is still the run's, so that they last only for the run. An
// option the user changes in the Options dialog is saved as usual.
namespace RunOverrides {

// The run's overrides, in stored-text form; set once by the program's entry.
void set(StoredSettings::Texts texts);
const StoredSettings::Texts &texts();

// Answers the override's text for an overridden key, else stored's.
SettingLookup over(const StoredSettings::Texts &overrides, SettingLookup stored);
// The run's own.
SettingLookup over(SettingLookup stored);

// The texts of a save: those equal to the override keep the stored text
// instead, and are left out when nothing is stored for them.
StoredSettings::Texts forSave(const StoredSettings::Texts &save, const StoredSettings::Texts &overrides,
                              const SettingLookup &stored);

} // namespace RunOverrides

#endif
