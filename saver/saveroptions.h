#ifndef VRILLANE_SAVEROPTIONS_H
#define VRILLANE_SAVEROPTIONS_H

#include "helix/helixmodel.h"
#include "settings/storedsettings.h"

// The options the saver draws with, read from the store (and the run's
// flags) as the main window's start-up leaves them once the Options dialog
// has loaded them: a value a slider can show, away from the slider's design
// position, becomes that slider's position. There is no dialog here, so in fixed-colour mode the atoms keep
// the stored colours, and where none are stored the dialog's design
// colours, atom A blue and atom B red, as a first run shows them.
namespace SaverOptions {

// The atom colours of a first run.
inline constexpr ColorValue DesignColorA = 0x00FF0000; // blue
inline constexpr ColorValue DesignColorB = 0x000000FF; // red

HelixOptions read(const SettingLookup &lookup, int centerX);

// The colour mode: random colours for a stored number other than 0.
bool randomColors(const HelixOptions &options);

// Sets up a saver's model from the store and the run's flags, read once and
// never written back; whether it wants random colours.
bool loadModel(HelixModel &model, int centerX);

} // namespace SaverOptions

#endif
