#pragma once

#include "core/cross_file.h"
#include "core/device.h"
#include "core/discovery_states.h"
#include "core/enums.h"
#include "core/favorite_device.h"
#include "core/notifier.h"
#include "core/session_records.h"
#include "core/settings_state.h"
#include "core/transfer_progress.h"
#include "ui/send/selected_files_model.h"
#include "ui/send/target_list_model.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

class Navigator;

// A state the page reads and is told about when it changes.
template <typename T>
struct Watched
{
    std::function<const T &()> read;
    std::function<core::Subscription(std::function<void()>)> listen;
};

// Any notifier with state() and listen(); it must outlive the page.
template <typename T, typename N>
Watched<T> watchedOf(std::shared_ptr<N> notifier)
{
    return {[notifier]() -> const T & { return notifier->state(); },
            [notifier](std::function<void()> changed) {
                return notifier->listen([changed = std::move(changed)](const auto &) { changed(); });
            }};
}

using SendSessionMap = core::OrderedMap<QString, core::SendSessionState>;
using TransferProgressMap = core::OrderedMap<QString, core::TransferProgress>;

// What the send page shows.
struct SendPageSources
{
    Watched<QList<core::CrossFile>> selection;
    Watched<core::NearbyDevicesState> nearby;
    Watched<std::vector<core::FavoriteDevice>> favorites;
    Watched<core::SettingsState> settings;
    Watched<SendSessionMap> sessions;
    Watched<TransferProgressMap> progress;
    std::function<void(int)> removeSelectedFile;
    std::function<void()> clearSelectedFiles;
    // Whether a send to this target uses the large chunks.
    std::function<bool(const core::Device &)> largeChunks;
};

// The running program's sources; the send sessions must be supplied already.
SendPageSources sendPageSourcesOf(core::StateContainer &container);

// What the send page calls outside the views; the real ones come from the container.
struct SendPageActions
{
    // A card's tap: send, pair first, or offer to cancel the running send.
    std::function<QCoro::Task<void>(core::Device)> startSend;
    std::function<QCoro::Task<void>()> startManualScan;
    std::function<QCoro::Task<void>(std::vector<core::DeviceType>)> setHideDeviceTypes;
    std::function<QCoro::Task<void>(bool)> setUploadGridView;
    // The desktop add action: the system file picker.
    std::function<QCoro::Task<void>()> pickFilesForSend;
    std::function<void(QUrl)> openUrl;
    std::function<qint64()> nowMillis;
};

SendPageActions sendPageActionsOf(core::StateContainer &container, Navigator *navigator);

// The maker's help page for sending.
QUrl sendHelpUrl();

// The send page: the selection panel's files and the two target lists (listed and
// hidden), each card with the progress of the send to its device. Reads the selection,
// the nearby devices, the favourites, four settings, the send sessions and their
// progress; a change of any of them is folded into one update on the next turn of the
// loop. Every action called from QML catches its failures and reports them.
class SendPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *visibleDevices READ visibleDevices CONSTANT)
    Q_PROPERTY(QObject *hiddenDevices READ hiddenDevices CONSTANT)
    Q_PROPERTY(QObject *files READ files CONSTANT)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(bool filePreviews READ filePreviews NOTIFY settingsChanged)
    Q_PROPERTY(bool uploadGridView READ uploadGridView NOTIFY settingsChanged)
    // Hidden flags of the filter menu's four entries: Android, iOS, Mac, Windows. While the
    // menu is open they are its own list, so each toggle shows at once and builds on the
    // one before, whether or not the settings write of that one has finished.
    Q_PROPERTY(QVariantList filterHidden READ filterHidden NOTIFY filterHiddenChanged)
    Q_PROPERTY(QString filesSummary READ filesSummary NOTIFY filesChanged)

public:
    SendPageViewModel(SendPageSources sources, SendPageActions actions, Navigator *navigator,
                      QObject *parent = nullptr);
    ~SendPageViewModel() override;

    TargetListModel *visibleDevices() { return &m_visible; }
    TargetListModel *hiddenDevices() { return &m_hidden; }
    SelectedFilesModel *files() { return &m_files; }
    bool scanning() const { return m_scanning; }
    bool filePreviews() const { return m_filePreviews; }
    bool uploadGridView() const { return m_uploadGridView; }
    QVariantList filterHidden() const;
    QString filesSummary() const { return m_filesSummary; }

    Q_INVOKABLE void tapDevice(bool hiddenList, int row);
    Q_INVOKABLE void refresh();
    // `entry` 0..3: Android, iOS, Mac, Windows.
    Q_INVOKABLE void toggleHiddenType(int entry);
    Q_INVOKABLE void openFilterMenu();
    Q_INVOKABLE void closeFilterMenu();
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void addFiles();
    Q_INVOKABLE void clearFiles();
    Q_INVOKABLE void removeFile(int index);
    Q_INVOKABLE void openFile(int index);
    Q_INVOKABLE void setUploadGridView(bool enabled);

    // The panel's layout rules for QML.
    Q_INVOKABLE QVariantMap collapsedStrip(qreal width) const;
    Q_INVOKABLE QVariantMap grid(qreal width, int pages) const;
    Q_INVOKABLE int listShown(int pages) const;

    // Folds every change seen so far into the models now (the page does it on the next
    // turn of the loop by itself).
    void refreshNow();
    const QList<core::Device> &visibleTargets() const { return m_visibleTargets; }
    const QList<core::Device> &hiddenTargets() const { return m_hiddenTargets; }

Q_SIGNALS:
    void scanningChanged();
    void settingsChanged();
    void filterHiddenChanged();
    void filesChanged();

private:
    void scheduleRefresh();
    // Runs an action; a failure goes to an error bar while the window shows one.
    void run(std::function<QCoro::Task<void>()> action);
    TargetRow rowFor(const core::Device &device, qint64 now) const;

    SendPageSources m_sources;
    SendPageActions m_actions;
    QPointer<Navigator> m_navigator;
    TargetListModel m_visible;
    TargetListModel m_hidden;
    SelectedFilesModel m_files;
    bool m_scanning = false;
    bool m_filePreviews = true;
    bool m_uploadGridView = true;
    qint64 m_hideDeviceTypes = 0;
    std::optional<std::vector<core::DeviceType>> m_menuHidden;
    QString m_filesSummary;
    QList<core::Device> m_visibleTargets;
    QList<core::Device> m_hiddenTargets;
    bool m_refreshPending = false;
    std::vector<core::Subscription> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zarvelo::ui
