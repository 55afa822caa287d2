#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace zarvelo::test {

// A throw-away RSA key and self-signed certificate, for servers and clients in tests.
struct TestCertificate
{
    QSslKey key;
    QSslCertificate certificate;
    QByteArray keyPem;
    QByteArray certificatePem;
};

TestCertificate makeTestCertificate(const QString &commonName = QStringLiteral("test"));

} // namespace zarvelo::test
