/*
 * Builds the text by hand so that the certificate and its hash appear but the private key never
 * does.
 */
#include "core/stored_security_context.h"

namespace zarvelo::core {

QString StoredSecurityContext::toText() const
{
    return QStringLiteral("StoredSecurityContext(privateKey: <hidden>, certificate: ") + certificate
           + QStringLiteral(", certificateHash: ") + certificateHash + QLatin1Char(')');
}

} // namespace zarvelo::core
