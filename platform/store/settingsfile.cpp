/*
 * Reads a whole settings file into memory, optionally under shared locks, and can carry its owner,
 * mode and extended attributes over to another open file. read checks the path, opens it, checks
 * the open file again, takes the locks unless lockWait is negative, and then reads the bytes. With
 * locks, the handle stays open in the returned object and holds them until that object is
 * destroyed or assigned over. keepAttributesOn relies on such a locked read, as the extended
 * attributes are gathered only then.
 */
#include "platform/store/settingsfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string systemReason(int error)
{
    return std::strerror(error);
}

// Names of the extended attributes of the open file; empty where the file
// system has none.
std::vector<std::string> attributeNames(int handle)
{
    std::vector<std::string> names;
    std::vector<char> list;
    for (;;) {
        // Without a buffer the call gives the size needed. If the list grows before the second
        // call, that fails with ERANGE and the loop asks again.
        const ssize_t size = ::flistxattr(handle, nullptr, 0);
        if (size <= 0)
            return names;
        list.resize(std::size_t(size));
        const ssize_t got = ::flistxattr(handle, list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE)
            return names;
    }
    // Each name ends with a zero: for user.a followed by user.b, the first has 6 characters and
    // the next starts at 7.
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

std::optional<std::string> attributeValue(int handle, const std::string &name)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(handle, name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(std::size_t(size), '\0');
        const ssize_t got = ::fgetxattr(handle, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// Shared locks of both kinds other writers may take: flock() and the
// fcntl() record locks that lockf() also takes.
bool tryShareLocks(int handle)
{
    if (::flock(handle, LOCK_SH | LOCK_NB) != 0)
        return false;
    // Zero in l_start and l_len covers the whole file however far it grows, and F_OFD_SETLK
    // demands an l_pid of 0.
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    // Locks of the open file itself, so that no other close in this
    // process drops them.
    if (::fcntl(handle, F_OFD_SETLK, &whole) == 0)
        return true;
    ::flock(handle, LOCK_UN);
    return false;
}

} // namespace

SettingsFile SettingsFile::read(const std::string &path, std::size_t limit, int lockWait)
{
    SettingsFile file;
    // The common way out for a refusal. The error arrives by value, so the close here cannot
    // change the errno being reported.
    const auto refuse = [&](State state, int error = 0) {
        if (file.m_handle >= 0)
            ::close(file.m_handle);
        file.m_handle = -1;
        file.m_state = state;
        file.m_bytes.clear();
        if (error != 0)
            file.m_reason = systemReason(error);
        return std::move(file);
    };

    // Looked at before it is opened: opening a device may do something.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a part of the path is not a folder, so nothing can exist below it.
        if (errno == ENOENT || errno == ENOTDIR)
            return refuse(State::Absent);
        return refuse(State::Unreadable, errno);
    }
    if (S_ISDIR(info.st_mode))
        return refuse(State::Folder);
    if (!S_ISREG(info.st_mode))
        return refuse(State::NotRegular);
    if (std::uintmax_t(info.st_size) > limit)
        return refuse(State::TooLarge);

    // Without blocking, in case a pipe has taken the file's place since.
    file.m_handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.m_handle < 0) {
        if (errno == ENOENT)
            return refuse(State::Absent);
        return refuse(State::Unreadable, errno);
    }
    // The path may by now lead to another file than the one looked at, so the type is checked
    // again. From here info describes the open file.
    if (::fstat(file.m_handle, &info) != 0)
        return refuse(State::Unreadable, errno);
    if (S_ISDIR(info.st_mode))
        return refuse(State::Folder);
    if (!S_ISREG(info.st_mode))
        return refuse(State::NotRegular);

    if (lockWait >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWait);
        // One try is always made, so a wait of 0 gives Busy at once when a lock is held elsewhere.
        // With 25, tries come at about 0, 10, 20 and 30 ms.
        while (!tryShareLocks(file.m_handle)) {
            // These are the codes for a lock held by someone else; waiting would not cure other
            // errors.
            if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES)
                return refuse(State::Unreadable, errno);
            if (std::chrono::steady_clock::now() >= deadline)
                return refuse(State::Busy);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // One byte past the limit tells a file that grew since it was looked at.
    std::string bytes(std::min<std::size_t>(std::size_t(info.st_size), limit) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        // A file of 100 bytes starts with a buffer of 101, so the read after its last byte still
        // has room and returns 0 for the end. Should it have grown, the buffer doubles, up to
        // limit + 1; with a limit of 100, a filled 101st byte means TooLarge.
        if (done == bytes.size()) {
            if (done > limit)
                return refuse(State::TooLarge);
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(file.m_handle, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return refuse(State::Unreadable, errno);
        }
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    bytes.resize(done);
    file.m_bytes = std::move(bytes);
    file.m_state = State::Regular;
    file.m_owner = info.st_uid;
    file.m_group = info.st_gid;
    // Keeps the permission, set-id and sticky bits without the file type: 0100644 becomes 0644.
    file.m_mode = info.st_mode & 07777;

    if (lockWait >= 0) {
        for (const std::string &name : attributeNames(file.m_handle)) {
            if (std::optional<std::string> value = attributeValue(file.m_handle, name))
                file.m_attributes.emplace_back(name, std::move(*value));
        }
    } else {
        ::close(file.m_handle);
        file.m_handle = -1;
    }
    return file;
}

// Leaves -1 behind, so that just one object closes the handle and thereby drops the locks.
SettingsFile::SettingsFile(SettingsFile &&other) noexcept
    : m_state(other.m_state), m_bytes(std::move(other.m_bytes)), m_reason(std::move(other.m_reason)),
      m_handle(std::exchange(other.m_handle, -1)), m_owner(other.m_owner), m_group(other.m_group),
      m_mode(other.m_mode), m_attributes(std::move(other.m_attributes))
{
}

SettingsFile &SettingsFile::operator=(SettingsFile &&other) noexcept
{
    if (this != &other) {
        // Gives up this object's own locks before taking over the other's handle.
        if (m_handle >= 0)
            ::close(m_handle);
        m_state = other.m_state;
        m_bytes = std::move(other.m_bytes);
        m_reason = std::move(other.m_reason);
        m_handle = std::exchange(other.m_handle, -1);
        m_owner = other.m_owner;
        m_group = other.m_group;
        m_mode = other.m_mode;
        m_attributes = std::move(other.m_attributes);
    }
    return *this;
}

SettingsFile::~SettingsFile()
{
    if (m_handle >= 0)
        ::close(m_handle); // and with it the locks
}

// Stops at the first problem, so when a reason is returned the new file may already carry some of
// the changes.
std::optional<std::string> SettingsFile::keepAttributesOn(int handle) const
{
    struct stat now {};
    if (::fstat(handle, &now) != 0)
        return "its owner and group could not be kept: " + systemReason(errno);
    // Without a difference no fchown is tried, so a user who may not change owners can still pass.
    if ((now.st_uid != m_owner || now.st_gid != m_group) && ::fchown(handle, m_owner, m_group) != 0)
        return "its owner and group could not be kept: " + systemReason(errno);

    // The new file may have been given attributes of its own (a default
    // ACL of the folder): only the old file's stay. The system's security
    // labels are the system's to give.
    const auto kept = [this](const std::string &name) {
        return std::any_of(m_attributes.begin(), m_attributes.end(),
                           [&name](const auto &attribute) { return attribute.first == name; });
    };
    for (const std::string &name : attributeNames(handle)) {
        if (!kept(name) && name.rfind("security.", 0) != 0 && ::fremovexattr(handle, name.c_str()) != 0)
            return "its extended attribute " + name + " could not be kept: " + systemReason(errno);
    }
    for (const auto &[name, value] : m_attributes) {
        if (::fsetxattr(handle, name.c_str(), value.data(), value.size(), 0) != 0) {
            // Saved because attributeValue may overwrite errno. A refused write is no problem when
            // the new file already has the same value.
            const int error = errno;
            if (attributeValue(handle, name) != value)
                return "its extended attribute " + name + " could not be kept: " + systemReason(error);
        }
    }
    // Last: a change of owner clears the set-id bits, and the mode is the
    // ACL's mask too.
    if (::fchmod(handle, m_mode) != 0)
        return "its permissions could not be kept: " + systemReason(errno);
    return std::nullopt;
}
