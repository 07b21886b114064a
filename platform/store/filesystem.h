#ifndef VRILLANE_FILESYSTEM_H
#define VRILLANE_FILESYSTEM_H

#include <optional>
#include <string>

// The file system calls a save needs beyond Qt: the user's home folder
// from the password database, checked syncs, write checks and folders.
namespace Platform {

// The home folder the password database gives the current user; nothing
// when the user has no entry or the entry has no folder (and on Windows).
std::optional<std::string> passwordHomeFolder();

// Flushes an open file's data to the disk. Nothing on success, else the
// system's reason.
std::optional<std::string> syncToDisk(int handle);

// Makes a rename in this folder durable, as far as the system allows.
void syncFolder(const std::string &path);

// Why this process may not write the file, or make or remove files in
// the folder; nothing when it may. Unlike permission bits, which root
// passes, a read-only mount or an immutable file stops anyone.
std::optional<std::string> writeProblem(const std::string &path, bool folder);

// Makes the folder and its parents where missing. Nothing on success,
// else the system's reason.
std::optional<std::string> makeFolder(const std::string &path);

} // namespace Platform

#endif
