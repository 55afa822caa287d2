/*
 * Turns settings, language and network events into what the window's root shows and does. RootApp
 * copies the theme inputs at construction, then listens for changes and emits one shared signal
 * for theme and language alike. Network changes start a detached task that restarts multicast
 * discovery or falls back to refreshing the known devices. RootBody holds the welcome flag, which
 * finish() clears only after the write has succeeded; finishWelcome() wraps it for callers that
 * cannot await.
 */
#include "app/root_app.h"

#include "core/app_info.h"
#include "core/core_providers.h"
#include "core/logger.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"
#include "i18n/current_texts.h"
#include "i18n/locale_settings.h"

#include <QPointer>

#include "core/error_text.h"

namespace zarvelo::app {

namespace {

// The handler outlives nothing it captures: failures end here, logged, so none reaches
// the event loop.
QCoro::Task<void> handleNetworkChange(NetworkChangeActions actions)
{
    try {
        co_await onNetworkStateChange(std::move(actions));
    } catch (...) {
        core::Logger(QStringLiteral("NetworkInfo"))
            .warning(QStringLiteral("Reacting to the network change failed"),
                     core::errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> onNetworkStateChange(NetworkChangeActions actions)
{
    const bool restarted = co_await actions.restartMulticastDiscovery();
    if (!restarted)
        co_await actions.refreshKnownDevices();
}

// The flag is initialised from m_persistence, so that member must stay declared before it, and the
// pointer passed in must not be null.
RootBody::RootBody(std::shared_ptr<core::PersistenceService> persistence, QObject *parent)
    : QObject(parent)
    , m_persistence(std::move(persistence))
    , m_showWelcome(!m_persistence->isWelcomeCompleted())
{}

QString RootBody::overlayKey() const
{
    return m_showWelcome ? QStringLiteral("welcome") : QStringLiteral("welcome-completed");
}

void RootBody::finishWelcome()
{
    // The task is handed over as a parameter, not a capture: parameters live in the coroutine's
    // frame, while the lambda object is gone once this statement ends.
    [](QCoro::Task<void> finishing) -> QCoro::Task<> {
        // A failed write leaves the pages up, so the user can finish them again and the
        // next start does not skip them unasked.
        try {
            co_await std::move(finishing);
        } catch (...) {
            core::Logger(QStringLiteral("Init"))
                .warning(QStringLiteral("Storing the finished welcome pages failed"),
                         core::errorText(std::current_exception()));
        }
    }(finish());
}

QCoro::Task<void> RootBody::finish()
{
    // The body may be destroyed while the write is pending, so after the await members are reached
    // only through this guarded pointer. If two calls overlap, the second finds the flag already
    // cleared and emits nothing.
    QPointer<RootBody> self(this);
    auto saving = m_persistence->markWelcomeCompleted();
    co_await std::move(saving);
    if (!self || !self->m_showWelcome)
        co_return;
    self->m_showWelcome = false;
    emit self->showWelcomeChanged();
}

RootApp::RootApp(core::StateContainer &container, NetworkChangeActions network, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_network(std::move(network))
    , m_body(new RootBody(container.readShared(core::persistenceProvider), this))
{
    // The starting values are stored before listening begins, so the listener below has something
    // to compare the first change with.
    auto &settings = container.read(core::settingsProvider);
    m_themeMode = settings.state().themeMode;
    if (settings.state().primaryColor)
        m_primaryColor = settings.state().primaryColor->value;
    m_systemColors = container.read(core::dynamicColorsProvider);

    // Only these two settings rebuild the root; the pages watch the others themselves.
    m_settingsSubscription = settings.listen([this](const core::SettingsState &state) {
        std::optional<quint32> primary;
        if (state.primaryColor)
            primary = state.primaryColor->value;
        // Without this check a change to any other setting would make the bindings re-evaluate the
        // themes for nothing.
        if (state.themeMode == m_themeMode && primary == m_primaryColor)
            return;
        m_themeMode = state.themeMode;
        m_primaryColor = primary;
        emit themeInputsChanged();
    });
    m_localeConnection =
        connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::currentLocaleChanged, this,
                [this] { emit themeInputsChanged(); });
    m_networkSubscription =
        container.read(core::networkStateProvider).listen([this](const core::NetworkState &) {
            // Counted before the reaction runs, so a change whose handling fails is included. The
            // actions are passed by value, so the task keeps its own callables if the root goes
            // first.
            ++m_networkChanges;
            handleNetworkChange(m_network);
        });
}

RootApp::~RootApp() = default;

QString RootApp::title() const
{
    return core::applicationName();
}

QString RootApp::themeMode() const
{
    return core::themeModeName(m_themeMode);
}

QVariant RootApp::seedColor() const
{
    // Presence is tested, not the value, so a stored colour of 0 still wins over the system
    // scheme.
    if (m_primaryColor)
        return QVariant::fromValue(*m_primaryColor);
    if (m_systemColors)
        return QVariant::fromValue(m_systemColors->lightScheme.primary);
    return {};
}

QString RootApp::localeTag() const
{
    // Read afresh on each call, with no copy kept here; the locale connection only has to tell the
    // bindings to ask again.
    return core::languageTag(i18n::localeSettingsInstance().currentLocale());
}

} // namespace zarvelo::app
