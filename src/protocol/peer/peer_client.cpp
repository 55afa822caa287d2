/*
 * Asks a peer who it is, by GET info or POST hello, and turns the answer into a device. Both
 * requests pin the expected fingerprint if there is one, send through the shared HTTP client and
 * hand the reply to deviceFromReply. That method signals a mismatch by an empty result and a bad
 * status by throwing; the two coroutines turn the exception into an empty result as well. Callers
 * therefore see one kind of failure, and the peer log tells the reasons apart.
 */
#include "protocol/peer/peer_client.h"

#include "core/effective_port.h"
#include "core/logger.h"

#include <stdexcept>

namespace zarvelo::protocol {

namespace {

// Joins path and query in the given order: deviceId=ab12 and announce=true give the path followed
// by "?deviceId=ab12&announce=true". An empty query leaves the bare path, without a question mark.
QByteArray targetOf(core::ApiRoute route, const std::vector<std::pair<QString, QString>> &query)
{
    QString target = core::apiRoutePath(route);
    for (std::size_t i = 0; i < query.size(); ++i)
        target += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + query[i].first +
                  QLatin1Char('=') + query[i].second;
    return target.toUtf8();
}

} // namespace

QString buildPeerUrl(core::ApiRoute route, const QString &host, int port)
{
    return QStringLiteral("https://") + host + QLatin1Char(':') + QString::number(port) +
           core::apiRoutePath(route);
}

QString buildPeerUrlWithQuery(core::ApiRoute route, const core::Device &device,
                              const std::vector<std::pair<QString, QString>> &query)
{
    // targetOf already supplies the path together with the query, so only the scheme, host and
    // port are put in front.
    return QStringLiteral("https://") + device.ip + QLatin1Char(':') +
           QString::number(device.port) + QString::fromUtf8(targetOf(route, query));
}

core::RegisterDto buildOwnRegisterDto(const std::optional<core::ServerState> &server,
                                      const core::SettingsState &settings,
                                      const core::DeviceRawInfo &info, const QString &fingerprint)
{
    core::RegisterDto dto;
    dto.alias = server ? server->alias : settings.deviceName;
    dto.deviceModel = info.deviceModel;
    dto.deviceType = info.deviceType;
    dto.fingerprint = fingerprint;
    // Alias and port follow the same test, so a description never mixes the server's alias with
    // the settings' port. The server's port is used as it stands; only the stored one goes through
    // effectivePort.
    dto.port = server ? server->port : int(core::effectivePort(settings.port));
    dto.version = QString::fromLatin1(core::kProtocolVersion);
    return dto;
}

// The client and the pin store are kept as references and must outlive this object. The
// description is kept as a function rather than a value, so each hello can state the current alias
// and port.
PeerClient::PeerClient(PeerHttpClient &shortClient, CertificatePinStore &pins,
                       QString ownFingerprint, std::function<core::RegisterDto()> ownRegisterDto,
                       PeerLog peerLog)
    : m_client(shortClient)
    , m_pins(pins)
    , m_fingerprint(std::move(ownFingerprint))
    , m_ownRegisterDto(std::move(ownRegisterDto))
    , m_peerLog(std::move(peerLog))
{}

void PeerClient::pinTargetFingerprint(const core::Device &device)
{
    m_pins.pinPeerFingerprint(device.fingerprint, device.ip, device.port);
}

// The checks run from the claim to the proof: the status, the parsed body, the claimed fingerprint
// against the expected one, then the claimed one against the certificate. Only a reply that passes
// them becomes a device.
std::optional<core::Device>
PeerClient::deviceFromReply(const ClientReply &reply, const QString &ip, int port,
                            const std::optional<QString> &expected) const
{
    if (!reply.isSuccess())
        throw std::runtime_error("Unexpected status " + std::to_string(reply.status));
    const core::Json json =
        core::Json::parse(reply.body.constData(), reply.body.constData() + reply.body.size());
    const core::RegisterDto dto = core::RegisterDto::fromMap(json);

    // Both sides are folded because neither the caller's text nor the peer's is known to be
    // lower-case here. The fingerprint from the body is the peer's own text, hence the escaping in
    // the log line.
    if (expected && dto.fingerprint.toLower() != expected->toLower()) {
        m_peerLog(QStringLiteral("[TCP] Device fingerprint mismatch from %1: expected %2, got %3")
                      .arg(ip, *expected, core::escapeForLog(dto.fingerprint)));
        return std::nullopt;
    }
    // Compare with the certificate of the connection that carried this very reply; the
    // store's "last seen" entry may already belong to a later handshake with the address.
    const std::optional<QString> observed =
        reply.peerFingerprint.isEmpty() ? m_pins.observedFingerprint(ip, port)
                                        : std::optional<QString>(reply.peerFingerprint.toLower());
    // The observed value is lower-case from either source, so only the claimed one needs folding.
    if (observed && *observed != dto.fingerprint.toLower()) {
        m_peerLog(QStringLiteral("[TCP] Certificate fingerprint mismatch from %1: expected DTO "
                                 "%2, observed TLS %3")
                      .arg(ip, core::escapeForLog(dto.fingerprint), *observed));
        return std::nullopt;
    }
    return dto.toDevice(ip, port);
}

// The arguments are taken by value because the coroutine still uses them after the await, when a
// caller's own strings may be gone.
QCoro::Task<std::optional<core::Device>>
PeerClient::requestDeviceInfo(bool announce, QString ip, int port,
                              std::optional<QString> expectedFingerprint)
{
    try {
        // The pin must be in place before the send, so that a handshake made for this request is
        // held to it. Another live pin of the address would also let the handshake pass;
        // deviceFromReply then insists on this particular fingerprint.
        if (expectedFingerprint)
            m_pins.pinPeerFingerprint(*expectedFingerprint, ip, port);
        std::vector<std::pair<QString, QString>> query{{QStringLiteral("deviceId"), m_fingerprint}};
        if (announce)
            query.emplace_back(QStringLiteral("announce"), QStringLiteral("true"));
        ClientRequest request;
        request.method = "GET";
        request.host = ip;
        request.port = port;
        request.target = targetOf(core::ApiRoute::info, query);
        const ClientReply reply = co_await m_client.send(std::move(request));
        co_return deviceFromReply(reply, ip, port, expectedFingerprint);
    } catch (const std::exception &) {
        // A failed send, status or parse ends here without a log line, unlike in sendHello.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<core::Device>>
PeerClient::sendHello(std::optional<QString> expectedFingerprint, QString ip, int port)
{
    try {
        if (expectedFingerprint)
            m_pins.pinPeerFingerprint(*expectedFingerprint, ip, port);
        m_peerLog(QStringLiteral("[TCP] Sending /HELLO to %1").arg(ip));
        ClientRequest request;
        request.method = "POST";
        request.host = ip;
        request.port = port;
        request.target = targetOf(core::ApiRoute::hello, {});
        request.headers = {{"content-type", "application/json"}};
        // The description is built inside the try block, so a failure while building it also ends
        // as a logged, empty result.
        request.body = QByteArray::fromStdString(m_ownRegisterDto().toMap().dump());
        const ClientReply reply = co_await m_client.send(std::move(request));
        co_return deviceFromReply(reply, ip, port, expectedFingerprint);
    } catch (const std::exception &error) {
        m_peerLog(QStringLiteral("[TCP] Failed /HELLO to %1: %2")
                      .arg(ip, core::escapeForLog(QString::fromUtf8(error.what()))));
        co_return std::nullopt;
    }
}

} // namespace zarvelo::protocol
