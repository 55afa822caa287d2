#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace zarvelo::protocol {

// The key and certificate this device serves with and presents to peers.
struct TlsIdentity
{
    QSslKey privateKey;
    QSslCertificate certificate;
};

// SHA-1 over the certificate's DER bytes, 40 lower-case hex digits: the name a peer goes by.
QString sha1Fingerprint(const QSslCertificate &certificate);

} // namespace zarvelo::protocol
