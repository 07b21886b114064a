/*
 * Wraps the system calls a save relies on, with separate branches for Windows and POSIX. In
 * syncToDisk, writeProblem and makeFolder an empty result means no problem and a text is the
 * reason for one, while in passwordHomeFolder an empty result means no folder was found. A durable
 * replace syncs the file's data before the rename and its folder after it.
 */
#include "platform/store/filesystem.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace Platform {

std::optional<std::string> passwordHomeFolder()
{
#ifdef _WIN32
    return std::nullopt;
#else
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit. The size is just a first guess, doubled below while
    // ERANGE says the entry did not fit.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry {};
    passwd *found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] == '\0')
        return std::nullopt;
    return std::string(found->pw_dir);
#endif
}

std::optional<std::string> syncToDisk(int handle)
{
#ifdef _WIN32
    if (::_commit(handle) == 0)
        return std::nullopt;
#else
    int result;
    do {
        // A signal can interrupt fsync, so EINTR means trying again.
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return std::nullopt;
#endif
    return std::string(std::strerror(errno));
}

void syncFolder(const std::string &path)
{
#ifdef _WIN32
    (void)path; // a rename on NTFS is journalled with the file
#else
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    // Some file systems cannot sync a folder; the rename stands regardless.
    (void)::fsync(folder);
    ::close(folder);
#endif
}

std::optional<std::string> writeProblem(const std::string &path, bool folder)
{
#ifdef _WIN32
    (void)path;
    (void)folder;
    return std::nullopt; // the save itself reports what stops it
#else
    // AT_EACCESS checks the effective user, as a real write does; changing a folder's entries also
    // needs search permission.
    if (::faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0)
        return std::nullopt;
    return std::string(std::strerror(errno));
#endif
}

std::optional<std::string> makeFolder(const std::string &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path), error);
    if (!error)
        return std::nullopt;
    return error.message();
}

} // namespace Platform
