/*
 * Opens pages on the navigator's stack, each from a coroutine that waits until its page closes.
 * The welcome and diagnostics pages get a fresh view model per opening, owned by the waiting
 * coroutine; About and its licence page share the one model created in the constructor. The
 * invokable show and open methods drop the task they start, and a QCoro task keeps running without
 * its handle, so the wait goes on.
 */
#include "ui/common/page_routes.h"

#include "ui/about/about_view_model.h"
#include "ui/common/navigator.h"
#include "ui/diagnostics/diagnostics_view_model.h"
#include "ui/welcome/welcome_view_model.h"

#include <memory>

namespace zarvelo::ui {

namespace {

// The variant carries a bare pointer and keeps nothing alive, so the caller must hold the model
// while the page is open. An entry already named "model" is replaced.
QVariantMap withModel(QObject *model, QVariantMap properties = {})
{
    properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
    return properties;
}

} // namespace

PageRoutes::PageRoutes(core::StateContainer &container, Navigator *navigator,
                       std::function<void()> initTray, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_about(makeAboutViewModel(container, this))
    , m_initTray(std::move(initTray))
{}

PageRoutes::~PageRoutes() = default;

QObject *PageRoutes::about() const
{
    return m_about;
}

QCoro::Task<void> PageRoutes::runWelcomeAgain()
{
    QPointer<Navigator> navigator = m_navigator;
    if (!navigator)
        co_return;
    // No `onFinished`: finishing closes this page and leaves "welcome_completed" alone.
    auto model = std::make_unique<WelcomeViewModel>(
        m_container, welcomeServicesOf(m_container, m_initTray), nullptr, navigator);
    const QUrl page = Navigator::viewUrl(QStringLiteral("welcome/WelcomePage.qml"));
    QVariantMap properties = withModel(model.get());
    // The coroutine stays suspended here while the page is open, which keeps the model in its
    // frame. Once the route closes, the coroutine ends and deletes the model.
    co_await navigator->open(RouteKind::page, page, std::move(properties));
}

QCoro::Task<void> PageRoutes::runDiagnostics()
{
    QPointer<Navigator> navigator = m_navigator;
    if (!navigator)
        co_return;
    auto model = std::make_unique<DiagnosticsViewModel>(
        m_container, desktopDiagnosticsPlatform(), resetStepsOf(m_container), navigator);
    const QUrl page = Navigator::viewUrl(QStringLiteral("diagnostics/DiagnosticsPage.qml"));
    QVariantMap properties = withModel(model.get());
    co_await navigator->open(RouteKind::page, page, std::move(properties));
}

QCoro::Task<void> PageRoutes::runAbout()
{
    QPointer<Navigator> navigator = m_navigator;
    if (!navigator)
        co_return;
    const QUrl page = Navigator::viewUrl(QStringLiteral("about/AboutPage.qml"));
    QVariantMap properties = withModel(m_about);
    properties.insert(QStringLiteral("standalone"), true);
    // Hands the page this object too, so QML can reach the invokable openers through it.
    properties.insert(QStringLiteral("pages"), QVariant::fromValue<QObject *>(this));
    co_await navigator->open(RouteKind::page, page, std::move(properties));
}

QCoro::Task<void> PageRoutes::runLicenses()
{
    QPointer<Navigator> navigator = m_navigator;
    if (!navigator)
        co_return;
    const QUrl page = Navigator::viewUrl(QStringLiteral("about/LicensesPage.qml"));
    QVariantMap properties = withModel(m_about);
    co_await navigator->open(RouteKind::page, page, std::move(properties));
}

} // namespace zarvelo::ui
