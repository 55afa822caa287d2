#pragma once

#include "core/app_locale.h"
#include "core/notifier.h"
#include "ui/welcome/welcome_rules.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

class Navigator;

// What the welcome pages call outside the views.
struct WelcomeServices
{
    // Stores the chosen UI language and switches to it.
    std::function<QCoro::Task<void>(core::AppLocale)> setLocale;
    // Builds the tray menu again in the new language.
    std::function<void()> initTray;
    // Loads every catalogue, so the picker can name each language in its own words.
    std::function<QCoro::Task<void>()> preloadLocaleNames;
};

// The real services over the container; `initTray` may be empty where there is no tray.
WelcomeServices welcomeServicesOf(core::StateContainer &container, std::function<void()> initTray);

// The welcome pages: which feature page shows, whether a page move or the finish runs,
// and the stored language. `onFinished` is what finishing means where the pages are shown:
// storing the completion at first start, closing the page when opened again from the
// settings (an empty `onFinished`: the page asks to be closed).
class WelcomeViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(bool onLastPage READ onLastPage NOTIFY currentPageChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)
    Q_PROPERTY(bool pageAnimating READ pageAnimating NOTIFY pageAnimatingChanged)
    // The stored language's tag, "" when none is chosen.
    Q_PROPERTY(QString localeTag READ localeTag NOTIFY localeTagChanged)
    // [{icon, section}] of the three feature pages, in order.
    Q_PROPERTY(QVariantList features READ features CONSTANT)

public:
    WelcomeViewModel(core::StateContainer &container, WelcomeServices services,
                     std::function<QCoro::Task<void>()> onFinished,
                     QPointer<Navigator> navigator = {}, QObject *parent = nullptr);
    ~WelcomeViewModel() override;

    int pageCount() const { return kWelcomePageCount; }
    int currentPage() const { return m_currentPage; }
    bool onLastPage() const { return m_currentPage + 1 == kWelcomePageCount; }
    bool finishing() const { return m_finishing; }
    bool pageAnimating() const { return m_pageAnimating; }
    QString localeTag() const;
    QVariantList features() const;

    // The page view's report of the page it settled on.
    Q_INVOKABLE void reportPage(int page);
    // Starts a move to `target` unless one runs or it goes nowhere: answers whether the
    // view should animate (then it calls pageAnimationDone when both movements end).
    Q_INVOKABLE bool goToPage(int target, bool attached = true);
    Q_INVOKABLE void pageAnimationDone();
    // "Next": one page on, the outer view scrolled to its end.
    Q_INVOKABLE void next();
    // A wheel turn: {claim, target (-1 for none)}; a target in range starts the move.
    Q_INVOKABLE QVariantMap wheel(qreal dx, qreal dy, bool pointerOverPages, bool outerCanScroll);
    Q_INVOKABLE void finishWelcomePages();
    QCoro::Task<void> finish();
    Q_INVOKABLE void chooseLanguage(const QString &tag);
    QCoro::Task<void> applyLanguage(core::AppLocale locale);

    Q_INVOKABLE qreal viewportFraction(qreal contentWidth, qreal windowWidth) const
    {
        return welcomeViewportFraction(contentWidth, windowWidth);
    }
    Q_INVOKABLE qreal cardTextWidth(qreal contentWidth) const
    {
        return welcomeCardTextWidth(contentWidth);
    }
    // The strip height from the cards' measured title and description heights.
    Q_INVOKABLE int stripHeight(const QVariantList &titleHeights,
                                const QVariantList &descriptionHeights) const;
    Q_INVOKABLE qreal buttonHeight(qreal lineHeight) const { return welcomeButtonHeight(lineHeight); }

Q_SIGNALS:
    void currentPageChanged();
    void finishingChanged();
    void pageAnimatingChanged();
    void localeTagChanged();
    // The view animates the strip to `target` (and the outer view to its end).
    void animateToPage(int target, bool scrollToEnd);
    // Finishing pages opened as a page of their own (no `onFinished`) closes them.
    void closeRequested();

private:
    void setFinishing(bool finishing);
    void setPageAnimating(bool animating);
    void report(std::exception_ptr failure, const QString &what);

    WelcomeServices m_services;
    std::function<QCoro::Task<void>()> m_onFinished;
    QPointer<Navigator> m_navigator;
    std::optional<core::AppLocale> m_locale;
    core::Subscription m_settings;
    int m_currentPage = 0;
    bool m_finishing = false;
    bool m_pageAnimating = false;
};

} // namespace zarvelo::ui
