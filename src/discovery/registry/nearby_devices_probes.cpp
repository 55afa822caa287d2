/*
 * Asks peers over the prober who they are and brings the answers back into the registry's state.
 * Lists of devices, addresses or favourites become pools whose tasks end in probeAddress or
 * refreshDeviceInfo; single hellos pass through verifyEndpoint, which joins repeated calls before
 * helloEndpoint sends anything. A peer that answers a hello or a refresh also goes to
 * followFavorite, which updates its stored endpoint. Methods that use members after a wait copy
 * m_alive first and test it on resuming, because the notifier may be gone by then. Turning
 * discoverability off stops new requests, and an answer that arrives afterwards is not registered
 * here.
 */
#include "discovery/registry/nearby_devices_notifier.h"

#include "core/logger.h"

#include <chrono>
#include <exception>

namespace zarvelo::discovery {

using namespace std::chrono_literals;

namespace {

// Announcements come in bursts; an endpoint that answered a hello this recently is not
// asked again.
constexpr auto kHelloRepeatWindow = 5s;

const core::Logger &probeLogger()
{
    static const core::Logger logger(QStringLiteral("NearbyDevices"));
    return logger;
}

} // namespace

// Returns the address even when there is no answer, so the reader of a pool can tell which device
// stayed silent.
QCoro::Task<NearbyDevicesNotifier::ProbeResult>
NearbyDevicesNotifier::probeAddress(QString ip, int port,
                                    std::optional<QString> expectedFingerprint)
{
    auto alive = m_alive;
    if (!state().discoverable)
        co_return ProbeResult{ip, std::nullopt};
    probeLogger().fine(QStringLiteral("Checking %1").arg(ip));
    auto prober = m_deps.prober;
    std::optional<core::Device> answer;
    try {
        answer = co_await prober->requestDeviceInfo(false, ip, port, expectedFingerprint);
    } catch (const std::exception &) {
        // A throwing request counts as silence, so this device still gets its ProbeResult.
        answer.reset();
    }
    // The flag has to be tested first: state() belongs to the notifier and must not be reached
    // once that is destroyed.
    if (!*alive || !state().discoverable)
        co_return ProbeResult{ip, std::nullopt};
    co_return ProbeResult{ip, answer};
}

std::shared_ptr<NearbyDevicesNotifier::ProbePool>
NearbyDevicesNotifier::runProbesLimited(const std::vector<core::Device> &devices)
{
    auto alive = m_alive;
    std::vector<ProbePool::Task> tasks;
    for (const core::Device &device : devices) {
        // The captures live in the function object, not in the coroutine frame. The pool's worker
        // holds that object until the task has ended, which keeps them valid across the wait.
        tasks.push_back([this, alive, device]() -> QCoro::Task<ProbeResult> {
            if (!*alive)
                co_return ProbeResult{device.ip, std::nullopt};
            std::optional<QString> expected = device.fingerprint;
            co_return co_await probeAddress(device.ip, device.port, std::move(expected));
        });
    }
    return ProbePool::start(m_deps.probeParallelism, std::move(tasks));
}

// Nothing is known about who sits at these addresses, so no fingerprint is expected. The answers
// are not registered here; that is left to whoever reads the pool.
std::shared_ptr<NearbyDevicesNotifier::AnswerPool>
NearbyDevicesNotifier::probeAddresses(const QStringList &ips, int port)
{
    auto alive = m_alive;
    std::vector<AnswerPool::Task> tasks;
    for (const QString &ip : ips) {
        tasks.push_back([this, alive, ip, port]() -> QCoro::Task<std::optional<core::Device>> {
            if (!*alive)
                co_return std::nullopt;
            std::optional<QString> expected;
            co_return co_await refreshDeviceInfo(ip, port, std::move(expected));
        });
    }
    return AnswerPool::start(m_deps.probeParallelism, std::move(tasks));
}

// Works like probeAddresses, but each request carries the favourite's stored fingerprint.
std::shared_ptr<NearbyDevicesNotifier::AnswerPool>
NearbyDevicesNotifier::probeFavorites(const FavoriteList &favorites)
{
    auto alive = m_alive;
    std::vector<AnswerPool::Task> tasks;
    for (const core::FavoriteDevice &favorite : favorites) {
        tasks.push_back([this, alive, favorite]() -> QCoro::Task<std::optional<core::Device>> {
            if (!*alive)
                co_return std::nullopt;
            std::optional<QString> expected = favorite.fingerprint;
            co_return co_await refreshDeviceInfo(favorite.ip, favorite.port, std::move(expected));
        });
    }
    return AnswerPool::start(m_deps.probeParallelism, std::move(tasks));
}

// A call joins a hello already under way, answers from the registry, or sends a new hello, tried
// in that order. With a 5 s window, a peer registered by a hello sent at 0 s is answered from the
// registry at 3 s and asked again at 6 s.
QCoro::Task<std::optional<core::Device>>
NearbyDevicesNotifier::verifyEndpoint(QString ip, int port,
                                      std::optional<QString> expectedFingerprint)
{
    auto alive = m_alive;
    if (!state().discoverable)
        co_return std::nullopt;
    // The port is part of the key, so two ports on one address are verified separately.
    const QString key = ip + QLatin1Char(':') + QString::number(port);

    if (auto pending = m_pendingHellos.find(key); pending != m_pendingHellos.end()) {
        // The copy is needed because the first caller erases the map entry before it completes the
        // object waited on here.
        auto running = pending->second;
        co_await running->wait();
        if (!*alive)
            co_return std::nullopt;
        // The waiter takes the peer from the registry, where the hello has put it, and checks it
        // against its own expected fingerprint, which may differ from the first caller's.
        co_return checkCachedFingerprint(deviceAt(ip), expectedFingerprint);
    }

    const TimePoint at = now();
    // A recent hello alone is not enough: an endpoint that gave no answer has no matching device
    // here and may be asked again at once.
    if (const auto cached = deviceAt(ip); cached && cached->port == port) {
        if (auto last = m_lastHelloAt.find(key);
            last != m_lastHelloAt.end() && at - last->second < kHelloRepeatWindow)
            co_return checkCachedFingerprint(cached, expectedFingerprint);
    }

    // Entries past the window decide nothing any more; dropping them keeps a flood of
    // announcements with made-up ports from growing the map.
    std::erase_if(m_lastHelloAt,
                  [&](const auto &entry) { return at - entry.second >= kHelloRepeatWindow; });
    auto verification = std::make_shared<Completion>();
    // Both entries must be in place before the wait below, or a second announcement arriving
    // meanwhile would send its own hello. The window counts from the sending, not from the answer.
    m_pendingHellos[key] = verification;
    m_lastHelloAt[key] = at;
    std::optional<core::Device> result;
    std::exception_ptr failure;
    try {
        result = co_await helloEndpoint(ip, port, expectedFingerprint);
    } catch (...) {
        // The exception is held back so that the entry is erased and the waiters are woken first;
        // only then is it thrown on.
        failure = std::current_exception();
    }
    if (*alive) {
        // Erases the entry only if it is still the one this call put there.
        if (auto it = m_pendingHellos.find(key);
            it != m_pendingHellos.end() && it->second == verification)
            m_pendingHellos.erase(it);
    }
    // Runs even when the notifier is gone, since callers may still be waiting; they find the flag
    // cleared and return none. It comes after the erase, so a resumed caller does not meet a
    // finished entry in the map.
    verification->complete();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<std::optional<core::Device>>
NearbyDevicesNotifier::helloEndpoint(QString ip, int port,
                                     std::optional<QString> expectedFingerprint)
{
    auto alive = m_alive;
    if (!state().discoverable)
        co_return std::nullopt;
    probeLogger().fine(QStringLiteral("Sending /HELLO to %1").arg(ip));
    auto prober = m_deps.prober;
    std::optional<core::Device> device = co_await prober->sendHello(expectedFingerprint, ip, port);
    // The answer still goes back to the caller when it comes too late to be registered.
    if (!*alive || !device || !state().discoverable)
        co_return device;
    // Registering comes before the favourite update, whose store may make the coroutine wait
    // again.
    registerDevice(*device);
    core::Device answered = *device;
    co_await followFavorite(std::move(answered));
    co_return device;
}

// Asks for the info only, without requesting a look-up in return. It updates a matching favourite
// but leaves registering to the caller, as recheckPeer does.
QCoro::Task<std::optional<core::Device>>
NearbyDevicesNotifier::refreshDeviceInfo(QString ip, int port,
                                         std::optional<QString> expectedFingerprint)
{
    auto alive = m_alive;
    if (!state().discoverable)
        co_return std::nullopt;
    probeLogger().fine(QStringLiteral("Requesting %1").arg(ip));
    auto prober = m_deps.prober;
    std::optional<core::Device> device =
        co_await prober->requestDeviceInfo(false, ip, port, expectedFingerprint);
    if (!*alive || !device || !state().discoverable)
        co_return device;
    core::Device answered = *device;
    co_await followFavorite(std::move(answered));
    co_return device;
}

// True when the peer answered. An answer refreshes its registry entry, silence takes the entry
// out.
QCoro::Task<bool> NearbyDevicesNotifier::recheckPeer(core::Device device)
{
    auto alive = m_alive;
    std::optional<QString> expected = device.fingerprint;
    const std::optional<core::Device> answer =
        co_await refreshDeviceInfo(device.ip, device.port, std::move(expected));
    if (!*alive)
        co_return answer.has_value();
    if (!answer) {
        // The fingerprint goes along because another peer may have been registered at this address
        // during the wait.
        removeDeviceIfSamePeer(device.ip, device.fingerprint);
        co_return false;
    }
    registerDevice(*answer);
    co_return true;
}

QCoro::Task<> NearbyDevicesNotifier::followFavorite(core::Device device)
{
    // The favourites store is optional; without one there is nothing to update.
    auto favorites = m_deps.favorites;
    if (!favorites)
        co_return;
    try {
        UpdateFavoriteEndpointAction action{device.fingerprint, device.alias, device.ip,
                                            device.port};
        co_await favorites->dispatch(std::move(action));
    } catch (const std::exception &error) {
        // The peer did answer; a store that cannot be written must not make it look
        // unreachable.
        probeLogger().warning(QStringLiteral("Could not update favourite %1").arg(device.ip),
                              QString::fromUtf8(error.what()));
    }
}

} // namespace zarvelo::discovery
