/*
 * Answers registry reads for a single key and value by searching a list of folders for a candidate
 * program. openKey() succeeds only if that search finds something, and queryValue() searches
 * again, so a key opened earlier can still give FileNotFound once the program has gone. No state
 * is kept between calls: the key is a constant, and closing it has nothing to release.
 */
#include "platform/pathregistry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr char ToolKeyPath[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char ToolValueName[] = "PATH";
// The one key this registry can open.
constexpr Registry::Key ToolKey = 1;

#ifdef _WIN32
constexpr char ListSeparator = ';';
#else
constexpr char ListSeparator = ':';
#endif

// Registry names compare without regard to ASCII case.
bool sameName(const std::string &a, const char *b)
{
    const std::size_t length = std::strlen(b);
    // With equal lengths the loop can index both texts by the same i.
    if (a.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// status() follows symbolic links, so a link to a program counts and a dangling one does not.
// Outside Windows any one execute bit is enough, even one that does not apply to this user.
bool isProgram(const std::filesystem::path &file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::is_regular_file(status))
        return false;
#ifdef _WIN32
    return true;
#else
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
#endif
}

} // namespace

// Leaves m_searchPath unset, which makes findTool() read PATH from the environment at each search.
PathRegistry::PathRegistry() : m_candidates(defaultCandidates()) { }

// A search path given here replaces PATH even when it is empty; an empty one finds nothing.
PathRegistry::PathRegistry(std::string searchPath, std::vector<std::string> candidates)
    : m_searchPath(std::move(searchPath)), m_candidates(std::move(candidates))
{
}

std::vector<std::string> PathRegistry::defaultCandidates()
{
    return { "hardinfo2", "hardinfo", "kinfocenter" };
}

std::string PathRegistry::findTool() const
{
    std::string searchPath;
    if (m_searchPath) {
        searchPath = *m_searchPath;
    } else if (const char *variable = std::getenv("PATH")) {
        searchPath = variable;
    }

    // Candidates in order of preference, each over the whole search path.
    for (const std::string &candidate : m_candidates) {
        std::string::size_type begin = 0;
        // The last entry has no separator after it, so its end is the text's size and begin then
        // steps past that to stop the loop. "/a:/b" (size 5) gives entries at 0 and 3, then begin
        // is 6.
        while (begin <= searchPath.size()) {
            std::string::size_type end = searchPath.find(ListSeparator, begin);
            if (end == std::string::npos)
                end = searchPath.size();
            const std::string folder = searchPath.substr(begin, end - begin);
            begin = end + 1;
            // An empty entry would mean the current folder, which a launcher
            // started from anywhere should not depend on.
            if (folder.empty())
                continue;
            const std::filesystem::path file = std::filesystem::path(folder) / candidate;
            if (isProgram(file))
                return file.string();
        }
    }
    return std::string();
}

std::int32_t PathRegistry::openKey(std::uint32_t root, const std::string &path, std::uint32_t, std::uint32_t,
                                   Key &key) const
{
    key = 0;
    // The disk is searched last, only when root and path already match.
    if (root != LocalMachine || !sameName(path, ToolKeyPath) || findTool().empty())
        return FileNotFound;
    key = ToolKey;
    return Success;
}

std::int32_t PathRegistry::queryValue(Key key, const std::string &name, std::uint32_t &type,
                                      unsigned char *data, std::uint32_t &size) const
{
    if (key != ToolKey || !sameName(name, ToolValueName))
        return FileNotFound;
    const std::string tool = findTool();
    if (tool.empty())
        return FileNotFound;

    // Stored as REG_SZ: the text and its terminating zero.
    const std::uint32_t needed = static_cast<std::uint32_t>(tool.size() + 1);
    type = TypeString;
    if (data == nullptr) {
        size = needed;
        return Success;
    }
    // The terminating zero counts: "/usr/bin/hardinfo" has 17 characters and needs 18 bytes, so a
    // buffer of 17 gets MoreData with size set to 18, and data stays untouched.
    if (needed > size) {
        size = needed;
        return MoreData;
    }
    std::memcpy(data, tool.c_str(), needed);
    size = needed;
    return Success;
}

std::int32_t PathRegistry::closeKey(Key) const
{
    return Success;
}
