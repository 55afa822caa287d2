#include "ui/window_views.h"

#include "protocol/send/selected_files.h"
#include "ui/common/navigator.h"
#include "ui/home/drop_target.h"
#include "ui/inbox/inbox_desktop_ports.h"
#include "ui/inbox/inbox_view_model.h"
#include "ui/settings/settings_view_model.h"

#include <QQuickItem>

namespace zarvelo::ui {

WindowViews::WindowViews(core::StateContainer &container, HomeActions actions, QObject *parent)
    : QObject(parent)
    , m_navigator(new Navigator(this))
    , m_home(new HomeViewModel(container, m_navigator, std::move(actions), this))
    , m_drop(new DropTarget(container.readShared(protocol::selectedFilesProvider), m_navigator,
                            m_home, this))
    , m_inbox(new InboxViewModel(container, desktopInboxPorts(container, m_navigator, m_home), this))
    , m_settings(new SettingsViewModel(container, m_navigator, settingsActionsOf(container), this))
{
    m_home->setStandalonePage(int(core::HomeTab::settings),
                              QStringLiteral("settings/SettingsPage.qml"),
                              {{QStringLiteral("settings"), QVariant::fromValue<QObject *>(m_settings)}});
}

WindowViews::~WindowViews()
{
    // Open routes resolve (with no result) while the models they report to still exist.
    delete m_navigator;
}

void WindowViews::attach(QQuickItem *root)
{
    if (!root)
        return;
    root->setProperty("navigator", QVariant::fromValue<QObject *>(m_navigator));
    root->setProperty("dropTarget", QVariant::fromValue<QObject *>(m_drop));
    root->setProperty("home", QVariant::fromValue<QObject *>(m_home));
    root->setProperty("inbox", QVariant::fromValue<QObject *>(m_inbox));
    root->setProperty("settings", QVariant::fromValue<QObject *>(m_settings));
}

} // namespace zarvelo::ui
