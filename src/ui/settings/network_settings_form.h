#pragma once

#include "ui/settings/settings_actions.h"
#include "ui/settings/settings_rules.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace zarvelo::core {
class SettingsNotifier;
}

namespace zarvelo::ui {

class Navigator;

// "OK" of the network dialog: writes the port, the multicast group and port, the three
// switches and then the range, each write waited for before the next, and gives the port.
// A range that does not parse shows "Invalid IP range" through `rangeRejected` and keeps
// the stored one; the other values are written all the same.
QCoro::Task<qint64> saveNetworkSettings(std::shared_ptr<core::SettingsNotifier> settings,
                                        NetworkSettingsInput input,
                                        std::function<void()> rangeRejected);

// One opening of the network dialog: the values it starts with, and its "OK". While the
// writes run the dialog cannot be dismissed, since leaving then would keep half of the
// values and never restart the server.
class NetworkSettingsForm final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString portText READ portText CONSTANT)
    Q_PROPERTY(QString multicastText READ multicastText CONSTANT)
    Q_PROPERTY(QString rangeText READ rangeText CONSTANT)
    Q_PROPERTY(bool multicastScan READ multicastScan CONSTANT)
    Q_PROPERTY(bool mdnsScan READ mdnsScan CONSTANT)
    Q_PROPERTY(bool fullNetScan READ fullNetScan CONSTANT)
    Q_PROPERTY(bool firewallOffered READ firewallOffered CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    NetworkSettingsForm(std::shared_ptr<core::SettingsNotifier> settings, Navigator *navigator,
                        SettingsActions actions, NetworkSettingsInput initial,
                        QObject *parent = nullptr);

    QString portText() const { return m_initial.portText; }
    QString multicastText() const { return m_initial.multicastText; }
    QString rangeText() const { return m_initial.rangeText; }
    bool multicastScan() const { return m_initial.multicastScan; }
    bool mdnsScan() const { return m_initial.mdnsScan; }
    bool fullNetScan() const { return m_initial.fullNetScan; }
    bool firewallOffered() const;
    bool busy() const { return m_busy; }

    // "OK" or Enter in a field; a second press while the first one writes is ignored.
    Q_INVOKABLE void save(const QString &portText, const QString &multicastText,
                          const QString &rangeText, bool multicastScan, bool mdnsScan,
                          bool fullNetScan);
    // The link: the rules for what is typed, not what is stored; not waited for.
    Q_INVOKABLE void updateFirewallRules(const QString &portText, const QString &multicastText);

Q_SIGNALS:
    void busyChanged();
    // The dialog closes with the port.
    void saved(qint64 port);

private:
    QCoro::Task<void> runSave(NetworkSettingsInput input);

    std::shared_ptr<core::SettingsNotifier> m_settings;
    QPointer<Navigator> m_navigator;
    SettingsActions m_actions;
    NetworkSettingsInput m_initial;
    bool m_busy = false;
};

} // namespace zarvelo::ui
