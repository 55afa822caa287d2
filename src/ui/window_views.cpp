/*
 * Builds the view models of one window as its QObject children and hands them to QML as properties
 * of the root item. They share one navigator, which is made first and destroyed first. The send
 * page's model is made separately, and createSendPage has to run before attach for the root to
 * receive it.
 */
#include "ui/window_views.h"

#include "protocol/send/selected_files.h"
#include "ui/common/navigator.h"
#include "ui/common/page_routes.h"
#include "ui/home/drop_target.h"
#include "ui/send/send_page_view_model.h"
#include "ui/inbox/inbox_desktop_ports.h"
#include "ui/inbox/inbox_view_model.h"
#include "ui/settings/settings_view_model.h"

#include <QQuickItem>

namespace zarvelo::ui {

// Members are initialised in the header's order of declaration, not in the order of this list, so
// m_navigator and m_home must stay declared ahead of the models that take them.
WindowViews::WindowViews(core::StateContainer &container, HomeActions actions,
                         std::function<void()> initTray, QObject *parent)
    : QObject(parent)
    , m_navigator(new Navigator(this))
    , m_home(new HomeViewModel(container, m_navigator, std::move(actions), this))
    , m_drop(new DropTarget(container.readShared(protocol::selectedFilesProvider), m_navigator,
                            m_home, this))
    , m_pages(new PageRoutes(container, m_navigator, initTray, this))
    , m_inbox(new InboxViewModel(container, desktopInboxPorts(container, m_navigator, m_home), this))
    , m_settings(new SettingsViewModel(container, m_navigator,
                                       settingsActionsOf(container, initTray), this))
{
    m_home->setStandalonePage(int(core::HomeTab::settings),
                              QStringLiteral("settings/SettingsPage.qml"),
                              {{QStringLiteral("settings"), QVariant::fromValue<QObject *>(m_settings)}});
    // The rows that lead to the welcome pages and the network log open them as pages.
    SettingsActions settingsActions = m_settings->actions();
    // The weak pointer turns the action into a no-op once the page routes are destroyed.
    settingsActions.showWelcomeAgain = [pages = QPointer<PageRoutes>(m_pages)] {
        if (pages)
            pages->showWelcomeAgain();
    };
    settingsActions.openDiagnostics = [pages = QPointer<PageRoutes>(m_pages)] {
        if (pages)
            pages->openDiagnostics();
    };
    // The edited copy replaces the whole set, so the actions not changed above are carried over.
    m_settings->setActions(std::move(settingsActions));
}

WindowViews::~WindowViews()
{
    // Open routes resolve (with no result) while the models they report to still exist.
    delete m_navigator;
}

void WindowViews::createSendPage(SendPageSources sources, SendPageActions actions)
{
    // The first call deletes a null pointer, which does nothing; a later one replaces the model,
    // and attach has to run again to pass the new one on.
    delete m_sendPage;
    m_sendPage = new SendPageViewModel(std::move(sources), std::move(actions), m_navigator, this);
}

void WindowViews::attach(QQuickItem *root)
{
    if (!root)
        return;
    root->setProperty("navigator", QVariant::fromValue<QObject *>(m_navigator));
    root->setProperty("dropTarget", QVariant::fromValue<QObject *>(m_drop));
    root->setProperty("home", QVariant::fromValue<QObject *>(m_home));
    if (m_sendPage)
        root->setProperty("sendPage", QVariant::fromValue<QObject *>(m_sendPage));
    root->setProperty("inbox", QVariant::fromValue<QObject *>(m_inbox));
    root->setProperty("settings", QVariant::fromValue<QObject *>(m_settings));
    root->setProperty("pages", QVariant::fromValue<QObject *>(m_pages));
}

} // namespace zarvelo::ui
