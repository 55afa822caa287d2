#pragma once

#include "core/enums.h"
#include "core/notifier.h"
#include "ui/home/home_tab.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

class Navigator;

// What the home page calls outside the views; the real ones come from the container.
struct HomeActions
{
    std::function<QCoro::Task<void>()> runQuickScan;
    std::function<QCoro::Task<void>()> restartServerFromSettings;
    std::function<QCoro::Task<void>(bool)> setGridView;
};

HomeActions homeActionsOf(core::StateContainer &container);

// The floating button of a tab: shown or not, its icon, whether it mirrors in
// right-to-left layouts, and its tooltip.
struct FloatingButton
{
    bool visible = false;
    int icon = 0;
    bool mirrored = false;
    QString tooltip;
    bool operator==(const FloatingButton &) const = default;
};

FloatingButton floatingButtonFor(core::HomeTab tab, bool gridView, bool inboxSelecting);
QString homeTabLabel(core::HomeTab tab);

// The home shell: the current tab, the unread count, whether the server is down, the grid
// setting, and the layout the window width asks for. Every action called from QML catches
// its failures and reports them in an error bar.
class HomeViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(bool serverDown READ serverDown NOTIFY serverDownChanged)
    Q_PROPERTY(bool gridView READ gridView NOTIFY gridViewChanged)
    Q_PROPERTY(bool inboxSelecting READ inboxSelecting WRITE setInboxSelecting NOTIFY
                   inboxSelectingChanged)
    Q_PROPERTY(bool dragging READ dragging WRITE setDragging NOTIFY draggingChanged)
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY compactChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
    Q_PROPERTY(bool fabVisible READ fabVisible NOTIFY floatingButtonChanged)
    Q_PROPERTY(int fabIcon READ fabIcon NOTIFY floatingButtonChanged)
    Q_PROPERTY(bool fabMirrored READ fabMirrored NOTIFY floatingButtonChanged)
    Q_PROPERTY(QString fabTooltip READ fabTooltip NOTIFY floatingButtonChanged)
    // The five tab labels in tab order, in the current language.
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY floatingButtonChanged)

public:
    HomeViewModel(core::StateContainer &container, Navigator *navigator, HomeActions actions,
                  QObject *parent = nullptr);
    ~HomeViewModel() override;

    int currentTab() const { return int(m_tab); }
    int unreadCount() const { return m_unread; }
    bool serverDown() const { return m_startupDone && !m_serverRunning; }
    bool gridView() const { return m_gridView; }
    bool inboxSelecting() const { return m_inboxSelecting; }
    void setInboxSelecting(bool selecting);
    bool dragging() const { return m_dragging; }
    void setDragging(bool dragging);
    qreal windowWidth() const { return m_windowWidth.value_or(0); }
    void setWindowWidth(qreal width);
    bool compact() const;
    bool fabVisible() const { return floatingButton().visible; }
    int fabIcon() const { return floatingButton().icon; }
    bool fabMirrored() const { return floatingButton().mirrored; }
    QString fabTooltip() const { return floatingButton().tooltip; }
    FloatingButton floatingButton() const;
    QStringList tabLabels() const;

    // The one way the tab changes. Entering send from another tab starts a quick scan.
    Q_INVOKABLE void changeHomeTab(int index);
    // The end of the home start-up: from now on the server-down indicator follows the
    // server state.
    void setStartupDone();
    // The home start-up's first step.
    void resetToSendTab();

    Q_INVOKABLE void pressFloatingButton();
    // Compact drawer: settings and About open as pages of their own over the home page.
    Q_INVOKABLE void openStandalonePage(int index);
    // The view (a file of the view module) and properties that a tab opens as a page of
    // its own; tabs without one open their empty page.
    void setStandalonePage(int index, QString file, QVariantMap properties);
    Q_INVOKABLE void confirmServerRestart();
    QCoro::Task<void> runServerRestartQuestion();

Q_SIGNALS:
    void currentTabChanged();
    void unreadCountChanged();
    void serverDownChanged();
    void gridViewChanged();
    void inboxSelectingChanged();
    void draggingChanged();
    void compactChanged();
    void floatingButtonChanged();

private:
    void reportFailure(std::exception_ptr failure);

    core::StateContainer &m_container;
    QPointer<Navigator> m_navigator;
    HomeActions m_actions;
    std::shared_ptr<HomeTabNotifier> m_tabNotifier;
    core::HomeTab m_tab = core::HomeTab::send;
    int m_unread = 0;
    bool m_serverRunning = false;
    bool m_startupDone = false;
    bool m_gridView = false;
    bool m_inboxSelecting = false;
    bool m_dragging = false;
    std::optional<qreal> m_windowWidth;
    std::vector<core::Subscription> m_subscriptions;
    std::map<int, std::pair<QString, QVariantMap>> m_standalonePages;
};

} // namespace zarvelo::ui
