#ifndef VRILLANE_PATHREGISTRY_H
#define VRILLANE_PATHREGISTRY_H

#include "platform/launch/registry.h"

#include <optional>
#include <string>
#include <vector>

// A read-only registry for systems without one. It holds a single value:
// HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Shared Tools\MSINFO" "PATH", a
// REG_SZ with the full path of the first system information program found
// on the search path. Only absolute entries of the search path count (an
// empty or relative one would depend on the current folder), and only
// regular files the user may execute. The path keeps the system's bytes as
// they are, in whatever encoding: the launcher takes it as one program's
// path. Without such a program, and for every other key, it answers as for a
// missing key. The search runs on every look-up, so a tool installed while
// the program runs is found at the next click.
class PathRegistry : public Registry
{
public:
    // The PATH environment variable and defaultCandidates().
    PathRegistry();
    // A fixed search path (the PATH variable's syntax) and program names.
    PathRegistry(std::string searchPath, std::vector<std::string> candidates);

    // hardinfo2, hardinfo, kinfocenter: the order in which they are tried.
    static std::vector<std::string> defaultCandidates();

    // The full path of the first candidate found (an absolute entry of the
    // search path and the candidate's name), or the empty text.
    std::string findTool() const;

    std::int32_t openKey(std::uint32_t root, const std::string &path, std::uint32_t options,
                         std::uint32_t access, Key &key) const override;
    std::int32_t queryValue(Key key, const std::string &name, std::uint32_t &type, unsigned char *data,
                            std::uint32_t &size) const override;
    std::int32_t closeKey(Key key) const override;

private:
    std::optional<std::string> m_searchPath; // none: read PATH at each look-up
    std::vector<std::string> m_candidates;
};

#endif
