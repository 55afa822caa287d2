#include "app/single_instance_probe.h"

#include "core/cancel_token.h"
#include "core/clock.h"
#include "core/enums.h"
#include "core/security_context.h"
#include "protocol/peer/certificate_pin_store.h"
#include "protocol/http/https_client.h"
#include "protocol/http/tls_channel.h"

#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace zarvelo::app {

QCoro::Task<bool> probeRunningInstance(core::StoredSecurityContext identity, int port,
                                       QString applicationId, SingleInstanceProbeOptions options)
{
    core::SteadyClock clock;
    protocol::CertificatePinStore pins(clock);
    protocol::HttpsClientOptions clientOptions;
    clientOptions.connectTimeout = options.connectTimeout;
    clientOptions.sendTimeout = options.sendTimeout;
    clientOptions.receiveTimeout = options.replyDeadline;
    clientOptions.maxConnectionsPerHost = 1;
    protocol::HttpsClient client(
        clientOptions,
        protocol::TlsIdentity{core::sslKeyOf(identity), core::sslCertificateOf(identity)}, &pins);
    // The time-outs are for the other copy's answer, not for loading our TLS libraries, which
    // on a busy machine can take longer than the whole wait.
    protocol::TlsChannel::startThreads();

    // The receive time-out restarts with every piece of data; a copy that dribbles bytes
    // is cut off by this overall deadline instead.
    auto cancel = std::make_shared<core::CancelToken>();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, cancel.get(), &core::CancelToken::cancel);
    deadline.start(options.connectTimeout + options.sendTimeout + options.replyDeadline);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), applicationId);
    protocol::ClientRequest request;
    request.method = "POST";
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.target = (core::apiRoutePath(core::ApiRoute::show) + QLatin1Char('?') +
                      query.toString(QUrl::FullyEncoded))
                         .toUtf8();
    request.cancel = cancel;
    try {
        const protocol::ClientReply reply = co_await client.send(std::move(request));
        co_return reply.isSuccess();
    } catch (...) {
        co_return false;
    }
}

} // namespace zarvelo::app
