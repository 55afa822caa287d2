/*
 * Holds one copy of the settings, m_settings, and offers it to QML as read-only properties;
 * changes come back through the invokable methods. The inline getters read that copy directly. The
 * single signal changed() covers every property except desktop, so one emission makes QML read all
 * the bound rows again. The invokables return nothing to QML, while the longer flows are declared
 * as coroutines that a caller can await.
 */
#pragma once

#include "core/notifier.h"
#include "core/settings_state.h"
#include "core/system_colors.h"
#include "ui/settings/settings_actions.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace zarvelo::core {
class SettingsNotifier;
class StateContainer;
class TimerHandle;
class TimerSource;
} // namespace zarvelo::core

namespace zarvelo::ui {

class Navigator;

// The settings page: every row's value from the settings, the server state and the system
// colours, and the rows' actions. Every action called from QML catches its failures and
// shows them in an error bar; nothing reaches the event loop.
class SettingsViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool passwordSet READ passwordSet NOTIFY changed)
    Q_PROPERTY(QString passwordValue READ passwordValue NOTIFY changed)
    Q_PROPERTY(int passwordIcon READ passwordIcon NOTIFY changed)
    Q_PROPERTY(bool gridView READ gridView NOTIFY changed)
    Q_PROPERTY(bool filePreviews READ filePreviews NOTIFY changed)
    Q_PROPERTY(bool deleteSaved READ deleteSaved NOTIFY changed)
    Q_PROPERTY(bool overwriteExisting READ overwriteExisting NOTIFY changed)
    Q_PROPERTY(bool uploadInfo READ uploadInfo NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString portText READ portText NOTIFY changed)
    Q_PROPERTY(bool hideUnpaired READ hideUnpaired NOTIFY changed)
    Q_PROPERTY(bool blockUnpaired READ blockUnpaired NOTIFY changed)
    Q_PROPERTY(QString languageValue READ languageValue NOTIFY changed)
    // 0 system, 1 light, 2 dark.
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY changed)
    Q_PROPERTY(QString accentLabel READ accentLabel NOTIFY changed)
    Q_PROPERTY(QColor accentSwatch READ accentSwatch NOTIFY changed)
    Q_PROPERTY(bool autostart READ autostart NOTIFY changed)
    Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY changed)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)

public:
    SettingsViewModel(core::StateContainer &container, Navigator *navigator,
                      SettingsActions actions, QObject *parent = nullptr);
    // Declared here and defined elsewhere because TimerHandle is only forward declared: the
    // unique_ptr members need its full type where the destructor is compiled.
    ~SettingsViewModel() override;

    // The program hands in what only it owns (the tray); tests their fakes.
    void setActions(SettingsActions actions);
    // Gives out the member itself, so a write through this reference takes effect without
    // changed() being emitted.
    SettingsActions &actions() { return m_actions; }

    const core::SettingsState &settings() const { return m_settings; }
    // Tests whether a hash is present and never looks at its content.
    bool passwordSet() const { return m_settings.passwordHash.has_value(); }
    QString passwordValue() const;
    int passwordIcon() const;
    bool gridView() const { return m_settings.gridView; }
    bool filePreviews() const { return m_settings.filePreviews; }
    bool deleteSaved() const { return m_settings.deleteSaved; }
    bool overwriteExisting() const { return m_settings.overwriteExisting; }
    bool uploadInfo() const { return m_settings.uploadInfo; }
    QString deviceName() const { return m_settings.deviceName; }
    // QString::number ignores the locale, so port 8080 reads "8080" and never "8,080".
    QString portText() const { return QString::number(m_settings.port); }
    bool hideUnpaired() const { return m_settings.hideUnpaired; }
    bool blockUnpaired() const { return m_settings.blockUnpaired; }
    QString languageValue() const;
    // The cast passes the enumerator's number to QML, so core::ThemeMode must keep the values
    // listed at the property.
    int themeMode() const { return int(m_settings.themeMode); }
    QString themeLabel() const;
    QString accentLabel() const;
    QColor accentSwatch() const;
    bool autostart() const { return m_settings.autostart; }
    bool closeToTray() const { return m_settings.closeToTray; }
    // The property is CONSTANT, so QML does not read it again: the actions must be in place before
    // the page binds to it.
    bool desktop() const { return m_actions.desktop; }

    // Switch rows: the setting's name as the row knows it ("gridView", "filePreviews",
    // "deleteSaved", "overwriteExisting", "uploadInfo", "hideUnpaired", "blockUnpaired",
    // "autostart", "closeToTray") and the new position.
    Q_INVOKABLE void setSwitch(const QString &name, bool value);
    Q_INVOKABLE void chooseThemeMode(int mode);
    Q_INVOKABLE void cycleThemeMode();
    Q_INVOKABLE void editDeviceName();
    Q_INVOKABLE void editNetworkSettings();
    Q_INVOKABLE void openPasswordDialog();
    Q_INVOKABLE void openLanguageDialog();
    Q_INVOKABLE void openColorDialog();
    Q_INVOKABLE void openDiagnostics();
    Q_INVOKABLE void showWelcomeAgain();
    Q_INVOKABLE void sendFeedback();
    Q_INVOKABLE void openHomepage();

    // The rows' flows, awaitable for tests.
    QCoro::Task<void> writeSwitch(QString name, bool value);
    QCoro::Task<void> applyThemeMode(core::ThemeMode mode);
    QCoro::Task<void> applyAutostart(bool enable);
    // Coroutine parameters are taken by value because they are then kept in the coroutine's frame;
    // a reference could dangle after the first suspension.
    QCoro::Task<void> applyDeviceName(std::optional<QString> entered);
    // The type is wider than a port, so an entry such as 70000 can arrive here unclipped.
    QCoro::Task<void> applyNetworkDialogResult(std::optional<qint64> port);
    // Empty optionals keep "not given" apart from an empty alias or port 0.
    QCoro::Task<void> restartAndRescan(std::optional<QString> alias = std::nullopt,
                                       std::optional<qint64> port = std::nullopt);

Q_SIGNALS:
    void changed();

private:
    // The dialog flows are private, while applyDeviceName and applyNetworkDialogResult take an
    // entered value, so a test can call those without a dialog.
    QCoro::Task<void> runDeviceNameDialog();
    QCoro::Task<void> runNetworkDialog();
    QCoro::Task<void> runColorDialog();
    QCoro::Task<void> runLanguageDialog();
    QCoro::Task<void> runPasswordDialog();
    void openPage(const QString &file, bool fade);
    // An exception_ptr keeps the exception alive after the catch block that took it has ended.
    void reportFailure(std::exception_ptr failure);

    // Held by reference, so the container must outlive this object.
    core::StateContainer &m_container;
    // Turns null when the navigator is destroyed, so check it before each use.
    QPointer<Navigator> m_navigator;
    SettingsActions m_actions;
    std::shared_ptr<core::SettingsNotifier> m_settingsNotifier;
    std::shared_ptr<core::TimerSource> m_timers;
    core::SettingsState m_settings;
    bool m_serverRunning = false;
    std::optional<core::SystemColors> m_systemColors;
    // Declared after the state above, so destroyed before it: members go in reverse order.
    std::vector<core::Subscription> m_subscriptions;
    std::unique_ptr<core::TimerHandle> m_multicastRestart;
    std::unique_ptr<core::TimerHandle> m_themeApplied;
};

} // namespace zarvelo::ui
