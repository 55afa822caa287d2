#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace zarvelo::discovery {

// Strict dotted-quad form: exactly four parts separated by ".", each one to three
// decimal digits with a value 0..255, read as a 32-bit number (first part highest).
// Nothing else parses: no spaces, signs, hex or shortened forms.
std::optional<std::uint32_t> parseIpv4(QStringView text);

inline bool isIpv4Address(QStringView text)
{
    return parseIpv4(text).has_value();
}

} // namespace zarvelo::discovery
