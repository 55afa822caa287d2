#pragma once

#include "core/peer_dtos.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zarvelo::discovery {

// "F10|<fingerprint>|<port>", or "F10|<fingerprint>|exit" when `port` is none (this
// instance leaves), as UTF-8 without terminator.
QByteArray buildAnnouncement(const QString &fingerprint, std::optional<int> port);

// What a received datagram says.
struct ParsedAnnouncement
{
    enum class Kind {
        Ignored,     // fewer than three fields, or a first field that does not begin with "F"
        NotUtf8,     // the payload is not valid UTF-8
        Join,        // a peer is there: `port` is 1..65535
        InvalidPort, // a third field that is neither "exit" nor a port 1..65535
        Exit,        // the peer leaves
    };

    Kind kind = Kind::Ignored;
    QString fingerprint;
    int port = 0;
    QString portText; // the third field as received
};

// Reads a datagram strictly: later fields beyond the third are allowed and ignored, so
// newer peers may add some. The own-fingerprint check is the caller's.
ParsedAnnouncement parseAnnouncement(const QByteArray &payload);

} // namespace zarvelo::discovery
