#pragma once

#include "core/notifier.h"
#include "core/persistence_service.h"
#include "core/settings_state.h"
#include "core/system_colors.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::app {

// What a change of the local addresses sets off in discovery.
struct NetworkChangeActions
{
    // True when the multicast listener was started again (it re-announces this device).
    std::function<QCoro::Task<bool>()> restartMulticastDiscovery;
    std::function<QCoro::Task<void>()> refreshKnownDevices;
};

// The multicast listener follows the new interfaces; when it did not restart (multicast
// discovery is off), the known devices are probed again instead.
QCoro::Task<void> onNetworkStateChange(NetworkChangeActions actions);

// The body under the root: the home page, covered by the welcome pages until they have
// been completed once. The flag is read when the body is made and only ever cleared.
class RootBody final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY showWelcomeChanged)
    // "welcome" while the welcome pages cover the home page, then "welcome-completed".
    Q_PROPERTY(QString overlayKey READ overlayKey NOTIFY showWelcomeChanged)

public:
    explicit RootBody(std::shared_ptr<core::PersistenceService> persistence,
                      QObject *parent = nullptr);

    bool showWelcome() const { return m_showWelcome; }
    QString overlayKey() const;

    // The welcome pages' completion: stored first, then the overlay fades out.
    Q_INVOKABLE void finishWelcome();
    // The same, with a failed write handed to the caller (the pages stay up).
    QCoro::Task<void> finish();

Q_SIGNALS:
    void showWelcomeChanged();

private:
    std::shared_ptr<core::PersistenceService> m_persistence;
    bool m_showWelcome;
};

// The root of the window: the inputs of the light and dark themes (theme mode, primary
// colour, system colours, UI language), the welcome switch, and the network listener that
// keeps discovery in step with the interfaces. Lives as long as the window.
class RootApp final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeInputsChanged)
    // The ARGB seed of both themes as an unsigned integer: the stored primary colour, else
    // the system scheme's primary colour, else undefined (the built-in seed).
    Q_PROPERTY(QVariant seedColor READ seedColor NOTIFY themeInputsChanged)
    Q_PROPERTY(QString localeTag READ localeTag NOTIFY themeInputsChanged)
    Q_PROPERTY(zarvelo::app::RootBody *body READ body CONSTANT)

public:
    RootApp(core::StateContainer &container, NetworkChangeActions network,
            QObject *parent = nullptr);
    ~RootApp() override;

    QString title() const;
    QString themeMode() const;
    QVariant seedColor() const;
    QString localeTag() const;
    RootBody *body() const { return m_body; }

    // Changes to the local addresses handled so far (each ran onNetworkStateChange).
    int networkChangesHandled() const { return m_networkChanges; }

Q_SIGNALS:
    void themeInputsChanged();

private:
    core::StateContainer &m_container;
    NetworkChangeActions m_network;
    RootBody *m_body;
    core::ThemeMode m_themeMode;
    std::optional<quint32> m_primaryColor;
    std::optional<core::SystemColors> m_systemColors;
    core::Subscription m_settingsSubscription;
    core::Subscription m_networkSubscription;
    QMetaObject::Connection m_localeConnection;
    int m_networkChanges = 0;
};

} // namespace zarvelo::app
