/*
 * Builds the saver's options and model without a dialog. read() loads the stored options, passes
 * slider values through their handlers and fills in atom colours that are not stored; loadModel()
 * gives it the store with the run's overrides on top and puts the result into the model. Both take
 * the colour mode from randomColors().
 */
#include "saver/saveroptions.h"

#include "helix/optionranges.h"
#include "settings/runoverrides.h"
#include "settings/settingsstore.h"
#include "settings/textforms.h"

namespace SaverOptions {

HelixOptions read(const SettingLookup &lookup, int centerX)
{
    HelixOptions options = StoredSettings::readOptions(lookup, centerX);
    // A slider runs its handler only when the loaded position differs from
    // the one it has, its design position.
    for (int id = 0; id < OptionRanges::Count; ++id) {
        const OptionRanges::Id slider = OptionRanges::Id(id);
        const std::optional<int> position = OptionRanges::position(options, slider);
        if (position && *position != OptionRanges::range(slider).designValue)
            OptionRanges::apply(options, slider, *position);
    }
    if (!randomColors(options)) {
        // Asks the lookup, not the loaded field, so a stored colour is kept whatever its value.
        if (!lookup(SettingKeys::key(SettingKeys::ColorA)))
            options.ColorA = DesignColorA;
        if (!lookup(SettingKeys::key(SettingKeys::ColorB)))
            options.ColorB = DesignColorB;
    }
    return options;
}

bool randomColors(const HelixOptions &options)
{
    // Text that does not parse as a number means fixed colours, as 0 does.
    const std::optional<double> number = TextForms::parseDouble(options.C);
    return number && *number != 0;
}

bool loadModel(HelixModel &model, int centerX)
{
    const HelixOptions options = read(RunOverrides::over(SettingsStore::lookup()), centerX);
    model.storeFields(options);
    model.allocateLines();
    model.SetColors(HelixModel::True);
    model.updateTiltFactor();
    return randomColors(options);
}

} // namespace SaverOptions
