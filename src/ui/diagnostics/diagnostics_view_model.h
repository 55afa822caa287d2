#pragma once

#include "core/notifier.h"
#include "core/log_entry.h"
#include "core/settings_state.h"
#include "ui/diagnostics/diagnostics_rules.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zarvelo::core {
class StateContainer;
class NetworkLogNotifier;
} // namespace zarvelo::core

namespace zarvelo::ui {

class Navigator;

// What the page reads from the machine it runs on, and the clipboard it writes.
struct DiagnosticsPlatform
{
    std::function<QString()> programPath;
    std::function<OsInfo()> osInfo;
    // The device information, read once per run.
    std::function<QVariantMap()> deviceInfo;
    std::function<std::vector<DisplayInfo>()> displays;
    // The window's display metrics, when there is no display list.
    std::function<QString()> windowMetrics;
    std::function<void(const QString &)> setClipboard;
};

// The desktop's own answers (Qt's system information, screens and clipboard).
DiagnosticsPlatform desktopDiagnosticsPlatform();

// The steps of a confirmed reset.
struct ResetSteps
{
    // Ends a running receive session (its sender is told), so no file of it lands in
    // the folder after the folder is gone and no history write follows the wipe.
    std::function<QCoro::Task<void>()> endReceiveSession;
    // The default receive folder, deleted with everything in it.
    QString receiveFolder;
    // Removes every stored key and refuses later writes until restart.
    std::function<QCoro::Task<void>()> eraseStore;
};

ResetSteps resetStepsOf(core::StateContainer &container);

// The reset after the user confirmed it. A folder that cannot be deleted (or is not
// there) does not stop the store from being wiped.
QCoro::Task<void> runAppDataReset(ResetSteps steps);

// The "Network Log & Info" page: the peer log and the device's details, with copy,
// clear and reset. Every action catches its failures and reports them in an error bar.
class DiagnosticsViewModel final : public QObject
{
    Q_OBJECT
    // [{prefix, text}] oldest first.
    Q_PROPERTY(QVariantList logLines READ logLines NOTIFY logChanged)
    Q_PROPERTY(bool logEmpty READ logEmpty NOTIFY logChanged)
    // [{title, value}] in page order.
    Q_PROPERTY(QVariantList infoBlocks READ infoBlocks NOTIFY infoChanged)

public:
    DiagnosticsViewModel(core::StateContainer &container, DiagnosticsPlatform platform,
                         ResetSteps reset, QPointer<Navigator> navigator,
                         QObject *parent = nullptr);
    ~DiagnosticsViewModel() override;

    QVariantList logLines() const;
    bool logEmpty() const { return m_log.isEmpty(); }
    QVariantList infoBlocks() const;
    std::vector<InfoBlockText> blocks() const;

    Q_INVOKABLE void copyNetworkLog();
    Q_INVOKABLE void clearNetworkLog();
    Q_INVOKABLE void copyDiagnostics();
    Q_INVOKABLE void resetAppData();
    QCoro::Task<void> runReset();

Q_SIGNALS:
    void logChanged();
    void infoChanged();
    void resetFinished();

private:
    void copied(const QString &text);
    void report(std::exception_ptr failure);

    core::NetworkLogNotifier &m_logNotifier;
    DiagnosticsPlatform m_platform;
    ResetSteps m_reset;
    QPointer<Navigator> m_navigator;
    QList<core::LogEntry> m_log;
    core::SettingsState m_settings;
    QStringList m_localIps;
    QStringList m_arguments;
    QVariantMap m_deviceInfo;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace zarvelo::ui
