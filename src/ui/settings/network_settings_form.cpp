/*
 * Turns what is typed in the network dialog into checked values, writes them one after another
 * through the settings notifier and hands back the port. `save` starts `runSave`, which holds
 * `m_busy` while `saveNetworkSettings` does the writing and then emits `saved` or shows the error.
 * The form may be deleted at a point where the coroutine waits, so `runSave` goes on with guarded
 * pointers and its own copies.
 */
#include "ui/settings/network_settings_form.h"

#include "core/error_text.h"
#include "core/settings_notifier.h"
#include "i18n/current_texts.h"
#include "ui/common/navigator.h"

namespace zarvelo::ui {

// Takes its arguments by value, so the coroutine frame keeps the notifier and the input alive
// across the waits even if the form is deleted.
QCoro::Task<qint64> saveNetworkSettings(std::shared_ptr<core::SettingsNotifier> settings,
                                        NetworkSettingsInput input,
                                        std::function<void()> rangeRejected)
{
    const NetworkSettingsValues values = readNetworkSettings(input);
    // A write that throws ends the sequence: the values before it stay stored and those after it
    // are not attempted.
    co_await settings->setPort(values.port);
    co_await settings->setMulticastGroup(values.multicastGroup);
    co_await settings->setMulticastPort(values.multicastPort);
    co_await settings->setMulticastScan(values.multicastScan);
    co_await settings->setMdnsScan(values.mdnsScan);
    co_await settings->setFullNetScan(values.fullNetScan);
    if (values.rangeRejected) {
        if (rangeRejected)
            rangeRejected();
    } else {
        co_await settings->setScanIpRange(values.range);
    }
    // This is the port as parsed, so text such as "abc" gives 49284 here.
    co_return values.port;
}

NetworkSettingsForm::NetworkSettingsForm(std::shared_ptr<core::SettingsNotifier> settings,
                                         Navigator *navigator, SettingsActions actions,
                                         NetworkSettingsInput initial, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_navigator(navigator)
    , m_actions(std::move(actions))
    , m_initial(std::move(initial))
{}

bool NetworkSettingsForm::firewallOffered() const
{
    // An empty slot counts as not offered.
    return m_actions.firewallOffered && m_actions.firewallOffered();
}

void NetworkSettingsForm::save(const QString &portText, const QString &multicastText,
                               const QString &rangeText, bool multicastScan, bool mdnsScan,
                               bool fullNetScan)
{
    if (m_busy)
        return;
    NetworkSettingsInput input;
    input.portText = portText;
    input.multicastText = multicastText;
    input.rangeText = rangeText;
    input.multicastScan = multicastScan;
    input.mdnsScan = mdnsScan;
    input.fullNetScan = fullNetScan;
    runSave(std::move(input));
}

QCoro::Task<void> NetworkSettingsForm::runSave(NetworkSettingsInput input)
{
    QPointer<NetworkSettingsForm> self(this);
    m_busy = true;
    emit busyChanged();
    QPointer<Navigator> navigator = m_navigator;
    // Captures the navigator rather than `this`, because the form may be gone by the time the
    // range is rejected.
    const auto rejected = [navigator] {
        if (navigator && navigator->mounted())
            navigator->showErrorToast(i18n::currentTexts()->errors().invalidIpRange());
    };
    try {
        const qint64 port = co_await saveNetworkSettings(m_settings, std::move(input), rejected);
        if (!self)
            co_return;
        // Busy ends before `saved` is emitted, so the dialog can be dismissed again when that
        // signal arrives.
        m_busy = false;
        emit busyChanged();
        emit saved(port);
    } catch (...) {
        // A failed write leaves the dialog open with what was typed, so the user can retry.
        if (!self)
            co_return;
        m_busy = false;
        emit busyChanged();
        if (navigator && navigator->mounted())
            navigator->showErrorToast(core::errorText(std::current_exception()));
    }
}

void NetworkSettingsForm::updateFirewallRules(const QString &portText, const QString &multicastText)
{
    if (firewallOffered() && m_actions.updateFirewallRules)
        m_actions.updateFirewallRules(portText, multicastText);
}

} // namespace zarvelo::ui
