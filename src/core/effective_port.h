#pragma once

#include <QtGlobal>

namespace zarvelo::core {

inline constexpr quint16 kDefaultPort = 49284;

// The port to listen on, connect to or announce for a port read from the settings. A
// stored port outside 1..65535 (0 included, which would mean "any port" to a socket and
// is useless to a peer) stands for the default port.
constexpr quint16 effectivePort(qint64 storedPort)
{
    return storedPort >= 1 && storedPort <= 65535 ? quint16(storedPort) : kDefaultPort;
}

} // namespace zarvelo::core
