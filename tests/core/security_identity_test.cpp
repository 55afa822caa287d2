#include "core/password_hash.h"
#include "core/security_context.h"

#include "support/async.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

using namespace zarvelo::core;

namespace {

QString readName(X509_NAME *name, int index, int *type)
{
    X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, index);
    ASN1_STRING *data = X509_NAME_ENTRY_get_data(entry);
    *type = ASN1_STRING_type(data);
    return QString::fromUtf8(reinterpret_cast<const char *>(ASN1_STRING_get0_data(data)),
                             ASN1_STRING_length(data));
}

std::unique_ptr<X509, decltype(&X509_free)> parseCertificate(const QString &body)
{
    const QByteArray der = QByteArray::fromBase64(body.toLatin1());
    const auto *in = reinterpret_cast<const unsigned char *>(der.constData());
    return {d2i_X509(nullptr, &in, long(der.size())), &X509_free};
}

} // namespace

TEST(PasswordHash, isTheLowerCaseSha1OfTheUtf8Bytes)
{
    const struct
    {
        QString password;
        const char *hash;
    } cases[] = {
        {QString(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QStringLiteral("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {QStringLiteral("0000"), "39dfa55283318d31afe5a3ff4a0e3253e2045e43"},
        // Not the digest of the UTF-16 units (5f1c93...), which a peer would not match.
        {QStringLiteral("Zürich"), "9b5ee41a2d0900fd6c2177616c90f64eee41b55a"},
        {QStringLiteral("пароль"), "5670b4358ae287fe8e74c2ff6f6293f905409077"},
        {QStringLiteral("密码🔑"), "90c65bc87bcf471ac80dbc714aa80c48978f0941"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hashPassword(c.password), QLatin1String(c.hash)) << c.password.toStdString();
}

TEST(SecurityIdentity, isAnRsa2048KeyWithASelfSignedCertificateNamedAfterTheProgram)
{
    const StoredSecurityContext identity = generateSecurityContext();

    for (const QString &body : {identity.privateKey, identity.certificate}) {
        EXPECT_FALSE(body.contains(QLatin1Char('\n')));
        EXPECT_FALSE(body.contains(QLatin1String("-----")));
    }
    EXPECT_EQ(identity.certificateHash.size(), 40);
    EXPECT_EQ(identity.certificateHash, identity.certificateHash.toLower());
    EXPECT_EQ(identity.certificateHash, certificateFingerprint(identity.certificate));
    EXPECT_TRUE(privateKeyMatchesCertificate(identity));

    auto cert = parseCertificate(identity.certificate);
    ASSERT_TRUE(cert);
    EXPECT_EQ(X509_get_version(cert.get()), X509_VERSION_3);
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(cert.get())), 1);
    EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_sha256WithRSAEncryption);
    EXPECT_EQ(X509_get_ext_count(cert.get()), 0);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert.get()), X509_get_issuer_name(cert.get())),
              0);
    EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(cert.get())), 1);

    X509_NAME *subject = X509_get_subject_name(cert.get());
    const int expectedNids[] = {
        NID_commonName,   NID_organizationName,    NID_organizationalUnitName,
        NID_localityName, NID_stateOrProvinceName, NID_countryName};
    ASSERT_EQ(X509_NAME_entry_count(subject), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(subject, i))),
                  expectedNids[i]);
        int type = 0;
        EXPECT_EQ(readName(subject, i, &type), i == 0 ? QStringLiteral("Zarvelo") : QString());
        EXPECT_EQ(type, V_ASN1_PRINTABLESTRING);
    }

    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert.get()),
                             X509_get0_notAfter(cert.get())),
              1);
    EXPECT_EQ(days, 15330);
    EXPECT_EQ(seconds, 0);

    EVP_PKEY *publicKey = X509_get0_pubkey(cert.get());
    EXPECT_EQ(EVP_PKEY_get_base_id(publicKey), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(publicKey), 2048);
    BIGNUM *exponent = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(publicKey, "e", &exponent), 1);
    EXPECT_EQ(BN_get_word(exponent), 65537u);
    BN_free(exponent);

    // PKCS#1 RSAPrivateKey: SEQUENCE { INTEGER 0, INTEGER modulus, ... }, not PKCS#8.
    const QByteArray keyDer = QByteArray::fromBase64(identity.privateKey.toLatin1());
    ASSERT_GT(keyDer.size(), 10);
    EXPECT_EQ(keyDer.mid(4, 3), QByteArray("\x02\x01\x00", 3));
    EXPECT_EQ(keyDer.at(7), '\x02');
}

TEST(SecurityIdentity, aCommonNameOutsideAsciiIsWrittenAsUtf8)
{
    auto cert = parseCertificate(generateSecurityContext(QStringLiteral("Zärvelo")).certificate);
    ASSERT_TRUE(cert);
    int type = 0;
    EXPECT_EQ(readName(X509_get_subject_name(cert.get()), 0, &type), QStringLiteral("Zärvelo"));
    EXPECT_EQ(type, V_ASN1_UTF8STRING);
}

TEST(SecurityIdentity, aKeyFromAnotherIdentityDoesNotMatchTheCertificate)
{
    const StoredSecurityContext a = generateSecurityContext();
    const StoredSecurityContext b = generateSecurityContext();
    EXPECT_NE(a.certificateHash, b.certificateHash);
    EXPECT_FALSE(privateKeyMatchesCertificate({b.privateKey, a.certificate, a.certificateHash}));
    EXPECT_FALSE(privateKeyMatchesCertificate({QStringLiteral("bm90IGEga2V5"), a.certificate, {}}));
    EXPECT_FALSE(privateKeyMatchesCertificate({a.privateKey, QStringLiteral("%%%"), {}}));
}

TEST(PemForms, bodyAndFingerprintIgnoreMarkersLineEndsAndBlankLines)
{
    const QString body = QString(130, QLatin1Char('A'));
    const QString certPem = toPemCertificate(body);
    EXPECT_EQ(certPem, QStringLiteral("-----BEGIN CERTIFICATE-----\n") +
                           QString(64, QLatin1Char('A')) + QStringLiteral("\r\n") +
                           QString(64, QLatin1Char('A')) +
                           QStringLiteral("\r\nAA\n-----END CERTIFICATE-----"));
    const QString keyPem = toPemRsaPrivateKey(body);
    EXPECT_EQ(keyPem, QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n") +
                          QString(64, QLatin1Char('A')) + QLatin1Char('\n') +
                          QString(64, QLatin1Char('A')) +
                          QStringLiteral("\nAA\n-----END RSA PRIVATE KEY-----"));

    EXPECT_EQ(pemBody(certPem), body);
    EXPECT_EQ(pemBody(keyPem), body);
    QString crlf = keyPem;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(pemBody(crlf + QStringLiteral("\r\n\r\n")), body);
    EXPECT_EQ(pemBody(body), body);

    const StoredSecurityContext identity = generateSecurityContext();
    EXPECT_EQ(certificateFingerprint(toPemCertificate(identity.certificate)),
              identity.certificateHash);
    EXPECT_THROW(certificateFingerprint(QStringLiteral("not*base64")), SecurityError);
}

// The stored identity, turned into the TLS forms, must really serve a handshake, and the
// peer must see the fingerprint this device announces.
TEST(SecurityIdentity, servesATlsHandshakeWhosePeerSeesTheStoredFingerprint)
{
    const StoredSecurityContext identity = generateSecurityContext();
    const QSslKey key = sslKeyOf(identity);
    const QSslCertificate certificate = sslCertificateOf(identity);
    ASSERT_FALSE(key.isNull());
    ASSERT_FALSE(certificate.isNull());

    QSslServer server;
    QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
    serverConfig.setPrivateKey(key);
    serverConfig.setLocalCertificate(certificate);
    serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(serverConfig);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)) << server.errorString().toStdString();

    QByteArray received;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QIODevice::readyRead, [&, peer] {
            received += peer->readAll();
            peer->write("pong");
        });
    });

    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    QString clientError;
    QObject::connect(&client, &QSslSocket::errorOccurred,
                     [&](QAbstractSocket::SocketError) { clientError = client.errorString(); });
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(zarvelo::test::runUntil([&] {
        return client.isEncrypted() || !clientError.isEmpty();
    })) << "no handshake";
    ASSERT_TRUE(client.isEncrypted()) << clientError.toStdString();

    const QString seen =
        QString::fromLatin1(client.peerCertificate().digest(QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(seen, identity.certificateHash);

    client.write("ping");
    QByteArray reply;
    QObject::connect(&client, &QIODevice::readyRead, [&] { reply += client.readAll(); });
    EXPECT_TRUE(zarvelo::test::runUntil([&] { return reply == "pong"; }));
    EXPECT_EQ(received, "ping");
}
