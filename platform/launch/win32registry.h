#ifndef VRILLANE_WIN32REGISTRY_H
#define VRILLANE_WIN32REGISTRY_H

#ifdef _WIN32

#include "platform/launch/registry.h"

// The Windows registry through advapi32's wide-character calls, so that key
// paths, value names and texts outside the ANSI code page read as they are.
class Win32Registry : public Registry
{
public:
    Win32Registry() = default;

    std::int32_t openKey(std::uint32_t root, const std::string &path, std::uint32_t options,
                         std::uint32_t access, Key &key) const override;
    std::int32_t queryValue(Key key, const std::string &name, std::uint32_t &type, unsigned char *data,
                            std::uint32_t &size) const override;
    std::int32_t closeKey(Key key) const override;
};

#endif

#endif
