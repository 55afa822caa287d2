/*
 * Answers the info, hello, notify and show requests that peers, or another copy of the program on
 * this computer, send to the server. A handler runs its checks in order and returns at the first
 * refusal; info, hello and notify count the caller against their own limiter before anything else.
 * Info and hello both end in the device's own description, but hello registers the peer at once,
 * while an announcing info caller is looked up in a follow-up after the reply. addPeerRoutes
 * connects the handlers to the route table and shares ownership of the PeerRoutes object with it.
 */
#include "protocol/server/peer_routes.h"

#include "core/logger.h"
#include "protocol/server/refusals.h"
#include "protocol/http/request_body.h"
#include "protocol/http/tls_identity.h"

#include <QHostAddress>
#include <QTimer>

namespace zarvelo::protocol {

namespace {

constexpr std::int64_t kInfoCapacity = 60;
// Hello answers what info answers, and a notice comes once per event; neither proves who
// calls, so each is bounded per address like info.
constexpr std::int64_t kHelloCapacity = 60;
constexpr std::int64_t kNotifyCapacity = 60;

// The logger is built on the first call and shared by every later one.
const core::Logger &serverLog()
{
    static const core::Logger logger(QStringLiteral("Server"));
    return logger;
}

// Runs `step` once the current reply is on its way; what it throws is logged, never
// answered.
void afterReply(std::function<void()> step)
{
    // A zero timer fires on a later pass of this thread's event loop, so the step runs after the
    // handler has returned. The step is moved into the timer's callback and must own whatever it
    // uses, since the request may be gone by then.
    QTimer::singleShot(0, [step = std::move(step)] {
        try {
            step();
        } catch (const std::exception &error) {
            serverLog().warning(QStringLiteral("Follow-up of a request failed"),
                                core::escapeForLog(QString::fromUtf8(error.what())));
        }
    });
}

// Text that is not a JSON object and an object that fromMap rejects by throwing both come back as
// none, so a handler has one malformed case to answer.
template <typename Dto> std::optional<Dto> decodeBody(const QString &text)
{
    const auto object = decodeJsonObject(text);
    if (!object)
        return std::nullopt;
    try {
        return Dto::fromMap(*object);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

bool isLoopbackAddress(const QString &address)
{
    const QHostAddress host(address);
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4)
        return (v4 >> 24) == 127;
    return host == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool constantTimeEquals(const QString &left, const QString &right)
{
    const QByteArray a = left.toUtf8();
    const QByteArray b = right.toUtf8();
    const qsizetype length = std::max(a.size(), b.size());
    // The length difference is seeded here because the loop pads the shorter text with zero bytes:
    // "ab" against "ab" plus a NUL would otherwise XOR to 0 throughout and count as equal.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? uchar(a[i]) : 0;
        const unsigned char y = i < b.size() ? uchar(b[i]) : 0;
        // Differences are gathered with OR and there is no early exit, so the loop runs over the
        // longer length wherever the first mismatch lies.
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

PeerRoutes::PeerRoutes(const core::Clock &clock, PeerRoutesDependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_infoLimiter(clock, kInfoCapacity)
    , m_helloLimiter(clock, kHelloCapacity)
    , m_notifyLimiter(clock, kNotifyCapacity)
{}

core::RegisterDto PeerRoutes::ownRegisterDto(const RouteValues &values) const
{
    core::RegisterDto dto;
    dto.alias = values.alias;
    dto.deviceModel = m_deps.deviceInfo.deviceModel;
    dto.deviceType = m_deps.deviceInfo.deviceType;
    dto.fingerprint = values.fingerprint;
    dto.port = values.port;
    dto.version = QString::fromLatin1(core::kProtocolVersion);
    return dto;
}

QCoro::Task<HttpResponse> PeerRoutes::handleInfo(RouteValues values, HttpRequest &request)
{
    const QString caller = request.remoteAddress;
    if (!m_infoLimiter.allowRequest(caller))
        co_return refusal::tooManyRequests().reply();
    // An absent deviceId is an empty optional, which never equals the fingerprint, so such a
    // request goes on to the next check.
    if (request.queryValue(QStringLiteral("deviceId")) == values.fingerprint)
        co_return refusal::selfDiscovered().reply();
    if (!m_deps.registrar->isDiscoverable())
        co_return refusal::notAvailable().reply();
    if (request.queryValue(QStringLiteral("announce"))) {
        m_deps.peerLog(QStringLiteral("[TCP] Received /INFO from %1").arg(caller));
        // The callback holds a shared pointer, so the object lives until the timer fires. The peer
        // is asked on this server's own port, as nothing read from the request gives another.
        afterReply([self = shared_from_this(), caller, port = values.port] {
            self->announceBack(caller, port);
        });
    }
    co_return replyJson(200, ownRegisterDto(values).toMap());
}

// Looks up an announcing caller and registers it if it answers. Exceptions are caught here because
// a coroutine keeps them in its task, where the try block of afterReply would not see them.
QCoro::Task<> PeerRoutes::announceBack(QString address, int port)
{
    // The callback's own pointer goes away at the first suspension, so the coroutine needs one of
    // its own.
    auto self = shared_from_this();
    try {
        if (!m_deps.registrar->isDiscoverable() || m_deps.registrar->isKnownIp(address))
            co_return;
        const auto device =
            co_await m_deps.registrar->refreshDeviceInfo(address, port, std::nullopt);
        // Discovery is checked again because it may have been switched off while the peer was
        // being asked.
        if (device && m_deps.registrar->isDiscoverable())
            m_deps.registrar->registerDevice(*device);
    } catch (const std::exception &error) {
        serverLog().warning(QStringLiteral("Announcing back to %1 failed").arg(address),
                            core::escapeForLog(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<HttpResponse> PeerRoutes::handleHello(RouteValues values, HttpRequest &request)
{
    // Keeps the object alive across the awaits below. The request is held by reference, so the
    // caller must keep it until the task finishes.
    auto self = shared_from_this();
    const QString caller = request.remoteAddress;
    if (!m_helloLimiter.allowRequest(caller))
        co_return refusal::tooManyRequests().reply();
    const auto text = co_await readLimitedBody(request);
    if (!text)
        co_return refusal::bodyTooLarge().reply();
    const auto dto = decodeBody<core::RegisterDto>(*text);
    // The port is optional, but one that is given must be usable: 0 or 70000 is refused, while a
    // missing one passes.
    if (!dto || (dto->port && (*dto->port < 1 || *dto->port > 65535)))
        co_return refusal::bodyMalformed().reply();
    if (dto->fingerprint == values.fingerprint)
        co_return refusal::selfDiscovered().reply();
    if (!core::isCompatibleProtocolVersion(dto->version))
        co_return refusal::notAllowed().reply();
    if (!m_deps.registrar->isDiscoverable())
        co_return refusal::notAvailable().reply();
    // A peer is registered under the fingerprint it claims; only the certificate it showed
    // in the handshake proves the claim.
    if (!request.peerCertificate || sha1Fingerprint(*request.peerCertificate) != dto->fingerprint)
        co_return refusal::fingerprintMismatch().reply();

    m_deps.peerLog(QStringLiteral("[TCP] Received /HELLO from %1, %2")
                       .arg(core::escapeForLog(dto->alias), caller));
    const core::Device device = dto->toDevice(caller, values.port);
    m_deps.registrar->registerDevice(device);
    try {
        // Takes the port from the device built above, as the one in the body may be missing.
        co_await m_deps.favorites->updateFavoriteEndpoint(dto->fingerprint, dto->alias, caller,
                                                          device.port);
    } catch (const std::exception &error) {
        // The peer is registered; a favourite that could not be stored follows it next time.
        serverLog().warning(QStringLiteral("Updating the favourite of %1 failed").arg(caller),
                            core::escapeForLog(QString::fromUtf8(error.what())));
    }
    co_return replyJson(200, ownRegisterDto(values).toMap());
}

QCoro::Task<HttpResponse> PeerRoutes::handleNotify(RouteValues, HttpRequest &request)
{
    auto self = shared_from_this();
    const QString caller = request.remoteAddress;
    if (!m_notifyLimiter.allowRequest(caller))
        co_return refusal::tooManyRequests().reply();
    const auto text = co_await readLimitedBody(request);
    if (!text)
        co_return refusal::bodyTooLarge().reply();
    const auto dto = decodeBody<core::NotifyDto>(*text);
    if (!dto)
        co_return refusal::bodyMalformed().reply();
    m_deps.peerLog(QStringLiteral("[TCP] Received /NOTIFY:%1 from %2").arg(dto->code).arg(caller));
    // The notice's pairId is matched against the local id of a favourite. An unknown id and a
    // favourite without a pairId of its own get the same refusal.
    const auto favorites = m_deps.favorites->favorites();
    const auto found = std::find_if(favorites.begin(), favorites.end(), [&](const auto &favorite) {
        return favorite.id == dto->pairId;
    });
    if (found == favorites.end() || !found->pairId)
        co_return refusal::unpairedDevices().reply();
    co_return replyJson(200, std::nullopt, QStringLiteral("OK"));
}

QCoro::Task<HttpResponse> PeerRoutes::handleShow(RouteValues, HttpRequest &request)
{
    // Only another copy of the program on this computer may call the window forward.
    if (!isLoopbackAddress(request.remoteAddress))
        co_return forbiddenEmpty();
    const QString token = request.queryValue(QStringLiteral("token")).value_or(QString());
    // A wrong token and a platform without a desktop get the same empty reply as a caller from
    // another computer.
    if (!constantTimeEquals(token, m_deps.applicationId) || !m_deps.desktopPlatform)
        co_return forbiddenEmpty();
    // The callback's copy of the pointer keeps the window object alive until it runs. Without a
    // window the request still succeeds and nothing is shown.
    if (auto window = m_deps.window)
        afterReply([window] { window->showAppWindow(); });
    co_return replyJson(200);
}

// The routes object must already be owned by a shared pointer, since its handlers call
// shared_from_this. Each handler copies the route values into its coroutine, so they stay valid
// after a suspension.
void addPeerRoutes(RouteHandlers &handlers, std::shared_ptr<PeerRoutes> routes)
{
    handlers.info = [routes](const RouteValues &values, HttpRequest &request) {
        return routes->handleInfo(values, request);
    };
    handlers.hello = [routes](const RouteValues &values, HttpRequest &request) {
        return routes->handleHello(values, request);
    };
    handlers.notify = [routes](const RouteValues &values, HttpRequest &request) {
        return routes->handleNotify(values, request);
    };
    handlers.show = [routes](const RouteValues &values, HttpRequest &request) {
        return routes->handleShow(values, request);
    };
}

} // namespace zarvelo::protocol
