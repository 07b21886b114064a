/*
 * Holds one process-wide list of setting texts that win over stored ones when read, yet are not
 * themselves saved. set() replaces the list, over() wraps a stored lookup so that overrides answer
 * first, and forSave() turns a text still equal to its override back into the stored one.
 */
#include "settings/runoverrides.h"

#include <algorithm>
#include <utility>

namespace RunOverrides {

namespace {

StoredSettings::Texts &runTexts()
{
    static StoredSettings::Texts texts;
    return texts;
}

// The pointer leads into overrides, so it lasts only while that list is unchanged.
const std::string *overrideOf(const StoredSettings::Texts &overrides, SettingKeys::Id id)
{
    const auto found = std::find_if(overrides.begin(), overrides.end(),
                                    [id](const auto &entry) { return entry.first == id; });
    return found == overrides.end() ? nullptr : &found->second;
}

// Compares addresses, not contents: a copy of a table entry gives Count.
SettingKeys::Id idOf(const SettingKey &key)
{
    for (int id = 0; id < SettingKeys::Count; ++id) {
        if (&SettingKeys::table[std::size_t(id)] == &key)
            return SettingKeys::Id(id);
    }
    return SettingKeys::Count;
}

} // namespace

void set(StoredSettings::Texts texts)
{
    runTexts() = std::move(texts);
}

const StoredSettings::Texts &texts()
{
    return runTexts();
}

SettingLookup over(const StoredSettings::Texts &overrides, SettingLookup stored)
{
    // Captures a copy of the list, so a later set() does not affect this lookup.
    return [overrides, stored = std::move(stored)](const SettingKey &key) -> std::optional<std::string> {
        if (const std::string *text = overrideOf(overrides, idOf(key)))
            return *text;
        return stored(key);
    };
}

SettingLookup over(SettingLookup stored)
{
    return over(runTexts(), std::move(stored));
}

StoredSettings::Texts forSave(const StoredSettings::Texts &save, const StoredSettings::Texts &overrides,
                              const SettingLookup &stored)
{
    StoredSettings::Texts kept;
    for (const auto &[id, text] : save) {
        const std::string *given = overrideOf(overrides, id);
        // With 3 stored and 5 overriding, saving 5 keeps 3, while saving 7 keeps 7.
        if (!given || *given != text) {
            kept.emplace_back(id, text);
            continue;
        }
        // With nothing stored, the key is left out.
        if (const std::optional<std::string> before = stored(SettingKeys::key(id)))
            kept.emplace_back(id, *before);
    }
    return kept;
}

} // namespace RunOverrides
