#include "platform/launch/pathregistry.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char ToolKeyPath[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char ToolValueName[] = "PATH";
// The one key this registry can open.
constexpr Registry::Key ToolKey = 1;

// Registry names compare without regard to ASCII case.
bool sameName(const std::string &a, const char *b)
{
    const std::size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

#ifdef _WIN32
constexpr char ListSeparator = ';';
constexpr char PathSeparator = '\\';
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}
#else
constexpr char ListSeparator = ':';
constexpr char PathSeparator = '/';
bool isSeparator(char c)
{
    return c == '/';
}
#endif

// Only a folder given from the root names the same place whatever the
// current folder: "bin", "." and, on Windows, "\\Tools" and "C:Tools" do not.
bool isAbsoluteFolder(const std::string &folder)
{
#ifdef _WIN32
    const auto isDriveLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (folder.size() >= 3 && isDriveLetter(folder[0]) && folder[1] == ':' && isSeparator(folder[2]))
        return true;
    return folder.size() >= 2 && isSeparator(folder[0]) && isSeparator(folder[1]); // \\server\share
#else
    return !folder.empty() && folder.front() == '/';
#endif
}

// A regular file the user may start, asked of the system with the path's
// own bytes.
bool isProgram(const std::string &file)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
#else
    struct stat status {};
    return stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(file.c_str(), X_OK) == 0;
#endif
}

} // namespace

PathRegistry::PathRegistry() : m_candidates(defaultCandidates()) { }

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
        while (begin <= searchPath.size()) {
            std::string::size_type end = searchPath.find(ListSeparator, begin);
            if (end == std::string::npos)
                end = searchPath.size();
            const std::string folder = searchPath.substr(begin, end - begin);
            begin = end + 1;
            // An empty or relative entry would mean the current folder, which
            // a program started from anywhere must not depend on; a zero byte
            // would cut the path short in the system's calls.
            if (!isAbsoluteFolder(folder) || folder.find('\0') != std::string::npos)
                continue;
            // Joined as bytes: the name is handed on exactly as the system has it.
            std::string file = folder;
            if (!isSeparator(file.back()))
                file += PathSeparator;
            file += candidate;
            if (isProgram(file))
                return file;
        }
    }
    return std::string();
}

std::int32_t PathRegistry::openKey(std::uint32_t root, const std::string &path, std::uint32_t, std::uint32_t,
                                   Key &key) const
{
    key = 0;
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
