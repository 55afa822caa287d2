/*
 * Creates a self-signed RSA identity, keeps it as bare Base64 text and turns that text back into
 * PEM, Qt and OpenSSL objects. generateSecurityContext stores the DER of key and certificate
 * without PEM markers, and the PEM helpers put the markers back just before Qt parses the text.
 * The fingerprint is taken over the decoded DER, so markers and line breaks do not change it.
 * Failures during creation throw SecurityError, while privateKeyMatchesCertificate answers false
 * for input it cannot read.
 */
#include "core/security_context.h"

#include "core/app_info.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

namespace zarvelo::core {
namespace {

// With these deleters a throw halfway through generation still releases the OpenSSL objects built
// so far.
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct X509Free
{
    void operator()(X509 *cert) const { X509_free(cert); }
};
struct NameFree
{
    void operator()(X509_NAME *name) const { X509_NAME_free(name); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using NamePtr = std::unique_ptr<X509_NAME, NameFree>;

constexpr int kValidityDays = 15330;

// Fits only calls that report success as exactly 1. X509_sign returns a length and
// X509_time_adj_ex a pointer, so their results are tested separately.
void check(int ok, const char *what)
{
    if (ok != 1)
        throw SecurityError(std::string("creating the security identity failed: ") + what);
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7f)
            return false;
    }
    return true;
}

// OpenSSL's string-type guessing refuses empty values, so each value goes in with its
// type given outright: PrintableString for ASCII (the empty text included), else UTF8String.
void addNameEntry(X509_NAME *name, const char *field, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    const int type = isAscii(bytes) ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
    // The -1 and 0 append the value as a new component at the end, so the order of calls is the
    // order in the subject.
    check(X509_NAME_add_entry_by_txt(name, field, type,
                                     reinterpret_cast<const unsigned char *>(bytes.constData()),
                                     int(bytes.size()), -1, 0),
          "subject name");
}

QByteArray derOfCertificate(X509 *cert)
{
    // The first call only measures. The second writes and moves its pointer past the end, which is
    // why it gets a separate variable instead of the array's own pointer.
    const int length = i2d_X509(cert, nullptr);
    if (length <= 0)
        throw SecurityError("creating the security identity failed: certificate encoding");
    QByteArray der(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(cert, &out);
    return der;
}

QByteArray base64OfPrivateKey(EVP_PKEY *key)
{
    // Starting from null makes OpenSSL allocate the buffer, which this function then has to free.
    unsigned char *der = nullptr;
    // For an RSA key this is the PKCS#1 RSAPrivateKey structure.
    const int length = i2d_PrivateKey(key, &der);
    if (length <= 0)
        throw SecurityError("creating the security identity failed: key encoding");
    QByteArray bytes(reinterpret_cast<const char *>(der), length);
    // The buffer holds the private key, so it is overwritten before it is freed; the copy in bytes
    // is wiped too, but only after the Base64 text has been made from it.
    OPENSSL_clear_free(der, std::size_t(length));
    QByteArray body = bytes.toBase64();
    bytes.fill('\0');
    return body;
}

std::optional<QByteArray> decodeBase64(const QString &body)
{
    const auto result =
        QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, so it is turned away explicitly.
    if (!result || body.isEmpty())
        return std::nullopt;
    return *result;
}

// Cuts the body into lines of 64 characters: 150 characters give 64, 64 and 22. The separator goes
// only between body lines; the breaks next to the markers are a plain newline for both kinds.
QString pemText(const char *label, const QString &body, const QString &lineSeparator)
{
    QStringList lines;
    for (qsizetype at = 0; at < body.size(); at += 64)
        lines << body.mid(at, 64);
    return QStringLiteral("-----BEGIN %1-----\n").arg(QLatin1String(label)) +
           lines.join(lineSeparator) +
           QStringLiteral("\n-----END %1-----").arg(QLatin1String(label));
}

} // namespace

QString certificateCommonName()
{
    // The catalogue's application name, which is the same text in every UI language.
    return applicationName();
}

StoredSecurityContext generateSecurityContext(const QString &commonName)
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t(2048)));
    if (!key)
        throw SecurityError("creating the security identity failed: key generation");

    X509Ptr cert(X509_new());
    NamePtr name(X509_NAME_new());
    if (!cert || !name)
        throw SecurityError("creating the security identity failed: out of memory");
    addNameEntry(name.get(), "CN", commonName);
    for (const char *field : {"O", "OU", "L", "ST", "C"})
        addNameEntry(name.get(), field, QString());

    check(X509_set_version(cert.get(), X509_VERSION_3), "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1), "serial number");
    check(X509_set_subject_name(cert.get(), name.get()), "subject");
    // Issuer and subject are the same name because the certificate is signed with its own key.
    check(X509_set_issuer_name(cert.get(), name.get()), "issuer");
    // Both dates are counted from one clock reading, so they lie exactly kValidityDays apart.
    time_t now = time(nullptr);
    if (!X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, 0, &now) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidityDays, 0, &now))
        throw SecurityError("creating the security identity failed: validity");
    check(X509_set_pubkey(cert.get(), key.get()), "public key");
    // The signature covers the fields set above, so signing has to come last; a field changed
    // afterwards would invalidate it.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw SecurityError("creating the security identity failed: signature");

    const QByteArray der = derOfCertificate(cert.get());
    StoredSecurityContext context;
    context.privateKey = QString::fromLatin1(base64OfPrivateKey(key.get()));
    context.certificate = QString::fromLatin1(der.toBase64());
    // Hashes the same bytes that certificateFingerprint decodes from the stored certificate, so
    // both give the same lowercase hex text.
    context.certificateHash =
        QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex());
    return context;
}

QString pemBody(const QString &pem)
{
    QString text = pem;
    // A carriage return left at a line's end would get into the body and make the strict Base64
    // decoding fail.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString body;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QStringLiteral("-----")))
            continue;
        body += line;
    }
    return body;
}

// Takes a PEM text or a bare Base64 body, since pemBody leaves a body without markers as it is.
// Empty text throws.
QString certificateFingerprint(const QString &certificate)
{
    const auto der = decodeBase64(pemBody(certificate));
    if (!der)
        throw SecurityError("the certificate is not valid Base64");
    return QString::fromLatin1(QCryptographicHash::hash(*der, QCryptographicHash::Sha1).toHex());
}

QString toPemRsaPrivateKey(const QString &privateKeyBody)
{
    return pemText("RSA PRIVATE KEY", privateKeyBody, QStringLiteral("\n"));
}

QString toPemCertificate(const QString &certificateBody)
{
    return pemText("CERTIFICATE", certificateBody, QStringLiteral("\r\n"));
}

// Text that Qt cannot parse gives a null key, not an exception, so callers have to check isNull.
QSslKey sslKeyOf(const StoredSecurityContext &context)
{
    return QSslKey(toPemRsaPrivateKey(context.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem,
                   QSsl::PrivateKey);
}

QSslCertificate sslCertificateOf(const StoredSecurityContext &context)
{
    return QSslCertificate(toPemCertificate(context.certificate).toLatin1(), QSsl::Pem);
}

bool privateKeyMatchesCertificate(const StoredSecurityContext &context)
{
    const auto keyDer = decodeBase64(context.privateKey);
    const auto certDer = decodeBase64(context.certificate);
    if (!keyDer || !certDer)
        return false;
    // The d2i functions advance the pointer they are given, so each gets a local one; the decoded
    // arrays must stay alive until parsing is done.
    const auto *keyIn = reinterpret_cast<const unsigned char *>(keyDer->constData());
    PkeyPtr key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &keyIn, long(keyDer->size())));
    const auto *certIn = reinterpret_cast<const unsigned char *>(certDer->constData());
    X509Ptr cert(d2i_X509(nullptr, &certIn, long(certDer->size())));
    const bool matches = key && cert && X509_check_private_key(cert.get(), key.get()) == 1;
    // A failed parse leaves entries on the thread's error queue, where a later TLS call
    // would find them and take them for its own failure.
    ERR_clear_error();
    return matches;
}

} // namespace zarvelo::core
