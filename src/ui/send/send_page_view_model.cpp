/*
 * Keeps what the send page shows in step with the program's state and carries the page's clicks
 * back to it. Two factory functions wrap a state container in plain function objects, one set to
 * read and listen, the other to act, and the view model works through those. A change in a source
 * schedules a refresh, which reads the sources again, fills the three models and compares the
 * remaining values with its stored copies before it signals. Asynchronous actions go through one
 * runner that logs and shows their failures; their effect comes back as a change of state, not as
 * a result.
 */
#include "ui/send/send_page_view_model.h"

#include "core/core_providers.h"
#include "core/error_text.h"
#include "core/logger.h"
#include "core/platform/file_dialogs.h"
#include "core/platform_checks.h"
#include "core/settings_notifier.h"
#include "core/small_utils.h"
#include "discovery/discovery_providers.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "discovery/scan/scan_service.h"
#include "i18n/current_texts.h"
#include "protocol/protocol_providers.h"
#include "protocol/send/selected_files.h"
#include "protocol/send/send_controller.h"
#include "protocol/send/upload_tuning.h"
#include "protocol/transfer/transfer_progress_notifier.h"
#include "ui/common/navigator.h"
#include "ui/send/pick_files.h"
#include "ui/send/selection_panel_rules.h"
#include "ui/send/target_devices.h"
#include "ui/send/transfer_summary.h"

#include <QDesktopServices>
#include <QTimer>

#include <algorithm>

namespace zarvelo::ui {

namespace {

// The filter menu offers these four types, in this order.
constexpr core::DeviceType kFilterEntries[] = {core::DeviceType::android, core::DeviceType::ios,
                                               core::DeviceType::mac, core::DeviceType::windows};

} // namespace

QUrl sendHelpUrl()
{
    return QUrl(QStringLiteral("https://zarvelo.org/help/send"));
}

SendPageSources sendPageSourcesOf(core::StateContainer &container)
{
    SendPageSources sources;
    // The remove and clear functions below share ownership of this notifier, so it lives at least
    // as long as they do.
    auto selection = container.readShared(protocol::selectedFilesProvider);
    sources.selection = watchedOf<QList<core::CrossFile>>(selection);
    sources.nearby = watchedOf<core::NearbyDevicesState>(
        container.readShared(discovery::nearbyDevicesProvider));
    sources.favorites = watchedOf<std::vector<core::FavoriteDevice>>(
        container.readShared(discovery::favoriteDevicesProvider));
    sources.settings = watchedOf<core::SettingsState>(container.readShared(core::settingsProvider));
    sources.sessions = watchedOf<SendSessionMap>(container.readShared(protocol::sendControllerProvider));
    sources.progress = watchedOf<TransferProgressMap>(
        container.readShared(protocol::transferProgressProvider));
    sources.removeSelectedFile = [selection](int index) { selection->removeSelectedFileAt(index); };
    sources.clearSelectedFiles = [selection] { selection->clearSelectedFiles(); };
    sources.largeChunks = [](const core::Device &target) {
        return protocol::uploadParallelism(target, core::isDesktopPlatform()).largeChunks;
    };
    return sources;
}

SendPageActions sendPageActionsOf(core::StateContainer &container, Navigator *navigator)
{
    SendPageActions actions;
    // The container is captured by reference here and in the actions below, so it must outlive
    // them.
    actions.startSend = [&container](core::Device device) -> QCoro::Task<void> {
        co_await container.read(protocol::sendControllerProvider).startSend(std::move(device));
    };
    actions.startManualScan = [&container]() -> QCoro::Task<void> {
        co_await container.read(discovery::scanServiceProvider).startManualScan();
    };
    actions.setHideDeviceTypes = [&container](std::vector<core::DeviceType> types) -> QCoro::Task<void> {
        co_await container.read(core::settingsProvider).setHideDeviceTypes(std::move(types));
    };
    actions.setUploadGridView = [&container](bool enabled) -> QCoro::Task<void> {
        co_await container.read(core::settingsProvider).setUploadGridView(enabled);
    };
    // Held weakly, because the picker can still be open when the navigator is destroyed; the
    // pointer is null from then on.
    QPointer<Navigator> nav(navigator);
    actions.pickFilesForSend = [&container, nav]() -> QCoro::Task<void> {
        co_await pickFilesForSend(container.read(core::fileDialogsProvider),
                                  container.readShared(protocol::selectedFilesProvider), nav);
    };
    actions.openUrl = [](QUrl url) { QDesktopServices::openUrl(url); };
    actions.nowMillis = [&container] { return qint64(container.read(core::clockProvider).wallMillis()); };
    return actions;
}

SendPageViewModel::SendPageViewModel(SendPageSources sources, SendPageActions actions,
                                     Navigator *navigator, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_actions(std::move(actions))
    , m_navigator(navigator)
    , m_visible(this)
    , m_hidden(this)
    , m_files(this)
{
    const auto changed = [this] { scheduleRefresh(); };
    m_subscriptions.push_back(m_sources.selection.listen(changed));
    m_subscriptions.push_back(m_sources.nearby.listen(changed));
    m_subscriptions.push_back(m_sources.favorites.listen(changed));
    m_subscriptions.push_back(m_sources.settings.listen(changed));
    m_subscriptions.push_back(m_sources.sessions.listen(changed));
    m_subscriptions.push_back(m_sources.progress.listen(changed));
    // The files summary is a translated text, so a new language needs a refresh even though no
    // source has changed.
    connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::currentLocaleChanged, this,
            &SendPageViewModel::scheduleRefresh);
    // Filled at once, so the models and properties are ready before the event loop takes its next
    // turn.
    refreshNow();
}

// An action started by run() can still be waiting when the view model goes. Its coroutine shares
// this flag, reads false when it resumes with a failure, and then shows no toast.
SendPageViewModel::~SendPageViewModel()
{
    *m_alive = false;
}

void SendPageViewModel::scheduleRefresh()
{
    // Many changes in one turn of the loop (a session and its progress) make one update.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // With `this` as the context, Qt drops the call if the view model is destroyed first. The flag
    // is tested again inside because a direct refreshNow() in the meantime clears it and has
    // already done the work.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refreshNow();
    });
}

TargetRow SendPageViewModel::rowFor(const core::Device &device, qint64 now) const
{
    const auto favorite = favoriteOf(device, m_sources.favorites.read());
    TargetRow row;
    row.device = device;
    row.displayName = targetDisplayName(device, favorite);
    row.paired = isPairedTarget(favorite);
    if (const auto session = sendSessionTo(m_sources.sessions.read(), device.fingerprint)) {
        const auto &progressMap = m_sources.progress.read();
        // A session may have no progress entry yet; the summary is then made from a null progress.
        const auto found = progressMap.find(session->sessionId);
        const core::TransferProgress *progress =
            found == progressMap.end() ? nullptr : &found->second;
        const bool large = m_sources.largeChunks ? m_sources.largeChunks(session->target) : true;
        if (const auto summary = sendTransferSummary(*session, progress, large))
            row.summary = deviceCardSummary(*summary, now);
    }
    return row;
}

void SendPageViewModel::refreshNow()
{
    // Cleared before anything is read, so a change that arrives during this refresh schedules
    // another one instead of being lost.
    m_refreshPending = false;
    const core::SettingsState &settings = m_sources.settings.read();
    // Only the settings behind QML properties are compared. hideUnpaired has no property; it goes
    // straight into the split of the devices below.
    if (settings.filePreviews != m_filePreviews || settings.uploadGridView != m_uploadGridView
        || settings.hideDeviceTypes != m_hideDeviceTypes) {
        m_filePreviews = settings.filePreviews;
        m_uploadGridView = settings.uploadGridView;
        m_hideDeviceTypes = settings.hideDeviceTypes;
        emit settingsChanged();
        // An open menu shows its own list, so a new stored mask does not alter the flags it
        // displays.
        if (!m_menuHidden)
            emit filterHiddenChanged();
    }
    const core::NearbyDevicesState &nearby = m_sources.nearby.read();
    if (nearby.scanningNow != m_scanning) {
        m_scanning = nearby.scanningNow;
        emit scanningChanged();
    }

    QList<core::Device> devices;
    for (const auto &[ip, device] : nearby.devices)
        devices.append(device);
    const TargetDevices targets = targetDevicesOf(devices, m_sources.favorites.read(),
                                                  settings.hideUnpaired, settings.hideDeviceTypes);
    // These lists have the same order as the rows built below, which lets tapDevice() turn a row
    // number into a device. They must be replaced together with the rows.
    m_visibleTargets = targets.visibleDevices;
    m_hiddenTargets = targets.hiddenDevices;
    // One clock reading serves both lists, so the cards of one refresh are worked out for the same
    // moment.
    const qint64 now = m_actions.nowMillis ? m_actions.nowMillis() : 0;
    QList<TargetRow> visible;
    for (const auto &device : targets.visibleDevices)
        visible.append(rowFor(device, now));
    QList<TargetRow> hidden;
    for (const auto &device : targets.hiddenDevices)
        hidden.append(rowFor(device, now));
    m_visible.setRows(std::move(visible));
    m_hidden.setRows(std::move(hidden));

    const QList<core::CrossFile> &selection = m_sources.selection.read();
    m_files.setFiles(selection);
    // The total covers the whole selection, including files beyond the model's row limit.
    qint64 total = 0;
    for (const auto &file : selection)
        total += file.size;
    const QString summary =
        i18n::currentTexts()->sendPage().filesSummary(selection.size(), core::formatFileSize(total));
    // Comparing the finished text catches a new count, size or language in one test. Swapping a
    // file for another of the same size leaves the text alone, and only the model reports it.
    if (summary != m_filesSummary) {
        m_filesSummary = summary;
        emit filesChanged();
    }
}

QVariantList SendPageViewModel::filterHidden() const
{
    // The open menu's list goes before the stored mask. With Android and Windows hidden the flags
    // are true, false, false, true; a hidden type without a menu entry does not appear in them.
    const std::vector<core::DeviceType> hidden = m_menuHidden ? *m_menuHidden
                                                               : hiddenTypesOf(m_hideDeviceTypes);
    QVariantList flags;
    for (core::DeviceType type : kFilterEntries)
        flags.append(std::find(hidden.begin(), hidden.end(), type) != hidden.end());
    return flags;
}

void SendPageViewModel::run(std::function<QCoro::Task<void>()> action)
{
    if (!action)
        return;
    // The lambda captures nothing and takes what it needs as parameters: the closure is gone at
    // the end of this statement, but parameters live in the coroutine's frame until it finishes.
    // That also keeps the action and its captures alive across the await.
    [](std::function<QCoro::Task<void>()> action, QPointer<Navigator> navigator,
       std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        try {
            co_await action();
        } catch (...) {
            const QString text = core::errorText(std::current_exception());
            core::Logger(QStringLiteral("Init")).warning(QStringLiteral("Send page action failed"), text);
            if (*alive && navigator && navigator->mounted())
                navigator->showErrorToast(text);
        }
    }(std::move(action), m_navigator, m_alive);
}

void SendPageViewModel::tapDevice(bool hiddenList, int row)
{
    const QList<core::Device> &targets = hiddenList ? m_hiddenTargets : m_visibleTargets;
    if (row < 0 || row >= targets.size() || !m_actions.startSend)
        return;
    // Copied, because a refresh while the send is running replaces the list that `targets` refers
    // to.
    const core::Device device = targets[row];
    run([this, device] { return m_actions.startSend(device); });
}

void SendPageViewModel::refresh()
{
    // The scan is not waited for; the button and the placeholder show it running.
    run(m_actions.startManualScan);
}

void SendPageViewModel::toggleHiddenType(int entry)
{
    if (entry < 0 || entry >= int(std::size(kFilterEntries)) || !m_actions.setHideDeviceTypes)
        return;
    // A toggle without an open menu starts from the stored mask; later toggles build on this list.
    if (!m_menuHidden)
        m_menuHidden = hiddenTypesOf(m_hideDeviceTypes);
    // The `ui::` is needed because the member function of the same name hides the free one.
    m_menuHidden = ui::toggleHiddenType(*m_menuHidden, kFilterEntries[entry]);
    emit filterHiddenChanged();
    // The complete list is written, so a hidden type that the menu does not offer stays hidden. It
    // is captured by copy, which keeps this write apart from later toggles.
    run([this, types = *m_menuHidden] { return m_actions.setHideDeviceTypes(types); });
}

void SendPageViewModel::openFilterMenu()
{
    // Starts from the stored mask again, dropping a list that an earlier toggle may have left.
    m_menuHidden = hiddenTypesOf(m_hideDeviceTypes);
    emit filterHiddenChanged();
}

// A closed menu shows the stored mask again: the same list once the writes are done, the
// old one when a write failed.
void SendPageViewModel::closeFilterMenu()
{
    m_menuHidden.reset();
    emit filterHiddenChanged();
}

void SendPageViewModel::openHelp()
{
    // A failure to open the help page is not reported.
    if (m_actions.openUrl)
        m_actions.openUrl(sendHelpUrl());
}

void SendPageViewModel::addFiles()
{
    // An action that was not supplied is an empty function, which run() ignores, so it needs no
    // test here. The actions that are wrapped in a lambda test theirs first, since the lambda
    // itself is never empty.
    run(m_actions.pickFilesForSend);
}

void SendPageViewModel::clearFiles()
{
    if (m_sources.clearSelectedFiles)
        m_sources.clearSelectedFiles();
}

void SendPageViewModel::removeFile(int index)
{
    if (m_sources.removeSelectedFile)
        m_sources.removeSelectedFile(index);
}

void SendPageViewModel::openFile(int index)
{
    const QList<core::CrossFile> &selection = m_sources.selection.read();
    // The index is checked against the current selection, which can be newer than the rows on
    // screen until the pending refresh has run. A file without a path has nothing to open.
    if (index < 0 || index >= selection.size() || !selection[index].path || !m_actions.openUrl)
        return;
    m_actions.openUrl(QUrl::fromLocalFile(*selection[index].path));
}

void SendPageViewModel::setUploadGridView(bool enabled)
{
    if (m_actions.setUploadGridView)
        run([this, enabled] { return m_actions.setUploadGridView(enabled); });
}

QVariantMap SendPageViewModel::collapsedStrip(qreal width) const
{
    // Uses count(), the whole selection, and not the limited rowCount(); otherwise the files cut
    // off by the limit would be missing from the "more" number.
    const CollapsedStrip strip = ui::collapsedStrip(width, m_files.count());
    return {{QStringLiteral("shown"), strip.shownFiles},
            {QStringLiteral("marker"), strip.marker},
            {QStringLiteral("more"), strip.moreCount},
            {QStringLiteral("moreText"),
             i18n::currentTexts()->sendPage().moreFiles(strip.moreCount)}};
}

QVariantMap SendPageViewModel::grid(qreal width, int pages) const
{
    const SelectionGrid grid = selectionGrid(width, m_files.count(), pages);
    return {{QStringLiteral("perRow"), grid.perRow},
            {QStringLiteral("tileSize"), grid.tileSize},
            {QStringLiteral("shown"), grid.shown}};
}

int SendPageViewModel::listShown(int pages) const
{
    // For 12 files, one page gives 5 rows, two give 10 and three give 12.
    return selectionListShown(m_files.count(), pages);
}

} // namespace zarvelo::ui
