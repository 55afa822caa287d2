/*
 * Makes an RSA key and a certificate signed by that same key, writes both as PEM into memory, then
 * loads the PEM into Qt's types. A caller thus gets the same pair in both forms. Failure to
 * generate, sign or load throws std::runtime_error.
 */
#include "support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace zarvelo::test {

namespace {

// The pointer leads into the BIO's own buffer, so the bytes are copied before the BIO is freed.
QByteArray drain(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

} // namespace

TestCertificate makeTestCertificate(const QString &commonName)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert)
        throw std::runtime_error("test key generation failed");
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago, which tolerates small clock differences, until 30 days from now
    // (3600 * 24 * 30 = 2,592,000 seconds).
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. This has to come before signing, because the
    // signature covers the names, dates and public key.
    X509_set_issuer_name(cert.get(), name);
    if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
        throw std::runtime_error("test certificate signing failed");

    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher is given, so the key is written unencrypted and loads without a passphrase.
    PEM_write_bio_PrivateKey_traditional(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr);
    PEM_write_bio_X509(certBio.get(), cert.get());

    TestCertificate result;
    result.keyPem = drain(keyBio.get());
    result.certificatePem = drain(certBio.get());
    result.key = QSslKey(result.keyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    result.certificate = QSslCertificate(result.certificatePem, QSsl::Pem);
    // Qt reports unreadable PEM through null objects, so this check also catches a failed write
    // above.
    if (result.key.isNull() || result.certificate.isNull())
        throw std::runtime_error("test certificate could not be loaded");
    return result;
}

} // namespace zarvelo::test
