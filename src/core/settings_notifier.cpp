#include "core/settings_notifier.h"

#include "core/password_hash.h"
#include "core/settings_keys.h"

namespace zarvelo::core {
namespace {

namespace keys = settings_keys;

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

qint64 deviceTypeMask(const std::vector<DeviceType> &types)
{
    qint64 mask = 0;
    for (DeviceType type : types)
        mask |= deviceTypeBit(type);
    return mask;
}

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

QCoro::Task<> SettingsNotifier::setDeviceName(QString deviceName)
{
    m_persistence->writeText(keys::alias, deviceName);
    setState(state().withDeviceName(std::move(deviceName)));
    co_return;
}

QCoro::Task<> SettingsNotifier::setPort(qint64 port)
{
    m_persistence->writeInt(keys::port, port);
    setState(state().withPort(port));
    co_return;
}

QCoro::Task<> SettingsNotifier::setMulticastScan(bool enabled)
{
    m_persistence->writeBool(keys::multicastScan, enabled);
    setState(state().withMulticastScan(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setMdnsScan(bool enabled)
{
    m_persistence->writeBool(keys::mdnsScan, enabled);
    setState(state().withMdnsScan(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setMulticastGroup(QString group)
{
    m_persistence->writeText(keys::multicastGroup, group);
    setState(state().withMulticastGroup(std::move(group)));
    co_return;
}

QCoro::Task<> SettingsNotifier::setMulticastPort(std::optional<qint64> port)
{
    if (port)
        m_persistence->writeInt(keys::multicastPort, *port);
    else
        m_persistence->remove(keys::multicastPort);
    setState(state().withMulticastPort(port));
    co_return;
}

QCoro::Task<> SettingsNotifier::setFullNetScan(bool enabled)
{
    m_persistence->writeBool(keys::fullNetScan, enabled);
    setState(state().withFullNetScan(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setScanIpRange(std::optional<QString> range)
{
    if (range)
        m_persistence->writeText(keys::scanIpRange, *range);
    else
        m_persistence->remove(keys::scanIpRange);
    setState(state().withScanIpRange(std::move(range)));
    co_return;
}

QCoro::Task<> SettingsNotifier::setThemeMode(ThemeMode mode)
{
    m_persistence->writeText(keys::themeMode, themeModeName(mode));
    setState(state().withThemeMode(mode));
    co_return;
}

QCoro::Task<> SettingsNotifier::setPrimaryColor(std::optional<ArgbColor> color)
{
    if (color)
        m_persistence->writeInt(keys::primaryColor, qint64(color->value));
    else
        m_persistence->remove(keys::primaryColor);
    setState(state().withPrimaryColor(color));
    co_return;
}

QCoro::Task<> SettingsNotifier::setLocale(std::optional<AppLocale> locale)
{
    if (!m_localePort)
        throw ProviderNotInitialized(localePortProvider.missingMessage);
    const auto alive = m_alive;
    const auto persistence = m_persistence;
    const auto port = m_localePort;
    if (locale)
        co_await port->applyLocale(languageTag(*locale));
    else
        co_await port->followDeviceLocale();
    if (locale)
        persistence->writeText(keys::locale, languageTag(*locale));
    else
        persistence->remove(keys::locale);
    if (*alive)
        setState(state().withLocale(locale));
}

QCoro::Task<> SettingsNotifier::setAutostartSetting(bool enabled)
{
    m_persistence->writeBool(keys::autostart, enabled);
    setState(state().withAutostart(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setCloseToTray(bool enabled)
{
    m_persistence->writeBool(keys::closeToTray, enabled);
    setState(state().withCloseToTray(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setPassword(std::optional<QString> password)
{
    std::optional<QString> hash;
    if (password && !password->isEmpty())
        hash = hashPassword(*password);
    const bool digitsOnly = hash && isDigitsOnly(*password);
    // Hash and digit flag go into one write, so a failure cannot leave a PIN flag beside
    // another password's hash.
    m_persistence->apply(
        {StoreChange{keys::passwordHash,
                     hash ? std::optional<StoreValue>(hash->toStdString()) : std::nullopt},
         StoreChange{keys::passwordNum, StoreValue(digitsOnly)}});
    setState(state().withPasswordHash(std::move(hash)).withPasswordNum(digitsOnly));
    co_return;
}

QCoro::Task<> SettingsNotifier::setFilePreviews(bool enabled)
{
    m_persistence->writeBool(keys::filePreviews, enabled);
    setState(state().withFilePreviews(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setGridView(bool enabled)
{
    m_persistence->writeBool(keys::gridView, enabled);
    SettingsState next = state().withGridView(enabled);
    // Without a value of its own the upload grid view reads as the grid view; keeping the
    // old one here would show a state that the next start does not read back.
    if (!m_persistence->contains(keys::uploadGridView))
        next = next.withUploadGridView(enabled);
    setState(std::move(next));
    co_return;
}

QCoro::Task<> SettingsNotifier::setUploadGridView(bool enabled)
{
    m_persistence->writeBool(keys::uploadGridView, enabled);
    setState(state().withUploadGridView(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setDeleteSaved(bool enabled)
{
    m_persistence->writeBool(keys::deleteSaved, enabled);
    setState(state().withDeleteSaved(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setOverwriteExisting(bool enabled)
{
    m_persistence->writeBool(keys::overwriteExisting, enabled);
    setState(state().withOverwriteExisting(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setUploadInfo(bool enabled)
{
    m_persistence->writeBool(keys::uploadInfo, enabled);
    setState(state().withUploadInfo(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setBlockUnpaired(bool enabled)
{
    m_persistence->writeBool(keys::blockUnpaired, enabled);
    setState(state().withBlockUnpaired(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setHideUnpaired(bool enabled)
{
    m_persistence->writeBool(keys::hideUnpaired, enabled);
    setState(state().withHideUnpaired(enabled));
    co_return;
}

QCoro::Task<> SettingsNotifier::setHideDeviceTypes(std::vector<DeviceType> types)
{
    const qint64 mask = deviceTypeMask(types);
    m_persistence->writeInt(keys::hideDeviceTypes, mask);
    setState(state().withHideDeviceTypes(mask));
    co_return;
}

} // namespace zarvelo::core
