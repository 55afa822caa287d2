/*
 * Builds the view models of the welcome and diagnostics pages over the caller's container, and
 * replaces their outside calls with lambdas that write to this object's members and emit a change
 * signal. The current welcome model sits in m_welcome, which startFirstRun and openWelcome each
 * replace: the first shows it through the m_showWelcome switch, the second opens it as a route.
 * The diagnostics model belongs to no member; the coroutine that waits for its page keeps it
 * alive.
 */
#include "pages_fixture.h"

#include "core/key_value_store.h"
#include "core/network_log.h"
#include "ui/common/navigator.h"
#include "ui/diagnostics/diagnostics_view_model.h"
#include "ui/welcome/welcome_view_model.h"

namespace zarvelo::tools {

PagesFixture::PagesFixture(core::StateContainer &container, ui::Navigator *navigator,
                           QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_navigator(navigator)
{}

// Defined here because the header only forward-declares WelcomeViewModel, and unique_ptr needs the
// full type to delete it.
PagesFixture::~PagesFixture() = default;

QObject *PagesFixture::welcome() const
{
    return m_welcome.get();
}

QString PagesFixture::overlayKey() const
{
    return m_showWelcome ? QStringLiteral("welcome") : QStringLiteral("welcome-completed");
}

void PagesFixture::startFirstRun(int failures)
{
    m_failuresLeft = failures;
    m_finishAttempts = 0;
    ui::WelcomeServices services;
    services.setLocale = [this](core::AppLocale locale) -> QCoro::Task<void> {
        m_chosenLocale = core::languageTag(locale);
        emit welcomeChanged();
        co_return;
    };
    // The attempt is counted and announced before the throw, so a failed finish shows up too. With
    // failures = 1 the first call leaves finishAttempts at 1 and throws; the second makes it 2 and
    // clears m_showWelcome, which also turns overlayKey into "welcome-completed".
    auto finish = [this]() -> QCoro::Task<void> {
        ++m_finishAttempts;
        emit welcomeChanged();
        if (m_failuresLeft > 0) {
            --m_failuresLeft;
            throw core::StoreWriteError("disk full");
        }
        m_showWelcome = false;
        emit showWelcomeChanged();
        co_return;
    };
    m_welcome = std::make_unique<ui::WelcomeViewModel>(m_container, std::move(services),
                                                       std::move(finish), m_navigator);
    // The model is in place before the switch goes up, so a view that reacts to showWelcomeChanged
    // finds it.
    m_showWelcome = true;
    emit welcomeChanged();
    emit showWelcomeChanged();
}

// Takes no finish callback and leaves m_showWelcome and the attempt counters as they were.
void PagesFixture::openWelcome()
{
    ui::WelcomeServices services;
    services.setLocale = [](core::AppLocale) -> QCoro::Task<void> { co_return; };
    m_welcome = std::make_unique<ui::WelcomeViewModel>(m_container, std::move(services), nullptr,
                                                       m_navigator);
    emit welcomeChanged();
    if (!m_navigator)
        return;
    QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue<QObject *>(m_welcome.get())}};
    m_navigator->open(ui::RouteKind::page,
                      ui::Navigator::viewUrl(QStringLiteral("welcome/WelcomePage.qml")), properties);
}

void PagesFixture::openDiagnostics(int tab)
{
    ui::DiagnosticsPlatform platform;
    platform.programPath = [] { return QStringLiteral("/usr/bin/zarvelo"); };
    platform.osInfo = [] {
        return ui::OsInfo{QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                          QStringLiteral("linux 6.1.0"), QStringLiteral("en_GB")};
    };
    platform.deviceInfo = [] {
        return QVariantMap{{QStringLiteral("cpuArchitecture"), QStringLiteral("x86_64")}};
    };
    platform.displays = [] {
        return std::vector<ui::DisplayInfo>{
            {QStringLiteral("1"), QStringLiteral("DP-1"), {2560, 1440}, {0, 0}, {2560, 1400}, 1}};
    };
    platform.windowMetrics = [] { return QStringLiteral("size: 1000x720"); };
    platform.setClipboard = [this](const QString &text) {
        m_clipboard = text;
        emit clipboardChanged();
    };
    ui::ResetSteps reset;
    reset.endReceiveSession = [this]() -> QCoro::Task<void> {
        m_resetSteps.append(QStringLiteral("endReceiveSession"));
        emit resetChanged();
        co_return;
    };
    reset.eraseStore = [this]() -> QCoro::Task<void> {
        m_resetSteps.append(QStringLiteral("eraseStore"));
        emit resetChanged();
        co_return;
    };
    auto model = std::make_shared<ui::DiagnosticsViewModel>(m_container, std::move(platform),
                                                            std::move(reset), m_navigator);
    if (!m_navigator)
        return;
    QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())},
                           {QStringLiteral("currentTab"), tab}};
    // The model goes in as a parameter, not a capture: parameters are kept in the coroutine frame
    // until the route resolves, while the lambda object is gone after this statement.
    [](std::shared_ptr<ui::DiagnosticsViewModel> keep, QCoro::Task<QVariant> route) -> QCoro::Task<void> {
        co_await std::move(route);
    }(model, m_navigator->open(ui::RouteKind::page,
                               ui::Navigator::viewUrl(QStringLiteral("diagnostics/DiagnosticsPage.qml")),
                               properties));
}

void PagesFixture::addLogLine(const QString &line)
{
    core::addNetworkLog(m_container, line);
}

} // namespace zarvelo::tools
