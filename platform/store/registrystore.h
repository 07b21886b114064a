#ifndef VRILLANE_REGISTRYSTORE_H
#define VRILLANE_REGISTRYSTORE_H

#ifdef _WIN32

#include <optional>
#include <string>
#include <vector>

// The settings store's Windows back end, the registry.
// A program's settings in the current user's registry: one key below
// HKEY_CURRENT_USER, a subkey per section, each setting a string value.
// Texts are UTF-8 here; a text QSettings would read as a variant ("@...")
// is escaped as QSettings escapes it, so either reads what the other wrote.
class RegistryStore
{
public:
    // path below HKEY_CURRENT_USER, such as "Software\\RUD".
    explicit RegistryStore(std::string path);

    struct Entry
    {
        std::string section;
        std::string name;
        std::string text;
    };

    struct Failure
    {
        std::string where;  // the key that refused, with its root
        std::string reason; // the system's words
    };

    // The stored text, or nothing when the value is absent or not a text
    // or a number, or its section or name is not valid UTF-8.
    std::optional<std::string> read(const std::string &section, const std::string &name) const;

    // Writes the values in the order given, which the registry keeps and
    // shows. Should one fail, the values written before it are put back as
    // they were, and keys it made are removed again. A section, name or
    // text that is not valid UTF-8 fails the save before anything is written.
    std::optional<Failure> write(const std::vector<Entry> &entries) const;

    // "HKEY_CURRENT_USER\\" and the path.
    std::string location() const;

private:
    std::string m_path;
};

#endif

#endif
