/*
 * Feeds the settings page from a snapshot of the stored settings and turns its taps into writes,
 * dialogs and server restarts. Writes go to the settings notifier, whose listener refreshes
 * `m_settings` and emits `changed`, so the getters are read again. A public slot typically starts
 * a coroutine and returns at once; the coroutine opens a dialog or writes, then applies the
 * result. The page can be destroyed during a wait, so code that needs it afterwards checks a
 * guarded pointer first. Work outside the settings goes through `m_actions`, and failures end in
 * `reportFailure` or a toast.
 */
#include "ui/settings/settings_view_model.h"

#include "core/core_providers.h"
#include "core/error_text.h"
#include "core/logger.h"
#include "core/settings_notifier.h"
#include "core/timer_source.h"
#include "i18n/current_texts.h"
#include "ui/common/navigator.h"
#include "ui/settings/color_form.h"
#include "ui/settings/language_form.h"
#include "ui/settings/network_settings_form.h"
#include "ui/settings/password_form.h"
#include "ui/settings/settings_rules.h"
#include "ui/theme/app_theme.h"

namespace zarvelo::ui {

using namespace std::chrono_literals;

namespace {

// The multicast listener restarts this long after the server, so it joins with the new
// port once the server answers.
constexpr auto kMulticastRestartDelay = 1000ms;
// How long the window's bars wait after the theme has been stored.
constexpr auto kThemeSettleDelay = 500ms;

// A provider that throws is treated like a system without a palette, so the page still opens and
// the swatch uses the default accent.
std::optional<core::SystemColors> readSystemColors(core::StateContainer &container)
{
    try {
        return container.read(core::dynamicColorsProvider);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// `m_settings` is initialised from `m_settingsNotifier`, so the notifier has to be declared before
// it in the class.
SettingsViewModel::SettingsViewModel(core::StateContainer &container, Navigator *navigator,
                                     SettingsActions actions, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_actions(std::move(actions))
    , m_settingsNotifier(container.readShared(core::settingsProvider))
    , m_timers(container.readShared(core::timerSourceProvider))
    , m_settings(m_settingsNotifier->state())
    , m_systemColors(readSystemColors(container))
{
    // The snapshot is replaced before `changed` goes out, because the getters answer from
    // `m_settings` and not from the notifier.
    m_subscriptions.push_back(m_settingsNotifier->listen([this](const core::SettingsState &state) {
        m_settings = state;
        emit changed();
    }));
    auto &server = container.read(core::serverStateProvider);
    // Seeded by hand so the value is right before the listener has reported a first change.
    m_serverRunning = server.state().has_value();
    m_subscriptions.push_back(server.listen([this](const std::optional<core::ServerState> &state) {
        m_serverRunning = state.has_value();
        emit changed();
    }));
    // The language row's name and every label follow the UI language.
    connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::currentLocaleChanged, this,
            &SettingsViewModel::changed);
    connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::catalogueStored, this,
            &SettingsViewModel::changed);
}

SettingsViewModel::~SettingsViewModel() = default;

void SettingsViewModel::setActions(SettingsActions actions)
{
    // Coroutines that copied the old actions before a wait go on with those; later calls use the
    // new ones.
    m_actions = std::move(actions);
    emit changed();
}

QString SettingsViewModel::passwordValue() const
{
    return passwordRowValue(passwordSet());
}

int SettingsViewModel::passwordIcon() const
{
    return passwordSet() ? kPasswordLockedIcon : kPasswordUnlockedIcon;
}

QString SettingsViewModel::languageValue() const
{
    if (m_settings.locale)
        return i18n::localeDisplayName(*m_settings.locale);
    return i18n::currentTexts()->settingsPage().languageChoice().system();
}

QString SettingsViewModel::themeLabel() const
{
    return themeModeLabel(m_settings.themeMode);
}

QString SettingsViewModel::accentLabel() const
{
    return accentSchemeLabel(accentScheme(m_settings.primaryColor));
}

QColor SettingsViewModel::accentSwatch() const
{
    // `fromRgba` keeps the alpha part of the value, which the plain QColor constructor for a QRgb
    // would ignore.
    return QColor::fromRgba(accentSwatchColor(m_settings.primaryColor, m_systemColors).value);
}

// The failure is logged in any case, while the toast needs a navigator that is still mounted.
void SettingsViewModel::reportFailure(std::exception_ptr failure)
{
    const QString text = core::errorText(failure);
    core::Logger(QStringLiteral("Settings"))
        .warning(QStringLiteral("Settings action failed"), text);
    if (m_navigator && m_navigator->mounted())
        m_navigator->showErrorToast(text);
}

void SettingsViewModel::setSwitch(const QString &name, bool value)
{
    // The lambda captures nothing and gets its values as parameters, which are copied into the
    // coroutine frame. Captures would die with the lambda object at the end of the statement,
    // before a waiting write resumes.
    [](QPointer<SettingsViewModel> self, QString name, bool value) -> QCoro::Task<void> {
        try {
            co_await self->writeSwitch(name, value);
        } catch (...) {
            if (self)
                self->reportFailure(std::current_exception());
        }
    }(this, name, value);
}

// The strings are the contract with the callers of `setSwitch`: a name that matches none of them
// writes nothing and reports nothing, so a renamed switch must change on both sides.
QCoro::Task<void> SettingsViewModel::writeSwitch(QString name, bool value)
{
    // A local share of the notifier lets the second grid write go on after a wait even if the view
    // model has gone.
    const auto settings = m_settingsNotifier;
    if (name == QLatin1String("gridView")) {
        // The inbox and the send selection switch together.
        co_await settings->setGridView(value);
        co_await settings->setUploadGridView(value);
    } else if (name == QLatin1String("filePreviews")) {
        co_await settings->setFilePreviews(value);
    } else if (name == QLatin1String("deleteSaved")) {
        co_await settings->setDeleteSaved(value);
    } else if (name == QLatin1String("overwriteExisting")) {
        co_await settings->setOverwriteExisting(value);
    } else if (name == QLatin1String("uploadInfo")) {
        co_await settings->setUploadInfo(value);
    } else if (name == QLatin1String("hideUnpaired")) {
        co_await settings->setHideUnpaired(value);
    } else if (name == QLatin1String("blockUnpaired")) {
        co_await settings->setBlockUnpaired(value);
    } else if (name == QLatin1String("closeToTray")) {
        co_await settings->setCloseToTray(value);
    } else if (name == QLatin1String("autostart")) {
        co_await applyAutostart(value);
    }
}

QCoro::Task<void> SettingsViewModel::applyAutostart(bool enable)
{
    QPointer<SettingsViewModel> self(this);
    const auto settings = m_settingsNotifier;
    // Copied before the first wait, since `m_actions` may be replaced or destroyed while the
    // setting is being written.
    const auto setAutostart = m_actions.setAutostart;
    // Stored before the login entry is touched. If this write throws, the entry is left alone and
    // `setSwitch` reports the failure.
    co_await settings->setAutostartSetting(enable);
    // Stays false when the slot is empty, so a missing action shows the same message as a failed
    // one.
    bool done = false;
    if (setAutostart) {
        auto changing = setAutostart(enable);
        done = co_await std::move(changing);
    }
    // The stored setting stays as the user chose it; the next start tries again.
    if (!done && self && self->m_navigator && self->m_navigator->mounted())
        self->m_navigator->showErrorToast(QStringLiteral("Failed to edit autostart"));
}

void SettingsViewModel::chooseThemeMode(int mode)
{
    // Numbers outside 0 to 2 are dropped here, so the cast below cannot produce a value beyond
    // that range.
    if (mode < 0 || mode > 2)
        return;
    [](QPointer<SettingsViewModel> self, core::ThemeMode mode) -> QCoro::Task<void> {
        try {
            co_await self->applyThemeMode(mode);
        } catch (...) {
            if (self)
                self->reportFailure(std::current_exception());
        }
    }(this, core::ThemeMode(mode));
}

void SettingsViewModel::cycleThemeMode()
{
    chooseThemeMode(int(nextThemeMode(m_settings.themeMode)));
}

QCoro::Task<void> SettingsViewModel::applyThemeMode(core::ThemeMode mode)
{
    QPointer<SettingsViewModel> self(this);
    co_await m_settingsNotifier->setThemeMode(mode);
    // `m_timers` and `m_themeApplied` are members, so they may be used only after this check.
    if (!self)
        co_return;
    // The window's bars follow once the new theme has been drawn.
    m_themeApplied = m_timers->start(kThemeSettleDelay, false, [self, mode] {
        if (self && self->m_navigator && self->m_navigator->mounted())
            theme::applySystemUi(mode == core::ThemeMode::dark ? theme::Brightness::dark
                                                               : theme::Brightness::light);
    });
}

void SettingsViewModel::editDeviceName()
{
    runDeviceNameDialog();
}

QCoro::Task<void> SettingsViewModel::runDeviceNameDialog()
{
    // Taken before the dialog opens, because the page may be closed while the user is typing.
    QPointer<SettingsViewModel> self(this);
    if (!m_navigator)
        co_return;
    const QString title = i18n::currentTexts()->settingsPage().deviceName();
    QVariantMap properties{{QStringLiteral("title"), title},
                           {QStringLiteral("initialText"), m_settings.deviceName}};
    const QVariant result = co_await m_navigator->open(
        RouteKind::dialog, Navigator::viewUrl(QStringLiteral("components/TextInputDialog.qml")),
        properties);
    if (!self)
        co_return;
    // An invalid result means the dialog gave no text and becomes none. An empty text would be a
    // value, but `shouldApplyDeviceName` turns both away.
    std::optional<QString> entered;
    if (result.isValid())
        entered = result.toString();
    try {
        co_await self->applyDeviceName(entered);
    } catch (...) {
        if (self)
            self->reportFailure(std::current_exception());
    }
}

QCoro::Task<void> SettingsViewModel::applyDeviceName(std::optional<QString> entered)
{
    if (!shouldApplyDeviceName(entered, m_settings.deviceName, m_serverRunning))
        co_return;
    QPointer<SettingsViewModel> self(this);
    co_await m_settingsNotifier->setDeviceName(*entered);
    // The new name is passed on directly, so the restart does not depend on the listener having
    // refreshed `m_settings` already. The port is left out and comes from the settings.
    if (self)
        co_await self->restartAndRescan(*entered);
}

// Restarts the server and then looks for devices afresh. An argument left out takes the stored
// value: a rename passes only the alias, the network dialog only the port. Failures are reported
// here and not thrown on, so `applyNetworkDialogResult` continues after one.
QCoro::Task<void> SettingsViewModel::restartAndRescan(std::optional<QString> alias,
                                                      std::optional<qint64> port)
{
    QPointer<SettingsViewModel> self(this);
    const QString useAlias = alias.value_or(m_settings.deviceName);
    const qint64 usePort = port.value_or(m_settings.port);
    const auto settings = m_settingsNotifier;
    // A copy of the whole struct keeps the callables alive in this frame while their tasks are
    // suspended, even if `setActions` replaces the member.
    const SettingsActions actions = m_actions;
    try {
        const std::optional<core::ServerState> server =
            co_await actions.restartServer(useAlias, usePort);
        // The server's own alias and port are stored, so the settings match what it really runs
        // with. Without a server nothing is written, but the device list is still cleared and
        // scanned again.
        if (server) {
            co_await settings->setDeviceName(server->alias);
            co_await settings->setPort(server->port);
        }
        actions.clearNearbyDevices();
        // Started but not waited for, so callers go on while the scan runs.
        actions.runNetworkChangedScan();
    } catch (...) {
        // What was written before the failure stays written.
        if (self)
            self->reportFailure(std::current_exception());
    }
}

void SettingsViewModel::editNetworkSettings()
{
    runNetworkDialog();
}

QCoro::Task<void> SettingsViewModel::runNetworkDialog()
{
    QPointer<SettingsViewModel> self(this);
    if (!m_navigator)
        co_return;
    // The fields start from the settings as they are now; later changes do not reach the open
    // dialog.
    NetworkSettingsInput input;
    input.portText = QString::number(m_settings.port);
    input.multicastText = multicastAddressText(m_settings);
    // No stored range is shown as empty text, which `readNetworkSettings` reads back as none.
    input.rangeText = m_settings.scanIpRange.value_or(QString());
    input.multicastScan = m_settings.multicastScan;
    input.mdnsScan = m_settings.mdnsScan;
    input.fullNetScan = m_settings.fullNetScan;
    QPointer<NetworkSettingsForm> form =
        new NetworkSettingsForm(m_settingsNotifier, m_navigator, m_actions, input, this);
    const QVariantMap properties{
        {QStringLiteral("form"), QVariant::fromValue<QObject *>(form.data())}};
    const QVariant result = co_await m_navigator->open(
        RouteKind::dialog, Navigator::viewUrl(QStringLiteral("settings/NetworkSettingsDialog.qml")),
        properties);
    // The form goes with the page when the window closes first.
    if (form)
        form->deleteLater();
    if (!self)
        co_return;
    // A dialog closed without "OK" gives no valid result, so there is no port and nothing
    // restarts.
    std::optional<qint64> port;
    if (result.isValid())
        port = result.toLongLong();
    co_await self->applyNetworkDialogResult(port);
}

QCoro::Task<void> SettingsViewModel::applyNetworkDialogResult(std::optional<qint64> port)
{
    if (!port)
        co_return;
    // Guards the wait for the server below; the timer may be started only while the view model
    // exists.
    QPointer<SettingsViewModel> self(this);
    co_await restartAndRescan(std::nullopt, *port);
    if (!self)
        co_return;
    // The timer's callback holds a copy of the action and not `this`, so it never reaches into the
    // view model.
    const auto restart = m_actions.restartMulticastDiscovery;
    m_multicastRestart = m_timers->start(kMulticastRestartDelay, false, [restart] {
        if (restart)
            restart();
    });
}

void SettingsViewModel::openPasswordDialog()
{
    runPasswordDialog();
}

QCoro::Task<void> SettingsViewModel::runPasswordDialog()
{
    // The form of this dialog belongs to the navigator rather than to this object, so nothing has
    // to be guarded or released here.
    if (m_navigator)
        co_await ui::openPasswordDialog(*m_navigator, m_settingsNotifier);
}

void SettingsViewModel::openLanguageDialog()
{
    runLanguageDialog();
}

QCoro::Task<void> SettingsViewModel::runLanguageDialog()
{
    if (!m_navigator)
        co_return;
    // Parented to this object, so it goes with the page if that closes first; the guarded pointer
    // then skips the release below.
    QPointer<LanguageForm> form =
        new LanguageForm(m_settingsNotifier, m_navigator, m_actions, this);
    const QVariantMap properties{
        {QStringLiteral("form"), QVariant::fromValue<QObject *>(form.data())}};
    co_await m_navigator->open(RouteKind::dialog,
                               Navigator::viewUrl(QStringLiteral("settings/LanguageDialog.qml")),
                               properties);
    if (form)
        form->deleteLater();
}

void SettingsViewModel::openColorDialog()
{
    runColorDialog();
}

QCoro::Task<void> SettingsViewModel::runColorDialog()
{
    if (!m_navigator)
        co_return;
    // Gets the palette that was read when this view model was built, the same one the swatch uses.
    QPointer<ColorForm> form = new ColorForm(m_settingsNotifier, m_systemColors, this);
    const QVariantMap properties{
        {QStringLiteral("form"), QVariant::fromValue<QObject *>(form.data())}};
    co_await m_navigator->open(RouteKind::dialog,
                               Navigator::viewUrl(QStringLiteral("settings/ColorDialog.qml")),
                               properties);
    // A pick still being written lands first; the form goes once it is idle.
    if (form)
        form->releaseWhenIdle();
}

void SettingsViewModel::openDiagnostics()
{
    // Nothing happens while the slot is empty, for instance before `setActions` has supplied it.
    if (m_actions.openDiagnostics)
        m_actions.openDiagnostics();
}

void SettingsViewModel::showWelcomeAgain()
{
    if (m_actions.showWelcomeAgain)
        m_actions.showWelcomeAgain();
}

void SettingsViewModel::sendFeedback()
{
    // The slot decides how the address is opened, so a fake can record it without starting a
    // browser.
    if (m_actions.openExternalLink)
        m_actions.openExternalLink(feedbackUrl());
}

void SettingsViewModel::openHomepage()
{
    if (m_actions.openExternalLink)
        m_actions.openExternalLink(homepageUrl());
}

} // namespace zarvelo::ui
