/*
 * Announces this device over UDP multicast and listens for the announcements of others. An
 * outgoing announcement passes its gates, opens a short-lived socket, joins the group on the kept
 * interfaces, sends and closes; the listener holds one long-lived socket bound to the multicast
 * port. Both get their socket from the same bind step, which uses a briefly cached interface list.
 * Received datagrams are drained, parsed and handed to the registry, which is asked to probe or
 * remove the peer. Coroutines that wait here check a QPointer before touching members again,
 * because the service may be gone when they resume.
 */
#include "discovery/multicast/multicast_service.h"

#include "core/effective_port.h"
#include "discovery/multicast/announcement.h"

#include <QHostAddress>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace zarvelo::discovery {

// The clock is kept by reference and must outlive the service. Of the inputs only addNetworkLog
// may be empty; the others are called without a check.
MulticastService::MulticastService(const core::Clock &clock, MulticastSocketFactory sockets,
                                   std::shared_ptr<const core::NetworkInterfaceSource> interfaces,
                                   Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_sockets(std::move(sockets))
    , m_interfaces(std::move(interfaces))
    , m_inputs(std::move(inputs))
{}

MulticastService::~MulticastService()
{
    if (m_socket)
        m_socket->close();
}

void MulticastService::log(const QString &line) const
{
    if (m_inputs.addNetworkLog)
        m_inputs.addNetworkLog(line);
}

quint16 MulticastService::multicastPortOf(const core::SettingsState &settings) const
{
    return core::effectivePort(settings.multicastPort.value_or(settings.port));
}

// Interfaces ------------------------------------------------------------------------------

bool MulticastService::isSkippedInterface(const core::SystemNetworkInterface &iface)
{
    const QString name = iface.name.toLower();
    if (name.startsWith(QLatin1String("awdl")) || name.startsWith(QLatin1String("llw")))
        return true;
    // One non-loopback address is enough to keep the interface; with no address at all the loop
    // finds nothing and the interface is skipped.
    for (const core::SystemInterfaceAddress &address : iface.addresses) {
        if (!address.ip.isLoopback())
            return false;
    }
    return true;
}

QList<core::SystemNetworkInterface> MulticastService::cachedNetworkInterfaces()
{
    const auto now = m_clock.now();
    // A list read at second 0 is reused until just before second 5, then read again. If the source
    // throws, the old cache and its time stay as they were, since both are written last.
    if (m_interfaceCache && now - m_interfaceCacheTime < kInterfaceCacheAge)
        return *m_interfaceCache;
    QList<core::SystemNetworkInterface> kept;
    for (const core::SystemNetworkInterface &iface : m_interfaces->interfaces()) {
        if (!isSkippedInterface(iface))
            kept.append(iface);
    }
    m_interfaceCache = kept;
    m_interfaceCacheTime = now;
    return kept;
}

void MulticastService::clearInterfaceCache()
{
    m_interfaceCache.reset();
    m_interfaceCacheTime = {};
}

// Gives none only when the bind fails. A failed interface listing or refused joins are logged and
// still return a socket, with joined at 0 in the worst case; sending then falls back to the
// routing table.
std::optional<MulticastService::BoundSocket>
MulticastService::bindMulticastSocket(const QString &group, quint16 port)
{
    std::unique_ptr<MulticastSocket> socket = m_sockets();
    // Binding comes first because QtMulticastSocket refuses to join a group on a socket that is
    // not bound.
    if (!socket->bind(port)) {
        m_logger.warning(QStringLiteral("Failed to bind socket"), socket->errorString());
        return std::nullopt;
    }
    QList<core::SystemNetworkInterface> interfaces;
    try {
        interfaces = cachedNetworkInterfaces();
    } catch (const std::exception &e) {
        m_logger.warning(QStringLiteral("Failed to list network interfaces"),
                         QString::fromUtf8(e.what()));
    }
    const QHostAddress groupAddress(group);
    int joined = 0;
    for (const core::SystemNetworkInterface &iface : interfaces) {
        if (socket->joinGroup(groupAddress, MulticastInterface{iface.name, iface.index}))
            ++joined;
        else
            m_logger.warning(QStringLiteral("Failed to join multicast on %1").arg(iface.name),
                             socket->errorString());
    }
    if (joined == 0)
        m_logger.warning(
            QStringLiteral("No network interfaces joined multicast group %1").arg(group));
    socket->setLoopback(false);
    return BoundSocket{joined, std::move(socket)};
}

// Announcements ---------------------------------------------------------------------------

QCoro::Task<void> MulticastService::announceDevice(bool burst, bool force)
{
    if (!m_inputs.registry().isDiscoverable())
        co_return;
    co_await sendAnnouncement(burst, force, false);
}

QCoro::Task<void> MulticastService::sendExitAnnouncement()
{
    co_await sendAnnouncement(false, false, true);
}

QCoro::Task<void> MulticastService::sendAnnouncement(bool burst, bool force, bool exit)
{
    const core::SettingsState settings = m_inputs.settings();
    const std::optional<int> serverPort = m_inputs.serverPort();
    if (!exit) {
        if (!m_inputs.registry().isDiscoverable() || !serverPort)
            co_return;
        // Force lifts this gap but not the two conditions above. An unforced call 4 s after the
        // last announcement is dropped, one 10 s after it goes out.
        if (!force && m_lastAnnouncementAt &&
            m_clock.now() - *m_lastAnnouncementAt < kAnnouncementGap)
            co_return;
    }

    const QString group = settings.multicastGroup;
    // Port 0 takes any free port, so sending does not depend on the listener's port.
    std::optional<BoundSocket> bound = bindMulticastSocket(group, 0);
    if (!bound)
        co_return;
    std::unique_ptr<MulticastSocket> socket = std::move(bound->socket);

    log(exit ? QStringLiteral("[UDP] Sending exit announcement to %1").arg(group)
             : QStringLiteral("[UDP] Announcement of this device to %1").arg(group));

    QPointer<MulticastService> self(this);
    try {
        const QHostAddress groupAddress(group);
        // Text that is no address gives a null QHostAddress, which fails this test too; the throw
        // ends in the catch below as a peer-log line.
        if (groupAddress.protocol() != QAbstractSocket::IPv4Protocol || !groupAddress.isMulticast())
            throw std::runtime_error("Invalid multicast group: " + group.toStdString());
        const quint16 destination = multicastPortOf(settings);
        const std::optional<int> port =
            exit ? std::nullopt
                 : std::optional<int>(serverPort.value_or(core::effectivePort(settings.port)));
        const QByteArray payload = buildAnnouncement(m_inputs.fingerprint(), port);
        // A burst sends at about 0, 120 and 240 ms; an exit is one copy whatever burst says.
        const int copies = exit || !burst ? 1 : kBurstCopies;
        // Set before the first send, so an unforced call during the burst's waits is held back,
        // and a failed send also uses up the gap. An exit leaves the time alone.
        if (!exit)
            m_lastAnnouncementAt = m_clock.now();
        for (int copy = 0; copy < copies; ++copy) {
            if (copy > 0) {
                co_await QCoro::sleepFor(kBurstSpacing);
                if (!self)
                    co_return;
            }
            const MulticastSocket::SendResult result =
                socket->sendOnJoinedInterfaces(payload, groupAddress, destination);
            // Failure on every interface ends the burst, while a partial failure is only a warning
            // and the remaining copies still go.
            if (result.sent == 0)
                throw std::runtime_error(result.failures.join(QStringLiteral("; ")).toStdString());
            if (!result.failures.isEmpty())
                m_logger.warning(QStringLiteral("Failed to send announcement on some interfaces"),
                                 result.failures.join(QStringLiteral("; ")));
        }
    } catch (const std::exception &e) {
        if (self)
            log(QStringLiteral("[UDP] ") + QString::fromUtf8(e.what()));
    }
    socket->close();
}

// Listener --------------------------------------------------------------------------------

QCoro::Task<void> MulticastService::startMulticastListener()
{
    if (!m_inputs.registry().isDiscoverable())
        co_return;
    QPointer<MulticastService> self(this);
    // The old socket is closed before the new bind, and the answer only picks the word in the log
    // line. If the bind then fails, no listener is left open.
    const bool wasOpen = co_await stopMulticastListener();
    if (!self)
        co_return;
    m_starting = true;
    const core::SettingsState settings = m_inputs.settings();
    const quint16 port = multicastPortOf(settings);
    std::optional<BoundSocket> bound = bindMulticastSocket(settings.multicastGroup, port);
    if (!bound) {
        m_starting = false;
        co_return;
    }
    m_socket = std::move(bound->socket);
    // With no join the listener still runs; isJoined is what tells the two cases apart.
    m_joined = bound->joined > 0;
    log(QStringLiteral("[UDP] %1 multicast listener on %2")
            .arg(wasOpen ? QStringLiteral("Restarting") : QStringLiteral("Starting"))
            .arg(port));
    connect(m_socket.get(), &MulticastSocket::readyRead, this,
            &MulticastService::onMulticastDatagram);
    m_starting = false;
    m_listening = true;
    // Datagrams that arrived between the bind and the connection would wait for the next one.
    if (m_socket->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &MulticastService::onMulticastDatagram,
                                  Qt::QueuedConnection);
}

QCoro::Task<bool> MulticastService::stopMulticastListener()
{
    QPointer<MulticastService> self(this);
    while (m_starting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!self)
            co_return false;
    }
    m_joined = false;
    if (!m_listening)
        co_return false;
    m_socket->disconnect(this);
    m_socket->close();
    m_socket.reset();
    m_listening = false;
    co_return true;
}

QCoro::Task<bool> MulticastService::restartMulticastDiscovery()
{
    // Without this, a list up to 5 s old from before the network change could be used for the new
    // joins.
    clearInterfaceCache();
    QPointer<MulticastService> self(this);
    if (m_inputs.registry().isDiscoverable() && m_inputs.settings().multicastScan) {
        // Not awaited: a QCoro task starts running when called. The result true therefore says
        // that discovery and multicast are on, not that the bind succeeded.
        startMulticastListener();
        if (m_inputs.serverPort()) {
            co_await m_inputs.registry().refreshKnownDevices(false);
            // Forced, because a network change within 10 s of the last announcement must still be
            // announced.
            if (self)
                sendAnnouncement(false, true, false);
        }
        co_return true;
    }
    co_await stopMulticastListener();
    co_return false;
}

// Each handler is started without being awaited, so a slow probe does not hold up the next
// datagram. A queued call that arrives after the listener stopped finds no socket and does
// nothing.
void MulticastService::onMulticastDatagram()
{
    // The socket may be closed by a handler below, so look it up again each round.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const std::optional<ReceivedDatagram> datagram = m_socket->receive();
        if (!datagram)
            return;
        handleDatagram(datagram->payload, datagram->sender.toString());
    }
}

// Takes copies, because the coroutine can outlive the loop round that started it.
QCoro::Task<void> MulticastService::handleDatagram(QByteArray payload, QString ip)
{
    const ParsedAnnouncement parsed = parseAnnouncement(payload);
    using Kind = ParsedAnnouncement::Kind;
    if (parsed.kind == Kind::NotUtf8) {
        log(QStringLiteral("[UDP] Announcement from %1 is not valid UTF-8").arg(ip));
        co_return;
    }
    if (parsed.kind == Kind::Ignored || parsed.fingerprint == m_inputs.fingerprint())
        co_return;
    NearbyRegistryPort &registry = m_inputs.registry();
    if (!registry.isDiscoverable() || !m_inputs.serverPort())
        co_return;
    switch (parsed.kind) {
    case Kind::Join: {
        log(QStringLiteral("[UDP] Announcement from %1, port %2").arg(ip).arg(parsed.port));
        registry.markSeenByUdp(parsed.fingerprint);
        // Nobody awaits this handler: a failure must end here, as a peer-log line.
        QPointer<MulticastService> self(this);
        try {
            co_await registry.verifyEndpoint(ip, parsed.port, parsed.fingerprint);
        } catch (const std::exception &e) {
            if (self)
                log(QStringLiteral("[UDP] ") + QString::fromUtf8(e.what()));
        }
        co_return;
    }
    case Kind::InvalidPort:
        // The port text is raw network input that failed to parse, so it is escaped before it
        // reaches the log.
        log(QStringLiteral("[UDP] Announcement from %1 with invalid port %2")
                .arg(ip, core::escapeForLog(parsed.portText)));
        co_return;
    case Kind::Exit:
        if (registry.removeDevice(ip, parsed.fingerprint))
            log(QStringLiteral("[UDP] Exit announcement from %1").arg(ip));
        co_return;
    default:
        co_return;
    }
}

} // namespace zarvelo::discovery
