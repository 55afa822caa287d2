#pragma once

#include "support/test_certificate.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <vector>

namespace zarvelo::test {

// Keeps the descriptors of accepted connections for a channel to take over.
class DescriptorListener : public QTcpServer
{
public:
    std::vector<qintptr> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted.push_back(descriptor); }
};

// A side as the program sets it up: the server asks for the caller's certificate, the client
// shows its own; neither trusts an authority (pins decide).
inline QSslConfiguration configOf(const TestCertificate &identity, QSslSocket::PeerVerifyMode mode)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity.certificate);
    config.setPrivateKey(identity.key);
    config.setPeerVerifyMode(mode);
    config.setCaCertificates({});
    return config;
}

} // namespace zarvelo::test
