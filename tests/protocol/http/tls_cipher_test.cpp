// Which TLS suites the program's server and client agree to, checked with real handshakes
// against a plain OpenSSL peer that offers exactly one suite.
#include "protocol/http/tls_channel.h"
#include "protocol/https_fixture.h"
#include "protocol/tls_channel_support.h"
#include "support/tls_suite_probe.h"

#include <QTcpServer>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace zarvelo::test {
namespace {

using protocol::TlsChannel;

// Turns a Qt-side identity into the OpenSSL objects that a context needs. The certificate travels
// as DER and the key as PEM. Both SSL_CTX_use calls take their own reference, so the local handles
// are freed at the end and the context stays usable.
void useIdentity(SSL_CTX *ctx, const TestCertificate &identity)
{
    const QByteArray der = identity.certificate.toDer();
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets this separate one;
    // `der` must stay alive until parsing is done.
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *certificate = d2i_X509(nullptr, &bytes, long(der.size()));
    const QByteArray pem = identity.key.toPem();
    // The memory BIO reads straight from `pem` without copying, so `pem` has to outlive it.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    EXPECT_EQ(SSL_CTX_use_certificate(ctx, certificate), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey(ctx, key), 1);
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(bio);
}

TEST(TlsSuites, TheServerAgreesOnlyToForwardSecretAeadSuites)
{
    DescriptorListener listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    for (const SuiteOffer &offer : kSuiteOffers) {
        SCOPED_TRACE(offer.suite);
        SslContext ctx = offeringOnly(offer, false);
        ASSERT_TRUE(ctx);
        const int fd = connectLoopback(listener.serverPort());
        ASSERT_GE(fd, 0);
        // The descriptor of the previous round is dropped here. The new connection is not lost,
        // because it is only handed over once runUntil turns the event loop.
        listener.accepted.clear();
        ASSERT_TRUE(runUntil([&] { return !listener.accepted.empty(); }));
        auto server = TlsChannel::accept(listener.accepted.front(),
                                         configOf(serverCertificate(), QSslSocket::QueryPeer));
        // The server's handshake runs on its own thread; this one plays the caller.
        const auto suite = handshakeOn(ctx.get(), fd, false);
        EXPECT_EQ(suite.has_value(), offer.agreed);
        if (offer.agreed) {
            EXPECT_EQ(suite.value_or(""), offer.suite);
            EXPECT_TRUE(runUntil([&] { return server->isEncrypted(); }));
        } else {
            // Waiting for isClosed matters: isEncrypted is also false while a handshake is still
            // running, so that check alone would not prove a refusal.
            EXPECT_TRUE(runUntil([&] { return server->isClosed(); }));
            EXPECT_FALSE(server->isEncrypted());
        }
        ::close(fd);
    }
}

TEST(TlsSuites, TheClientAgreesOnlyToForwardSecretAeadSuites)
{
    for (const SuiteOffer &offer : kSuiteOffers) {
        SCOPED_TRACE(offer.suite);
        SslContext ctx = offeringOnly(offer, true);
        ASSERT_TRUE(ctx);
        useIdentity(ctx.get(), serverCertificate());
        // The port is left at zero, so the system picks a free one at bind; getsockname writes it
        // back into `at`, from where connectTo takes it.
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(at);
        ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr *>(&at), sizeof(at)), 0);
        ASSERT_EQ(::listen(listening, 1), 0);
        ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr *>(&at), &length), 0);
        // The connection stays open until the client has told how its handshake ended.
        std::promise<void> told;
        auto released = told.get_future();
        // accept and the handshake block, so they get a thread of their own while this one keeps
        // turning the event loop for the client.
        auto served = std::async(std::launch::async, [&] {
            const int fd = ::accept(listening, nullptr, nullptr);
            auto suite = handshakeOn(ctx.get(), fd, true);
            released.wait_for(std::chrono::seconds(30));
            ::close(fd);
            return suite;
        });
        auto client = TlsChannel::connectTo(QStringLiteral("127.0.0.1"), ntohs(at.sin_port),
                                            configOf(clientCertificate(), QSslSocket::VerifyNone));
        const bool ended =
            runUntil([&] { return client->isEncrypted() || client->isClosed(); });
        // This comes before the assertion on purpose. Leaving the test destroys `served`, which
        // waits for its task, and an untold task would sit out its 30 seconds.
        told.set_value();
        ASSERT_TRUE(ended);
        // The server's side decides: its handshake ends only on a suite the client offered.
        const auto suite = served.get();
        EXPECT_EQ(suite.has_value(), offer.agreed);
        if (offer.agreed)
            EXPECT_EQ(suite.value_or(""), offer.suite);
        else
            EXPECT_FALSE(client->isEncrypted());
        client.reset();
        ::close(listening);
    }
}

} // namespace
} // namespace zarvelo::test
