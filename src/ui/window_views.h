#pragma once

#include "ui/home/home_view_model.h"

#include <QObject>

#include <functional>
#include <memory>

class QQuickItem;

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

class DropTarget;
class InboxViewModel;
class Navigator;
class SendPageViewModel;
struct SendPageActions;
struct SendPageSources;
class SettingsViewModel;
class PageRoutes;

// The view models of one window: the navigator (pages, sheets, dialogs, message bars),
// the home shell and the drop target, built on the state container's providers and handed
// to the window's root view. Lives as long as the window.
class WindowViews final : public QObject
{
    Q_OBJECT

public:
    // `initTray` builds the window's tray menu again; a language chosen on the settings
    // page or on the welcome pages opened from there calls it.
    WindowViews(core::StateContainer &container, HomeActions actions,
                std::function<void()> initTray, QObject *parent = nullptr);
    ~WindowViews() override;

    Navigator &navigator() { return *m_navigator; }
    HomeViewModel &home() { return *m_home; }
    DropTarget &dropTarget() { return *m_drop; }
    // The send page's model, made once the send sessions exist (before `attach`).
    void createSendPage(SendPageSources sources, SendPageActions actions);
    SendPageViewModel *sendPage() { return m_sendPage; }
    InboxViewModel &inbox() { return *m_inbox; }
    SettingsViewModel &settings() { return *m_settings; }
    PageRoutes &pages() { return *m_pages; }

    // Gives the root view (Root.qml) its view models.
    void attach(QQuickItem *root);

private:
    Navigator *m_navigator;
    HomeViewModel *m_home;
    DropTarget *m_drop;
    SendPageViewModel *m_sendPage = nullptr;
    PageRoutes *m_pages;
    InboxViewModel *m_inbox;
    SettingsViewModel *m_settings;
};

} // namespace zarvelo::ui
