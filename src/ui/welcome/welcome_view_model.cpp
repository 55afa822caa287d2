/*
 * Links the welcome pages to the settings and to what happens when they finish. A page move starts
 * in goToPage(), which sets m_pageAnimating; the view then animates, reports the page it settled
 * on through reportPage() and must call pageAnimationDone(), or later moves are refused. A chosen
 * language goes out through the services and comes back through the settings listener, which
 * updates m_locale. finish() and applyLanguage() hold a QPointer to the model because it may be
 * destroyed while they wait.
 */
#include "ui/welcome/welcome_view_model.h"

#include "core/error_text.h"
#include "core/logger.h"
#include "core/settings_notifier.h"
#include "core/state_container.h"
#include "i18n/current_texts.h"
#include "ui/common/navigator.h"

#include <algorithm>
#include <cmath>

namespace zarvelo::ui {

namespace {

const core::Logger kLog(QStringLiteral("Welcome"));

// The feature pages' icons and their sections under "onboarding.onboardingSteps".
struct FeaturePage
{
    int icon;
    const char *section;
};
// The size is fixed by kWelcomePageCount: an extra entry does not compile, but a missing one is
// filled with icon 0 and a null section.
constexpr FeaturePage kFeaturePages[kWelcomePageCount] = {
    {0xF05D, "directUploadStep"},
    {0xF47D, "pairingStep"},
    {0xF126, "inboxStep"},
};

// The tag must match exactly; an unknown one gives nullopt, which chooseLanguage() ignores.
std::optional<core::AppLocale> localeForTag(const QString &tag)
{
    for (core::AppLocale locale : core::allAppLocales()) {
        if (core::languageTag(locale) == tag)
            return locale;
    }
    return std::nullopt;
}

} // namespace

WelcomeServices welcomeServicesOf(core::StateContainer &container, std::function<void()> initTray)
{
    WelcomeServices services;
    // The callback below keeps this raw pointer, so the notifier must outlive the services.
    core::SettingsNotifier *settings = &container.read(core::settingsProvider);
    services.setLocale = [settings](core::AppLocale locale) -> QCoro::Task<void> {
        co_await settings->setLocale(locale);
    };
    services.initTray = std::move(initTray);
    services.preloadLocaleNames = []() -> QCoro::Task<void> {
        co_await i18n::localeSettingsInstance().loadAllLocales();
    };
    return services;
}

WelcomeViewModel::WelcomeViewModel(core::StateContainer &container, WelcomeServices services,
                                   std::function<QCoro::Task<void>()> onFinished,
                                   QPointer<Navigator> navigator, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_onFinished(std::move(onFinished))
    , m_navigator(std::move(navigator))
{
    auto &settings = container.read(core::settingsProvider);
    m_locale = settings.state().locale;
    m_settings = settings.listen([this](const core::SettingsState &state) {
        // Changes to other settings reach this listener too and must not signal a new tag.
        if (state.locale == m_locale)
            return;
        m_locale = state.locale;
        emit localeTagChanged();
    });
    // Names show as tags until their catalogues are in; the picker follows by itself.
    if (m_services.preloadLocaleNames) {
        // The constructor does not wait for the loading. This coroutine captures nothing and
        // touches only the log, so it may end after the model is gone.
        [](QCoro::Task<void> loading) -> QCoro::Task<void> {
            try {
                co_await std::move(loading);
            } catch (...) {
                kLog.warning(QStringLiteral("Loading the language names failed"),
                             core::errorText(std::current_exception()));
            }
        }(m_services.preloadLocaleNames());
    }
}

WelcomeViewModel::~WelcomeViewModel() = default;

QString WelcomeViewModel::localeTag() const
{
    return m_locale ? core::languageTag(*m_locale) : QString();
}

QVariantList WelcomeViewModel::features() const
{
    QVariantList out;
    for (const FeaturePage &page : kFeaturePages)
        out.append(QVariantMap{{QStringLiteral("icon"), page.icon},
                               {QStringLiteral("section"), QLatin1String(page.section)}});
    return out;
}

// Only this call changes m_currentPage; next() and wheel() leave it as it is until the view
// reports the new page.
void WelcomeViewModel::reportPage(int page)
{
    if (page < 0 || page >= kWelcomePageCount || page == m_currentPage)
        return;
    m_currentPage = page;
    emit currentPageChanged();
}

bool WelcomeViewModel::goToPage(int target, bool attached)
{
    if (!welcomeCanGoToPage(m_pageAnimating, attached, kWelcomePageCount, target, m_currentPage))
        return false;
    // Set before the caller emits animateToPage, so a second request during the move is refused.
    setPageAnimating(true);
    return true;
}

void WelcomeViewModel::pageAnimationDone()
{
    setPageAnimating(false);
}

void WelcomeViewModel::next()
{
    const int target = m_currentPage + 1;
    // On the last of three pages the target is 2 + 1 = 3, which is out of range, so nothing is
    // emitted.
    if (goToPage(target))
        emit animateToPage(target, true);
}

QVariantMap WelcomeViewModel::wheel(qreal dx, qreal dy, bool pointerOverPages, bool outerCanScroll)
{
    const WheelPaging paging = welcomeWheelPaging(
        {dx, dy, m_currentPage, kWelcomePageCount, pointerOverPages, outerCanScroll, m_pageAnimating});
    // A claimed turn can still answer -1: during a move, a turn towards an existing page is
    // claimed but goToPage() refuses it.
    int target = -1;
    if (paging.target && goToPage(*paging.target)) {
        target = *paging.target;
        emit animateToPage(target, false);
    }
    return {{QStringLiteral("claim"), paging.claim}, {QStringLiteral("target"), target}};
}

void WelcomeViewModel::finishWelcomePages()
{
    // Dropping the returned task does not stop the coroutine, which catches a failure of the
    // callback itself.
    finish();
}

QCoro::Task<void> WelcomeViewModel::finish()
{
    if (m_finishing)
        co_return;
    if (!m_onFinished) {
        emit closeRequested();
        co_return;
    }
    QPointer<WelcomeViewModel> self(this);
    setFinishing(true);
    // The exception is kept for later, so that the check of self and the reset of the flag run the
    // same way after success and failure.
    std::exception_ptr failure;
    try {
        co_await m_onFinished();
    } catch (...) {
        failure = std::current_exception();
    }
    // The callback may have led to the model's destruction; its members must not be touched then.
    if (!self)
        co_return;
    setFinishing(false);
    // The pages stay up with their controls enabled again, so the user can try again.
    if (failure)
        kLog.warning(QStringLiteral("Finishing the welcome pages failed"),
                     core::errorText(failure));
}

void WelcomeViewModel::chooseLanguage(const QString &tag)
{
    if (const auto locale = localeForTag(tag))
        applyLanguage(*locale);
}

QCoro::Task<void> WelcomeViewModel::applyLanguage(core::AppLocale locale)
{
    QPointer<WelcomeViewModel> self(this);
    try {
        co_await m_services.setLocale(locale);
    } catch (...) {
        if (self)
            report(std::current_exception(), QStringLiteral("Changing the language failed"));
        co_return;
    }
    // The tray menu is only a convenience here: its failure must not stop the pages.
    try {
        // m_services belongs to the model, so self has to be tested first.
        if (self && m_services.initTray)
            m_services.initTray();
    } catch (...) {
        kLog.warning(QStringLiteral("Rebuilding the tray menu failed"),
                     core::errorText(std::current_exception()));
    }
}

int WelcomeViewModel::stripHeight(const QVariantList &titleHeights,
                                  const QVariantList &descriptionHeights) const
{
    qreal tallest = 0;
    // Titles and descriptions pair up by index and the shorter list sets the end: three titles
    // with two descriptions count as two cards, and empty lists give 0.
    for (qsizetype i = 0; i < titleHeights.size() && i < descriptionHeights.size(); ++i)
        tallest = std::max(tallest, welcomeCardHeight(titleHeights[i].toReal(),
                                                      descriptionHeights[i].toReal()));
    return int(std::ceil(tallest));
}

void WelcomeViewModel::setFinishing(bool finishing)
{
    if (m_finishing == finishing)
        return;
    m_finishing = finishing;
    emit finishingChanged();
}

void WelcomeViewModel::setPageAnimating(bool animating)
{
    // pageAnimationDone() may come when no move runs; this test keeps it from signalling.
    if (m_pageAnimating == animating)
        return;
    m_pageAnimating = animating;
    emit pageAnimatingChanged();
}

void WelcomeViewModel::report(std::exception_ptr failure, const QString &what)
{
    const QString text = core::errorText(failure);
    // The log entry needs no navigator, so a failure leaves a trace even where no toast can show.
    kLog.warning(what, text);
    if (m_navigator)
        m_navigator->showErrorToast(text);
}

} // namespace zarvelo::ui
