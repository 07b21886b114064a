#ifndef VRILLANE_GLOBAL_H
#define VRILLANE_GLOBAL_H

#include <cstdint>
#include <string>

class Registry;

namespace Global {

// Reads root\keyPath\valueName as text into valueText, asking the registry
// for nothing but the right to query values; texts are UTF-8. Returns -1
// when the value was read and 0 when it was not (valueText is then empty).
// Text values (REG_SZ) lose their terminating zero; 32-bit numbers
// (REG_DWORD) become signed decimal digits; any other type counts as read
// and leaves valueText as the caller passed it. Values of more than 1024
// bytes (in UTF-8 for texts) are not read. A value without data bytes raises
// RuntimeError::InvalidArgument for the caller to trap.
std::int16_t ReadRegistryValue(const Registry &registry, std::uint32_t root, const std::string &keyPath,
                               const std::string &valueName, std::string &valueText);

} // namespace Global

#endif
