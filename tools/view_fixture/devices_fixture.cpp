/*
 * Drives the device views with made-up devices, so that pictures and tests need no network. The
 * constructor bundles callbacks into ports for ui::DevicesViews: favorites and settings go to the
 * container's real notifiers, while scans, pairing and server restarts are only noted as strings
 * in a call log. Nearby devices and this device's name live in notifiers of the fixture's own, and
 * its setters change them so that watching views update. Favorites change through coroutines, so a
 * new list may be complete only some time after the call that asked for it.
 */
#include "devices_fixture.h"

#include "core/core_providers.h"
#include "core/settings_notifier.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "protocol/send/send_ports.h"
#include "ui/devices/device_rules.h"

namespace zarvelo::tools {

namespace {

// Turns a notifier into the read and watch pair the views expect. Both lambdas hold the shared
// pointer, so the notifier lives as long as either of them does.
template <typename T>
ui::StateSource<T> sourceOf(std::shared_ptr<core::Notifier<T>> notifier)
{
    return {[notifier] { return notifier->state(); },
            [notifier](std::function<void()> changed) {
                // The listener drops the state it is given and only reports a change; the watcher
                // then fetches the value through the read function.
                return notifier->listen([changed](const T &) { changed(); });
            }};
}

} // namespace

DevicesFixture::DevicesFixture(core::StateContainer &container, ui::Navigator *navigator,
                               QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_nearby(std::make_shared<core::Notifier<core::NearbyDevicesState>>(core::NearbyDevicesState{}))
    , m_alias(std::make_shared<core::Notifier<QString>>(QStringLiteral("Fixture desk")))
{
    // Shared pointers, because the callbacks below keep copies of them and use them long after the
    // constructor has returned.
    auto favorites = container.readShared(discovery::favoriteDevicesProvider);
    auto settings = container.readShared(core::settingsProvider);
    ui::DevicesPorts ports;
    ports.favorites.read = [favorites] { return favorites->state(); };
    ports.favorites.watch = [favorites](std::function<void()> changed) {
        return favorites->listen([changed](const auto &) { changed(); });
    };
    ports.nearby = sourceOf(m_nearby);
    ports.thisDeviceAlias = sourceOf(m_alias);
    ports.settings = [settings] { return settings->state(); };
    // A coroutine lambda's captures live in the lambda object and not in the coroutine's frame, so
    // the ports must stay alive until the awaited dispatch has finished. The parameter is copied
    // into the frame and has no such limit.
    ports.addFavorite = [favorites](core::FavoriteDevice favorite) -> QCoro::Task<void> {
        auto adding = favorites->dispatch(discovery::AddFavoriteAction{std::move(favorite)});
        co_await std::move(adding);
    };
    ports.removeFavorite = [favorites](QString fingerprint) -> QCoro::Task<void> {
        auto removing = favorites->dispatch(discovery::RemoveFavoriteAction{std::move(fingerprint)});
        co_await std::move(removing);
    };
    ports.reorderFavorites = [favorites](int from, int to) -> QCoro::Task<void> {
        auto moving = favorites->dispatch(discovery::ReorderFavoritesAction{from, to});
        co_await std::move(moving);
    };
    // Both logs the call and stores the name in the settings, whereas setPort below only logs it.
    ports.setDeviceName = [this, settings](QString name) -> QCoro::Task<void> {
        record(QStringLiteral("setDeviceName:") + name);
        co_await settings->setDeviceName(name);
    };
    ports.setPort = [this](qint64 port) -> QCoro::Task<void> {
        record(QStringLiteral("setPort:") + QString::number(port));
        co_return;
    };
    // Acts as a restart that succeeds at once. The log keeps the alias as typed, the state gets it
    // trimmed: " Desk " is logged with its spaces, but returned and announced as "Desk".
    ports.restartServer = [this](QString alias,
                                 qint64 port) -> QCoro::Task<std::optional<core::ServerState>> {
        record(QStringLiteral("restartServer:") + alias);
        core::ServerState state;
        state.alias = alias.trimmed();
        state.port = int(port);
        // Updates the name behind thisDeviceAlias, so views watching it show the new one.
        m_alias->setState(state.alias);
        co_return state;
    };
    ports.clearNearbyDevices = [this] { record(QStringLiteral("clearNearbyDevices")); };
    ports.runSmartScan = [this](bool networkChanged) {
        record(networkChanged ? QStringLiteral("smartScan:networkChanged")
                              : QStringLiteral("smartScan"));
    };
    ports.startManualScan = [this] { record(QStringLiteral("manualScan")); };
    ports.sendPair = [this](core::Device device, bool confirm) -> QCoro::Task<void> {
        record(QStringLiteral("sendPair:") + device.alias + (confirm ? ":confirm" : ""));
        co_return;
    };
    // Plays a whole address lookup without a network. Empty text does nothing; otherwise the call
    // is logged and m_lookupAnswers decides the outcome. Without an answer the dialog stays open,
    // marked as failed; with one it closes and a confirmed pairing is logged. Nothing is awaited,
    // so all of this happens in one go.
    ports.submitAddressLookup = [this](protocol::AddressLookupDialog &dialog) -> QCoro::Task<void> {
        const QString typed = dialog.text();
        if (typed.isEmpty())
            co_return;
        record(QStringLiteral("lookup:") + typed);
        dialog.setBusy(true);
        if (!m_lookupAnswers) {
            dialog.setBusy(false);
            dialog.setFailed(true);
            co_return;
        }
        // The text was copied at the start, so the log entry below doesn't need the dialog after
        // it has closed.
        dialog.close();
        record(QStringLiteral("sendPair:") + typed + QStringLiteral(":confirm"));
    };
    // Comes after all ports are filled, since they are moved away here. Several of them capture
    // this, so the views must not outlive the fixture.
    m_views = std::make_unique<ui::DevicesViews>(navigator, std::move(ports));
    m_favoritesWatch = favorites->listen([this](const auto &) { emit favoritesChanged(); });
}

DevicesFixture::~DevicesFixture() = default;

void DevicesFixture::record(const QString &call)
{
    // The entry is added before the signal, so whoever reads the log in response finds it there.
    m_calls.push_back(call);
    emit callsChanged();
}

void DevicesFixture::clearCalls()
{
    m_calls.clear();
    emit callsChanged();
}

QStringList DevicesFixture::favoriteNames() const
{
    QStringList names;
    for (const auto &favorite : m_container.read(discovery::favoriteDevicesProvider).state())
        names.push_back(ui::favoriteDisplayName(favorite));
    return names;
}

void DevicesFixture::addNearby(const QString &alias, const QString &fingerprint)
{
    m_nearby->update([&](core::NearbyDevicesState &state) {
        const QString ip = QStringLiteral("192.168.0.%1").arg(int(state.devices.size()) + 10);
        core::Device device{ip, 49284, fingerprint, alias, std::nullopt, core::DeviceType::linux};
        state.devices.insert_or_assign(ip, device);
    });
}

void DevicesFixture::setScanning(bool scanning)
{
    m_nearby->update([&](core::NearbyDevicesState &state) { state.scanningNow = scanning; });
}

void DevicesFixture::setFavorites(const QStringList &aliases)
{
    discovery::FavoriteList list;
    const core::DeviceType types[] = {core::DeviceType::android, core::DeviceType::windows,
                                      core::DeviceType::mac, core::DeviceType::linux};
    // All values but the alias derive from the index, so they are predictable: entry 0 has "id0",
    // "fp0" and 192.168.0.20. The four device types repeat, which makes entry 4 an android device
    // again.
    for (int i = 0; i < aliases.size(); ++i) {
        core::FavoriteDevice favorite;
        favorite.id = QStringLiteral("id%1").arg(i);
        favorite.fingerprint = QStringLiteral("fp%1").arg(i);
        favorite.ip = QStringLiteral("192.168.0.%1").arg(i + 20);
        favorite.port = 49284;
        favorite.alias = aliases.at(i);
        favorite.deviceType = types[i % 4];
        favorite.pairId = QStringLiteral("pair%1").arg(i);
        list.push_back(favorite);
    }
    auto favorites = m_container.readShared(discovery::favoriteDevicesProvider);
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine's frame. They therefore survive the end of this method, and the coroutine goes on
    // although its task is dropped.
    [](std::shared_ptr<discovery::FavoriteDevicesNotifier> favorites,
       discovery::FavoriteList list) -> QCoro::Task<void> {
        // A copy, because each removal changes the notifier's state while the loop is still going
        // through the old entries.
        const discovery::FavoriteList current = favorites->state();
        for (const auto &old : current) {
            // Old entries go first, since the new ones use the same fingerprints "fp0", "fp1" and
            // so on. Each step is awaited before the next, so the additions are made in the order
            // of the list.
            auto removing = favorites->dispatch(discovery::RemoveFavoriteAction{old.fingerprint});
            co_await std::move(removing);
        }
        for (auto &favorite : list) {
            auto adding = favorites->dispatch(discovery::AddFavoriteAction{std::move(favorite)});
            co_await std::move(adding);
        }
    }(favorites, std::move(list));
}

QVariantMap DevicesFixture::favorite(int index) const
{
    const auto &list = m_container.read(discovery::favoriteDevicesProvider).state();
    // An index outside the list gives an empty map, so a caller may ask before the favorites have
    // arrived.
    if (index < 0 || index >= int(list.size()))
        return {};
    const auto &favorite = list[std::size_t(index)];
    // A favorite without an edited alias gives an invalid QVariant, which keeps "not edited" apart
    // from an empty name.
    return {{"editedAlias", favorite.editedAlias ? QVariant(*favorite.editedAlias) : QVariant()},
            {"allowUpload", favorite.allowUpload},
            {"allowOverwrite", favorite.allowOverwrite},
            {"hideDevice", favorite.hideDevice}};
}

// Opens the page as if a device had asked to pair and tracks the answer in m_pairAnswer: "open"
// until the channel finishes, then "true" or "false".
void DevicesFixture::openPairingRequest(const QString &alias)
{
    auto channel = std::make_shared<core::PairResponseChannel>();
    m_pairAnswer = QStringLiteral("open");
    emit pairAnswerChanged();
    connect(channel.get(), &core::PairResponseChannel::finished, this, [this, channel] {
        // A channel that finishes without an answer counts as a refusal.
        m_pairAnswer = channel->answer().value_or(false) ? QStringLiteral("true")
                                                         : QStringLiteral("false");
        emit pairAnswerChanged();
    });
    core::FavoriteDevice prepared;
    prepared.id = QStringLiteral("new");
    prepared.fingerprint = QStringLiteral("requester");
    prepared.ip = QStringLiteral("192.168.0.77");
    prepared.port = 49284;
    prepared.alias = alias;
    prepared.deviceType = core::DeviceType::android;
    prepared.pairId = QStringLiteral("pairing");
    // Opened last, when the signal is already connected, so even an immediate answer is noticed.
    m_views->openPairingRequestPage(prepared, channel);
}

} // namespace zarvelo::tools
