/*
 * Keeps the in-memory SettingsState in step with the settings store. The state is read from the
 * store at construction; after that a setter starts a write, and storeThen() waits for it before
 * it publishes the changed state, so a failed write leaves the state as it was. setLocale() takes
 * its own path, since it has to switch the UI language before it stores anything. An alive flag,
 * shared with the waiting coroutines and cleared by the destructor, keeps them from touching a
 * notifier that is gone.
 */
#include "core/settings_notifier.h"

#include "core/password_hash.h"
#include "core/settings_keys.h"

namespace zarvelo::core {
namespace {

namespace keys = settings_keys;

// Accepts just ASCII 0 to 9, where QChar::isDigit() would also let digits of other scripts
// through: "0042" passes, "12a4" does not. Empty text is refused up front, because the loop would
// find nothing wrong in it.
bool isDigitsOnly(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

// A setting without a line here would keep the default of SettingsState at startup, whatever the
// store holds.
SettingsState readSettingsState(const PersistenceService &s)
{
    SettingsState state;
    state.deviceName = s.getAlias();
    state.port = s.getPort();
    state.multicastScan = s.getMulticastScan();
    state.mdnsScan = s.getMdnsScan();
    state.multicastGroup = s.getMulticastGroup();
    state.multicastPort = s.getMulticastPort();
    state.fullNetScan = s.getFullNetScan();
    state.scanIpRange = s.getScanIpRange();
    state.themeMode = s.getThemeMode();
    state.primaryColor = s.getPrimaryColor();
    state.locale = s.getLocale();
    state.autostart = s.getAutostart();
    state.closeToTray = s.getCloseToTray();
    state.passwordHash = s.getPasswordHash();
    state.passwordNum = s.getPasswordNum();
    state.filePreviews = s.getFilePreviews();
    state.gridView = s.getGridView();
    state.uploadGridView = s.getUploadGridView();
    state.deleteSaved = s.getDeleteSaved();
    state.overwriteExisting = s.getOverwriteExisting();
    state.uploadInfo = s.getUploadInfo();
    state.blockUnpaired = s.getBlockUnpaired();
    state.hideUnpaired = s.getHideUnpaired();
    state.hideDeviceTypes = s.getHideDeviceTypes();
    state.splitSize = s.getSplitSize();
    return state;
}

// The bits are combined with OR, not added, so order and duplicates do not matter: for types whose
// bits are 1 and 4, a list that names the first one twice still gives 5. An empty list gives 0.
qint64 deviceTypeMask(const std::vector<DeviceType> &types)
{
    qint64 mask = 0;
    for (DeviceType type : types)
        mask |= deviceTypeBit(type);
    return mask;
}

// The base class is built first and reads through `persistence` while that still holds the store;
// the move into m_persistence comes after. The store must not be null, as it is dereferenced at
// once, while a null locale port is accepted until setLocale() is called.
SettingsNotifier::SettingsNotifier(std::shared_ptr<PersistenceService> persistence,
                                   std::shared_ptr<LocalePort> localePort)
    : Notifier<SettingsState>(readSettingsState(*persistence))
    , m_persistence(std::move(persistence))
    , m_localePort(std::move(localePort))
{}

SettingsNotifier::~SettingsNotifier()
{
    *m_alive = false;
}

// Takes both arguments by value, so they live in the coroutine's frame for the whole wait. An
// exception from the write leaves at the co_await, skips the state change and reaches whoever
// awaits the returned task.
QCoro::Task<> SettingsNotifier::storeThen(QCoro::Task<> writing, StateChange change)
{
    // Copied before the wait, because reading m_alive afterwards would go through a `this` that
    // may no longer exist.
    const auto alive = m_alive;
    co_await std::move(writing);
    // The change is applied to the state as it is now, not as it was when the write began. When a
    // name and a port are written at the same time, the one that finishes second keeps the value
    // of the first.
    if (*alive)
        setState(change(state()));
}

// The setter can return while the write is still under way, so the lambda holds its own copy of
// the value; a reference to the parameter would dangle. The same goes for the setters below.
QCoro::Task<> SettingsNotifier::setDeviceName(QString deviceName)
{
    auto writing = m_persistence->writeText(keys::alias, deviceName);
    return storeThen(std::move(writing),
                     [deviceName](const SettingsState &s) { return s.withDeviceName(deviceName); });
}

QCoro::Task<> SettingsNotifier::setPort(qint64 port)
{
    auto writing = m_persistence->writeInt(keys::port, port);
    return storeThen(std::move(writing),
                     [port](const SettingsState &s) { return s.withPort(port); });
}

QCoro::Task<> SettingsNotifier::setMulticastScan(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::multicastScan, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withMulticastScan(enabled); });
}

QCoro::Task<> SettingsNotifier::setMdnsScan(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::mdnsScan, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withMdnsScan(enabled); });
}

QCoro::Task<> SettingsNotifier::setMulticastGroup(QString group)
{
    auto writing = m_persistence->writeText(keys::multicastGroup, group);
    return storeThen(std::move(writing),
                     [group](const SettingsState &s) { return s.withMulticastGroup(group); });
}

QCoro::Task<> SettingsNotifier::setMulticastPort(std::optional<qint64> port)
{
    // No value removes the key instead of storing a placeholder, so the next start finds the
    // setting absent.
    auto writing = port ? m_persistence->writeInt(keys::multicastPort, *port)
                        : m_persistence->remove(keys::multicastPort);
    return storeThen(std::move(writing),
                     [port](const SettingsState &s) { return s.withMulticastPort(port); });
}

QCoro::Task<> SettingsNotifier::setFullNetScan(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::fullNetScan, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withFullNetScan(enabled); });
}

QCoro::Task<> SettingsNotifier::setScanIpRange(std::optional<QString> range)
{
    auto writing = range ? m_persistence->writeText(keys::scanIpRange, *range)
                         : m_persistence->remove(keys::scanIpRange);
    return storeThen(std::move(writing),
                     [range](const SettingsState &s) { return s.withScanIpRange(range); });
}

QCoro::Task<> SettingsNotifier::setThemeMode(ThemeMode mode)
{
    // The store gets the mode's name as text, while the state keeps the enum value.
    auto writing = m_persistence->writeText(keys::themeMode, themeModeName(mode));
    return storeThen(std::move(writing),
                     [mode](const SettingsState &s) { return s.withThemeMode(mode); });
}

QCoro::Task<> SettingsNotifier::setPrimaryColor(std::optional<ArgbColor> color)
{
    auto writing = color ? m_persistence->writeInt(keys::primaryColor, qint64(color->value))
                         : m_persistence->remove(keys::primaryColor);
    return storeThen(std::move(writing),
                     [color](const SettingsState &s) { return s.withPrimaryColor(color); });
}

// A coroutine of its own, because storeThen() awaits a single write and here the language switch
// comes first. If the switch fails, neither the stored locale nor the state changes.
QCoro::Task<> SettingsNotifier::setLocale(std::optional<AppLocale> locale)
{
    // Checked before anything is switched or written. As this runs inside a coroutine, the
    // exception arrives when the task is awaited, not at the call.
    if (!m_localePort)
        throw ProviderNotInitialized(localePortProvider.missingMessage);
    // After the first co_await the notifier may be gone, so the rest works on these copies instead
    // of the members. The locale is then still written, and only the state update is skipped.
    const auto alive = m_alive;
    const auto persistence = m_persistence;
    const auto port = m_localePort;
    if (locale) {
        auto switching = port->applyLocale(languageTag(*locale));
        co_await std::move(switching);
    } else {
        auto following = port->followDeviceLocale();
        co_await std::move(following);
    }
    // With the key removed, initializeSettings() finds no tag and follows the device at the next
    // start too.
    auto writing = locale ? persistence->writeText(keys::locale, languageTag(*locale))
                          : persistence->remove(keys::locale);
    co_await std::move(writing);
    if (*alive)
        setState(state().withLocale(locale));
}

// Only records the choice in the store and the state; registering the program with the system is
// not done here.
QCoro::Task<> SettingsNotifier::setAutostartSetting(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::autostart, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withAutostart(enabled); });
}

QCoro::Task<> SettingsNotifier::setCloseToTray(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::closeToTray, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withCloseToTray(enabled); });
}

QCoro::Task<> SettingsNotifier::setPassword(std::optional<QString> password)
{
    std::optional<QString> hash;
    // No password and an empty one are handled alike: the hash stays without a value, which
    // removes the stored one below.
    if (password && !password->isEmpty())
        hash = hashPassword(*password);
    // Testing the hash first keeps `*password` from being read when there is none. "1234" gives
    // true, "12a4" and a cleared password give false.
    const bool digitsOnly = hash && isDigitsOnly(*password);
    // Hash and digit flag go into one write, so a failure cannot leave a PIN flag beside
    // another password's hash.
    auto writing = m_persistence->apply(
        {StoreChange{keys::passwordHash,
                     hash ? std::optional<StoreValue>(hash->toStdString()) : std::nullopt},
         StoreChange{keys::passwordNum, StoreValue(digitsOnly)}});
    return storeThen(std::move(writing), [hash, digitsOnly](const SettingsState &s) {
        return s.withPasswordHash(hash).withPasswordNum(digitsOnly);
    });
}

QCoro::Task<> SettingsNotifier::setFilePreviews(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::filePreviews, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withFilePreviews(enabled); });
}

QCoro::Task<> SettingsNotifier::setGridView(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::gridView, enabled);
    return storeThen(std::move(writing),
                     [enabled, persistence = m_persistence](const SettingsState &s) {
                         // This runs once the write has finished, so an upload grid value stored
                         // in the meantime is seen by the lookup below. The captured store pointer
                         // lets the lambda do without `this`.
                         SettingsState next = s.withGridView(enabled);
                         // Without a value of its own the upload grid view reads as the grid view;
                         // keeping the old one here would show a state that the next start does not
                         // read back.
                         if (!persistence->contains(keys::uploadGridView))
                             next = next.withUploadGridView(enabled);
                         return next;
                     });
}

QCoro::Task<> SettingsNotifier::setUploadGridView(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::uploadGridView, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withUploadGridView(enabled); });
}

QCoro::Task<> SettingsNotifier::setDeleteSaved(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::deleteSaved, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withDeleteSaved(enabled); });
}

QCoro::Task<> SettingsNotifier::setOverwriteExisting(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::overwriteExisting, enabled);
    return storeThen(std::move(writing), [enabled](const SettingsState &s) {
        return s.withOverwriteExisting(enabled);
    });
}

QCoro::Task<> SettingsNotifier::setUploadInfo(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::uploadInfo, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withUploadInfo(enabled); });
}

QCoro::Task<> SettingsNotifier::setBlockUnpaired(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::blockUnpaired, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withBlockUnpaired(enabled); });
}

QCoro::Task<> SettingsNotifier::setHideUnpaired(bool enabled)
{
    auto writing = m_persistence->writeBool(keys::hideUnpaired, enabled);
    return storeThen(std::move(writing),
                     [enabled](const SettingsState &s) { return s.withHideUnpaired(enabled); });
}

QCoro::Task<> SettingsNotifier::setHideDeviceTypes(std::vector<DeviceType> types)
{
    const qint64 mask = deviceTypeMask(types);
    auto writing = m_persistence->writeInt(keys::hideDeviceTypes, mask);
    return storeThen(std::move(writing),
                     [mask](const SettingsState &s) { return s.withHideDeviceTypes(mask); });
}

const Provider<SettingsNotifier> settingsProvider{
    "settingsProvider", [](StateContainer &container) {
        // The store first: with nothing supplied, its absence is the one reported.
        auto persistence = container.readShared(persistenceProvider);
        // C++ leaves the order in which function arguments are evaluated open, so reading both
        // providers inside this call would not fix which one is asked first.
        return std::make_shared<SettingsNotifier>(std::move(persistence),
                                                  container.readShared(localePortProvider));
    }};

} // namespace zarvelo::core
