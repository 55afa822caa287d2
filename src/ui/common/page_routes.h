#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

class AboutViewModel;
class Navigator;

// Opens the pages that other pages lead to: the welcome pages again, the diagnostics
// page, About on its own and its licence page. Each page's view model lives as long as
// its route.
class PageRoutes final : public QObject
{
    Q_OBJECT
    // The About page's model, shared by the tab and the page of its own.
    Q_PROPERTY(QObject *about READ about CONSTANT)

public:
    // `initTray` rebuilds the tray menu after the welcome pages' language choice.
    PageRoutes(core::StateContainer &container, Navigator *navigator,
               std::function<void()> initTray, QObject *parent = nullptr);
    ~PageRoutes() override;

    QObject *about() const;

    Q_INVOKABLE void showWelcomeAgain() { runWelcomeAgain(); }
    Q_INVOKABLE void openDiagnostics() { runDiagnostics(); }
    Q_INVOKABLE void openAbout() { runAbout(); }
    Q_INVOKABLE void openLicenses() { runLicenses(); }

    QCoro::Task<void> runWelcomeAgain();
    QCoro::Task<void> runDiagnostics();
    QCoro::Task<void> runAbout();
    QCoro::Task<void> runLicenses();

private:
    core::StateContainer &m_container;
    QPointer<Navigator> m_navigator;
    AboutViewModel *m_about;
    std::function<void()> m_initTray;
};

} // namespace zarvelo::ui
