/*
 * Backs the devices tab: it mirrors the stored favourites and this device's alias, and runs the
 * user's actions as coroutines. Rename, edit and delete first wait for a dialog, then change the
 * data through the ports; the lists refresh through the watches, not from the actions. A reorder
 * is the exception, as it moves the visible row first and stores the order afterwards. The model
 * may be destroyed during any wait, so the coroutines check a guarded pointer before reporting a
 * failure.
 */
#include "ui/devices/devices_page_model.h"

#include "core/error_text.h"
#include "i18n/current_texts.h"
#include "ui/common/navigator.h"
#include "ui/devices/device_rules.h"
#include "ui/devices/favorite_edit_model.h"

namespace zarvelo::ui {

DevicesPageModel::DevicesPageModel(Navigator *navigator, DevicesPorts ports, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_ports(std::move(ports))
{
    // The list is filled before the watch is set, so it has content even if no change ever
    // arrives. Each change then reads the whole list again, because the callback carries no data.
    m_list.setFavorites(m_ports.favorites.read());
    m_favoritesWatch =
        m_ports.favorites.watch([this] { m_list.setFavorites(m_ports.favorites.read()); });
    refreshAlias();
    m_aliasWatch = m_ports.thisDeviceAlias.watch([this] { refreshAlias(); });
}

DevicesPageModel::~DevicesPageModel() = default;

void DevicesPageModel::refreshAlias()
{
    const QString alias = m_ports.thisDeviceAlias.read();
    // The exchange stores the new alias and compares the old one, so listeners already see the new
    // value when the signal goes out, and an unchanged alias sends none.
    if (std::exchange(m_alias, alias) != alias)
        emit thisDeviceAliasChanged();
}

void DevicesPageModel::reportFailure(std::exception_ptr failure)
{
    if (m_navigator)
        m_navigator->showErrorToast(core::errorText(failure));
}

void DevicesPageModel::renameThisDevice()
{
    runRename();
}

QCoro::Task<void> DevicesPageModel::runRename()
{
    QPointer<DevicesPageModel> self(this);
    // The copy lives in the coroutine frame. It keeps the port functions and what they capture
    // alive through the waits below, even after the model is gone.
    DevicesPorts ports = m_ports;
    try {
        const core::SettingsState settings = ports.settings();
        if (!m_navigator)
            co_return;
        QVariantMap properties;
        properties.insert(QStringLiteral("title"),
                          i18n::currentTexts()->settingsPage().deviceName());
        properties.insert(QStringLiteral("initialText"), settings.deviceName);
        const QVariant answer = co_await m_navigator->open(
            RouteKind::dialog, Navigator::viewUrl(QStringLiteral("components/TextInputDialog.qml")),
            properties);
        std::optional<QString> typed;
        // A dismissed dialog gives an invalid variant, which leaves typed empty, and the check
        // below then ends the rename with nothing changed.
        if (answer.typeId() == QMetaType::QString)
            typed = answer.toString();
        if (!renameChangesName(typed, settings.deviceName))
            co_return;
        co_await ports.setDeviceName(*typed);
        // If the restart returns no state, the typed name stays saved and the steps after the
        // block still run. If it throws, they are skipped.
        const auto running = co_await ports.restartServer(*typed, settings.port);
        // The server trims the name and mends the port; the settings keep what it runs with.
        if (running) {
            co_await ports.setDeviceName(running->alias);
            co_await ports.setPort(running->port);
        }
        // Found devices are cleared before the new scan starts, so the scan fills an empty list.
        ports.clearNearbyDevices();
        ports.runSmartScan(true);
    } catch (...) {
        if (self)
            self->reportFailure(std::current_exception());
    }
}

void DevicesPageModel::editFavorite(int row)
{
    // The favourite is copied into the coroutine, since the list may change or drop the row while
    // the dialog is open. A row for which the list returns null does nothing.
    if (const core::FavoriteDevice *favorite = m_list.at(row))
        runEdit(*favorite);
}

QCoro::Task<void> DevicesPageModel::runEdit(core::FavoriteDevice favorite)
{
    QPointer<DevicesPageModel> self(this);
    DevicesPorts ports = m_ports;
    try {
        auto editing = editFavoriteInDialog(m_navigator, std::move(favorite));
        const auto edited = co_await std::move(editing);
        if (edited)
            co_await ports.addFavorite(*edited);
    } catch (...) {
        if (self)
            self->reportFailure(std::current_exception());
    }
}

// The question to the user is asked in runRemove; calling this does not delete anything yet.
void DevicesPageModel::removeFavoriteConfirmed(int row)
{
    if (const core::FavoriteDevice *favorite = m_list.at(row))
        runRemove(*favorite);
}

QCoro::Task<void> DevicesPageModel::runRemove(core::FavoriteDevice favorite)
{
    QPointer<DevicesPageModel> self(this);
    DevicesPorts ports = m_ports;
    try {
        if (!m_navigator)
            co_return;
        const auto &texts = i18n::currentTexts()->confirmations();
        QVariantMap properties;
        properties.insert(QStringLiteral("title"),
                          texts.deleteFile(favoriteDisplayName(favorite)));
        properties.insert(QStringLiteral("message"), texts.cannotBeUndone());
        const QVariant answer = co_await m_navigator->open(
            RouteKind::dialog, Navigator::viewUrl(QStringLiteral("components/ConfirmDialog.qml")),
            properties);
        // Only an explicit true deletes. Dismissal gives an invalid variant and counts as no, and
        // so does the model going away while the dialog was open.
        if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool())
            co_return;
        co_await ports.removeFavorite(favorite.fingerprint);
    } catch (...) {
        if (self)
            self->reportFailure(std::current_exception());
    }
}

void DevicesPageModel::dropFavorite(int oldIndex, int dropSlot)
{
    // The drop slot becomes a final index first, and the list and the store both get that same
    // index. Moving row 0 to slot 2 sends 0 and 1 to each. The store is asked only when the list
    // reports the move as done.
    const int newIndex = reorderTargetIndex(oldIndex, dropSlot);
    if (m_list.moveRow(oldIndex, newIndex))
        runReorder(oldIndex, newIndex);
}

QCoro::Task<void> DevicesPageModel::runReorder(int oldIndex, int newIndex)
{
    QPointer<DevicesPageModel> self(this);
    DevicesPorts ports = m_ports;
    try {
        co_await ports.reorderFavorites(oldIndex, newIndex);
    } catch (...) {
        if (self) {
            // The store refused: show the order that is stored.
            self->m_list.setFavorites({});
            self->m_list.setFavorites(ports.favorites.read());
            self->reportFailure(std::current_exception());
        }
    }
}

} // namespace zarvelo::ui
