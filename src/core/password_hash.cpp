/*
 * Hashes the password in a single pass; an empty one still gives a full digest.
 */
#include "core/password_hash.h"

#include <QCryptographicHash>

namespace zarvelo::core {

QString hashPassword(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace zarvelo::core
