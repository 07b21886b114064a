/*
 * Keeps keys and values in maps so that code written against Registry can be tested without
 * Windows. A test fills it with addKey() and setValue(); the tested code then gets a handle from
 * openKey(), reads through it with queryValue() and gives it back with closeKey(). Those three are
 * const, so the handles and the records of use are mutable.
 */
#ifndef VRILLANE_MEMORYREGISTRY_H
#define VRILLANE_MEMORYREGISTRY_H

#include "platform/launch/registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A registry in memory that answers as the Win32 one does (names without
// regard to case, MoreData past the buffer) and records how it was used.
class MemoryRegistry : public Registry
{
public:
    struct Value
    {
        std::uint32_t type;
        std::string data;
    };

    // operator[] makes the key if it is missing and leaves the values of an existing one alone.
    void addKey(std::uint32_t root, const std::string &path) { m_keys[{ root, folded(path) }]; }

    // The rights the user holds on every key, as a standard user holds only
    // KEY_READ under HKEY_LOCAL_MACHINE: an open asking for more is refused.
    void grantOnly(std::uint32_t access) { m_granted = access; }

    void setValue(std::uint32_t root, const std::string &path, const std::string &name, std::uint32_t type,
                  const std::string &data)
    {
        m_keys[{ root, folded(path) }][folded(name)] = Value { type, data };
    }

    std::int32_t openKey(std::uint32_t root, const std::string &path, std::uint32_t options,
                         std::uint32_t access, Key &key) const override
    {
        // Recorded before any check, so opens that fail are listed too.
        m_opened.push_back(path);
        m_lastOptions = options;
        m_lastAccess = access;
        key = 0;
        const auto found = m_keys.find({ root, folded(path) });
        if (found == m_keys.end())
            return FileNotFound;
        // Any bit outside the grant refuses the open: with KEY_READ (0x20019) granted, asking for
        // 0x2001b leaves 0x2.
        if ((access & ~m_granted) != 0)
            return AccessDenied;
        key = m_nextKey++;
        m_openKeys[key] = &found->second;
        return Success;
    }

    std::int32_t queryValue(Key key, const std::string &name, std::uint32_t &type, unsigned char *data,
                            std::uint32_t &size) const override
    {
        const auto open = m_openKeys.find(key);
        if (open == m_openKeys.end())
            return 6; // ERROR_INVALID_HANDLE
        m_queriedSizes.push_back(size);
        const auto value = open->second->find(folded(name));
        if (value == open->second->end())
            return FileNotFound;
        const auto needed = static_cast<std::uint32_t>(value->second.data.size());
        type = value->second.type;
        // A null data asks for the size alone and succeeds. A buffer too small is left untouched,
        // and size tells what is needed.
        if (data != nullptr && needed > size) {
            size = needed;
            return MoreData;
        }
        if (data != nullptr)
            std::memcpy(data, value->second.data.data(), needed);
        size = needed;
        return Success;
    }

    std::int32_t closeKey(Key key) const override
    {
        // Closing 0, the key a failed open leaves, succeeds; closing a handle twice does not.
        if (key != 0 && m_openKeys.erase(key) == 0)
            return 6; // ERROR_INVALID_HANDLE
        return Success;
    }

    // Every key path passed to openKey, in order.
    const std::vector<std::string> &openedPaths() const { return m_opened; }
    // Compares the path exactly as it was passed, case included, unlike the lookup in openKey().
    bool wasOpened(const std::string &path) const
    {
        return std::find(m_opened.begin(), m_opened.end(), path) != m_opened.end();
    }
    std::size_t openKeyCount() const { return m_openKeys.size(); }
    std::uint32_t lastOptions() const { return m_lastOptions; }
    std::uint32_t lastAccess() const { return m_lastAccess; }
    // The buffer sizes that queryValue was offered.
    const std::vector<std::uint32_t> &queriedSizes() const { return m_queriedSizes; }

private:
    using Values = std::map<std::string, Value>;

    static std::string folded(std::string text)
    {
        // tolower() is undefined for negative values, hence the cast to unsigned char first.
        for (char &c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    std::map<std::pair<std::uint32_t, std::string>, Values> m_keys;
    // Points into m_keys, whose nodes stay in place when further keys are added.
    mutable std::map<Key, const Values *> m_openKeys;
    mutable Key m_nextKey = 0x100;
    mutable std::vector<std::string> m_opened;
    mutable std::vector<std::uint32_t> m_queriedSizes;
    mutable std::uint32_t m_lastOptions = ~0u;
    mutable std::uint32_t m_lastAccess = 0;
    // All bits set: any access is granted until grantOnly() is called.
    std::uint32_t m_granted = ~0u;
};

#endif
