#pragma once

#include "protocol/http/https_client.h"
#include "support/await_task.h"

#include <QElapsedTimer>

#include <chrono>

namespace zarvelo::bench {

// Asks a server on this machine for its info, as a caller of the network would. Gives the
// milliseconds the answer took and sets `ok` when it was a 200.
inline qint64 timedInfo(quint16 port, const protocol::TlsIdentity &identity, bool &ok)
{
    using namespace std::chrono_literals;
    protocol::HttpsClientOptions options;
    options.connectTimeout = 5s;
    options.receiveTimeout = 5s;
    protocol::HttpsClient client(options, identity, nullptr);
    protocol::ClientRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.target = "/vondex/talvic/info";
    QElapsedTimer clock;
    clock.start();
    try {
        ok = test::awaitTask(client.send(std::move(request))).status == 200;
    } catch (...) {
        ok = false;
    }
    return clock.elapsed();
}

} // namespace zarvelo::bench
