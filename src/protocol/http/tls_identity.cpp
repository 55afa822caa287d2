/*
 * Turns a certificate into its hex fingerprint text; a null certificate gives an empty string, not
 * a hash.
 */
#include "protocol/http/tls_identity.h"

#include <QCryptographicHash>

namespace zarvelo::protocol {

QString sha1Fingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha1).toHex());
}

} // namespace zarvelo::protocol
