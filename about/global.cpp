#include "about/global.h"

#include "platform/launch/registry.h"
#include "app/runtimeerror.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr std::uint32_t BufferSize = 1024;
// Reading a value is all the reader does. A standard user may not write
// under HKEY_LOCAL_MACHINE, and a 64-bit program gets no registry
// virtualization there, so an open that also asked for write rights would be
// refused and System Info would fail for most users.
constexpr std::uint32_t OpenAccess = Registry::QueryValue;

// Closes the key however the reader leaves, including by the no-data error.
class KeyCloser
{
public:
    // Watches key, which the open call fills in later.
    explicit KeyCloser(const Registry &registry, const Registry::Key &key) : m_registry(registry), m_key(key) { }
    ~KeyCloser() { m_registry.closeKey(m_key); }
    KeyCloser(const KeyCloser &) = delete;
    KeyCloser &operator=(const KeyCloser &) = delete;

private:
    const Registry &m_registry;
    const Registry::Key &m_key;
};

} // namespace

namespace Global {

std::int16_t ReadRegistryValue(const Registry &registry, std::uint32_t root, const std::string &keyPath,
                               const std::string &valueName, std::string &valueText)
{
    Registry::Key key = 0;
    const KeyCloser closer(registry, key);

    if (registry.openKey(root, keyPath, 0, OpenAccess, key) != Registry::Success) {
        valueText.clear();
        return 0;
    }

    std::array<unsigned char, BufferSize> buffer {};
    std::uint32_t size = BufferSize;
    std::uint32_t type = 0;
    if (registry.queryValue(key, valueName, type, buffer.data(), size) != Registry::Success) {
        valueText.clear();
        return 0;
    }

    // There is no last character to look at in a value without data.
    if (size == 0)
        throw RuntimeError(RuntimeError::InvalidArgument, "registry value without data");

    // Only a terminating zero goes; any other zero byte stays part of the text.
    const std::uint32_t taken = std::min(size, BufferSize);
    const std::uint32_t length = buffer[taken - 1] == 0 ? taken - 1 : taken;

    if (type == Registry::TypeString) {
        valueText.assign(reinterpret_cast<const char *>(buffer.data()), length);
    } else if (type == Registry::TypeDword) {
        // Four bytes, least significant first; the buffer's zeros fill a short value.
        const std::uint32_t bits = std::uint32_t(buffer[0]) | std::uint32_t(buffer[1]) << 8
                | std::uint32_t(buffer[2]) << 16 | std::uint32_t(buffer[3]) << 24;
        valueText = std::to_string(static_cast<std::int32_t>(bits));
    }
    return -1;
}

} // namespace Global
