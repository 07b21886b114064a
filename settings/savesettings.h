#ifndef VRILLANE_SAVESETTINGS_H
#define VRILLANE_SAVESETTINGS_H

#include "settings/storedsettings.h"

class QWidget;

// A save as the user meets it, between the windows and the store.
// Writes one save (a Save of the options, or the placement at unload) and,
// when the store could not take it, tells the user in a warning box over
// parent. The store is then left as it was and the program goes on.
// Returns whether the texts were stored.
bool saveSettings(const StoredSettings::Texts &texts, QWidget *parent = nullptr);

#endif
