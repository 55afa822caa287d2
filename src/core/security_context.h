#pragma once

#include "core/stored_security_context.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <stdexcept>

namespace zarvelo::core {

class SecurityError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The common name every certificate of this program carries.
QString certificateCommonName();

// A new RSA-2048 key pair and a self-signed certificate for it (serial 1, valid for
// 15330 days from now, subject and issuer CN = `commonName` with empty O, OU, L, ST and
// C). Throws SecurityError when the crypto library fails.
StoredSecurityContext generateSecurityContext(const QString &commonName = certificateCommonName());

// The Base64 body of a PEM text: the lines that are neither empty nor marker lines,
// joined. A bare body passes unchanged.
QString pemBody(const QString &pem);

// Lower-case hex SHA-1 of the certificate's DER bytes; accepts a PEM text or a bare
// Base64 body. Throws SecurityError when the body is not valid Base64.
QString certificateFingerprint(const QString &certificate);

// The PEM texts handed to TLS, built from the stored bodies.
QString toPemRsaPrivateKey(const QString &privateKeyBody);
QString toPemCertificate(const QString &certificateBody);

// The stored identity in the forms the TLS layer takes. A body that does not parse gives
// a null key or certificate.
QSslKey sslKeyOf(const StoredSecurityContext &context);
QSslCertificate sslCertificateOf(const StoredSecurityContext &context);

// Whether the stored private key parses and belongs to the public key of the stored
// certificate (which must parse too).
bool privateKeyMatchesCertificate(const StoredSecurityContext &context);

} // namespace zarvelo::core
