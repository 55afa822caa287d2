#pragma once

// A plain OpenSSL client that offers exactly one TLS suite, to learn which suites a server
// agrees to with a real handshake.

#include <QtGlobal>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

namespace zarvelo::test {

// Static RSA key exchange, finite-field DH, CBC and SHA-1 MACs are refused; ECDHE with an
// AEAD cipher, and TLS 1.3, are agreed.
struct SuiteOffer
{
    const char *suite;
    bool tls13;
    bool agreed;
};

inline constexpr SuiteOffer kSuiteOffers[] = {
    {"AES128-SHA", false, false},
    {"AES256-GCM-SHA384", false, false},
    {"AES128-GCM-SHA256", false, false},
    {"ECDHE-RSA-AES128-SHA", false, false},
    {"ECDHE-RSA-AES256-SHA384", false, false},
    {"DHE-RSA-AES128-GCM-SHA256", false, false},
    {"ECDHE-RSA-AES128-GCM-SHA256", false, true},
    {"ECDHE-RSA-AES256-GCM-SHA384", false, true},
    {"ECDHE-RSA-CHACHA20-POLY1305", false, true},
    {"TLS_AES_128_GCM_SHA256", true, true},
    {"TLS_CHACHA20_POLY1305_SHA256", true, true},
};

using SslContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// A context that offers `offer`'s suite alone, at its TLS version only, whatever this
// system's default security level would allow.
inline SslContext offeringOnly(const SuiteOffer &offer, bool server)
{
    SslContext ctx(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()),
                   SSL_CTX_free);
    const int version = offer.tls13 ? TLS1_3_VERSION : TLS1_2_VERSION;
    SSL_CTX_set_min_proto_version(ctx.get(), version);
    SSL_CTX_set_max_proto_version(ctx.get(), version);
    SSL_CTX_set_security_level(ctx.get(), 0);
    const bool set =
        offer.tls13 ? SSL_CTX_set_ciphersuites(ctx.get(), offer.suite) == 1
                    : SSL_CTX_set_cipher_list(ctx.get(), (std::string(offer.suite) +
                                                          ":@SECLEVEL=0").c_str()) == 1;
    if (!set)
        return SslContext(nullptr, SSL_CTX_free);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    return ctx;
}

// Runs one handshake on a connected socket; the suite agreed on, or none.
inline std::optional<std::string> handshakeOn(SSL_CTX *ctx, int fd, bool server)
{
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    std::optional<std::string> suite;
    if ((server ? SSL_accept(ssl) : SSL_connect(ssl)) == 1)
        suite = SSL_CIPHER_get_name(SSL_get_current_cipher(ssl));
    SSL_free(ssl);
    ERR_clear_error();
    return suite;
}

// A TCP connection to 127.0.0.1:`port`, or -1.
inline int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connects to a server on 127.0.0.1:`port` offering one suite; the suite agreed on, or none.
// Blocks: the server must run on another thread or process.
inline std::optional<std::string> handshakeOffering(quint16 port, const SuiteOffer &offer)
{
    SslContext ctx = offeringOnly(offer, false);
    const int fd = connectLoopback(port);
    if (!ctx || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    auto suite = handshakeOn(ctx.get(), fd, false);
    ::close(fd);
    return suite;
}

} // namespace zarvelo::test
