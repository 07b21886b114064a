#ifndef VRILLANE_SETTINGSFILE_H
#define VRILLANE_SETTINGSFILE_H

#ifndef _WIN32

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The settings file on disk, as start-up and saves may use it: only a
// regular file of bounded size is read, without ever waiting on a pipe or opening a
// device, and a save gives the file that replaces it everything the old
// one had besides its bytes.
class SettingsFile
{
public:
    enum class State {
        Absent,     // nothing there (or no folder to hold it)
        Regular,    // read whole
        Folder,     // a folder in the file's place
        NotRegular, // a pipe, a device, a socket, or a link to one
        TooLarge,   // more than the limit
        Unreadable, // the system refused; reason() says why
        Busy,       // another program holds a lock on it (only when locking)
    };

    // Reads the file at path. With lockWait (milliseconds) the file stays
    // open, under shared flock() and fcntl() locks, until this object goes:
    // programs that take those locks to write it wait meanwhile, and while
    // one holds them this waits at most lockWait before the file is Busy.
    static SettingsFile read(const std::string &path, std::size_t limit, int lockWait = -1);

    SettingsFile(SettingsFile &&other) noexcept;
    SettingsFile &operator=(SettingsFile &&other) noexcept;
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    State state() const { return m_state; }
    const std::string &bytes() const { return m_bytes; }
    const std::string &reason() const { return m_reason; }

    // Gives the new file open at handle this file's owner, group, mode and
    // extended attributes (its ACL among them). Nothing when all are kept;
    // else what could not be kept, with the system's reason.
    std::optional<std::string> keepAttributesOn(int handle) const;

private:
    SettingsFile() = default;

    State m_state = State::Absent;
    std::string m_bytes;
    std::string m_reason;
    int m_handle = -1;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    unsigned m_mode = 0;
    std::vector<std::pair<std::string, std::string>> m_attributes; // name, value
};

#endif

#endif
