/*
 * Mirrors shared state for the home page and turns its actions into calls on the container's
 * services. The constructor copies the current tab, grid setting, unread count and server state,
 * then listens to their sources and signals only when a value the page shows has changed. Tab
 * changes are written to the shared tab notifier, so this object and its other listeners agree on
 * the tab. Slow work runs in QCoro tasks that are not awaited here, so the failures of the actions
 * are caught inside those tasks. Code that needs this object after a suspension checks a QPointer
 * first, since the page may be gone by then.
 */
#include "ui/home/home_view_model.h"

#include "core/core_providers.h"
#include "core/error_text.h"
#include "core/logger.h"
#include "core/settings_notifier.h"
#include "discovery/discovery_providers.h"
#include "discovery/scan/scan_service.h"
#include "i18n/current_texts.h"
#include "protocol/protocol_providers.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/server/server_notifier.h"
#include "ui/common/layout_rules.h"
#include "ui/common/navigator.h"
#include "ui/transfer/quick_options_model.h"

#include <QTimer>

#include <algorithm>

namespace zarvelo::ui {

using core::HomeTab;

namespace {

// Keys into the icon table, not glyphs of a font: 0xF7C4, for example, has a row there that draws
// glyph 0xE9B0 of the Round font. A new value needs a row in that table, or iconFor finds nothing
// for it.
constexpr int kQuickOptionsIcon = 0xE683;
constexpr int kListViewIcon = 0xE2B8;
constexpr int kGridViewIcon = 0xF7C4;
constexpr int kAddIcon = 0xE047;

int unreadIn(const protocol::HistoryList &entries)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const core::HistoryEntry &entry) { return entry.unread; }));
}

} // namespace

// The closures keep a reference to the container, so it has to outlive every copy of the returned
// actions. Each service is looked up when its action runs, not when the actions are built.
HomeActions homeActionsOf(core::StateContainer &container)
{
    HomeActions actions;
    actions.runQuickScan = [&container]() -> QCoro::Task<void> {
        co_await container.read(discovery::scanServiceProvider).runQuickScan();
    };
    actions.restartServerFromSettings = [&container]() -> QCoro::Task<void> {
        co_await container.read(protocol::serverProvider).restartServerFromSettings();
    };
    actions.setGridView = [&container](bool enabled) -> QCoro::Task<void> {
        co_await container.read(core::settingsProvider).setGridView(enabled);
    };
    return actions;
}

QString homeTabLabel(HomeTab tab)
{
    const auto texts = i18n::currentTexts();
    switch (tab) {
    case HomeTab::inbox:
        return texts->inboxPage().title();
    case HomeTab::send:
        return texts->sendPage().upload();
    case HomeTab::devices:
        return texts->devicesPage().devices();
    case HomeTab::settings:
        return texts->settingsPage().title();
    case HomeTab::about:
        return texts->aboutPage().title();
    }
    // Reached only for a value outside the enumerators; the label is then empty.
    return {};
}

// A pure function of its arguments, so every input that can change while the page is open needs
// its own floatingButtonChanged signal. Settings and About get the default button, which is
// invisible and has icon 0.
FloatingButton floatingButtonFor(HomeTab tab, bool gridView, bool inboxSelecting)
{
    const auto texts = i18n::currentTexts();
    switch (tab) {
    case HomeTab::send:
        return {true, kQuickOptionsIcon, false, texts->sendPage().quickOptions()};
    case HomeTab::inbox:
        // The icon and tooltip name the layout a press switches to, not the current one: in grid
        // view the button offers the list. It hides while inbox entries are being selected.
        if (gridView)
            return {!inboxSelecting, kListViewIcon, true,
                    texts->inboxPage().inboxLayout().listView()};
        return {!inboxSelecting, kGridViewIcon, false, texts->inboxPage().inboxLayout().gridView()};
    case HomeTab::devices:
        return {true, kAddIcon, false, texts->devicesPage().add()};
    case HomeTab::settings:
    case HomeTab::about:
        break;
    }
    return {};
}

HomeViewModel::HomeViewModel(core::StateContainer &container, Navigator *navigator,
                             HomeActions actions, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_actions(std::move(actions))
    , m_tabNotifier(container.readShared(homeTabProvider))
{
    m_tab = m_tabNotifier->state();
    auto &settings = container.read(core::settingsProvider);
    m_gridView = settings.state().gridView;
    // The grid setting changes here and not in pressFloatingButton, so the button flips only once
    // the settings report the new value.
    m_subscriptions.push_back(settings.listen([this](const core::SettingsState &state) {
        if (state.gridView == m_gridView)
            return;
        m_gridView = state.gridView;
        emit gridViewChanged();
        emit floatingButtonChanged();
    }));

    auto &history = container.read(protocol::receiveHistoryProvider);
    m_unread = unreadIn(history.state());
    m_subscriptions.push_back(history.listen([this](const protocol::HistoryList &entries) {
        // Recounted on every history change, but signalled only if the total differs: one entry
        // read while another arrives unread leaves the count, and the badge, as they were.
        const int unread = unreadIn(entries);
        if (unread == m_unread)
            return;
        m_unread = unread;
        emit unreadCountChanged();
    }));

    auto &server = container.read(core::serverStateProvider);
    m_serverRunning = server.state().has_value();
    m_subscriptions.push_back(server.listen([this](const std::optional<core::ServerState> &state) {
        // Compares the derived serverDown() rather than the raw state. Until start-up is done it
        // stays false, so a server that starts or stops in that time is recorded without a signal.
        const bool wasDown = serverDown();
        m_serverRunning = state.has_value();
        if (serverDown() != wasDown)
            emit serverDownChanged();
    }));

    // The inbox follows the tab through the provider too (the start-up sets it there).
    m_subscriptions.push_back(m_tabNotifier->listen([this](const HomeTab &tab) {
        if (tab == m_tab)
            return;
        m_tab = tab;
        emit currentTabChanged();
        emit floatingButtonChanged();
    }));
    // floatingButtonChanged is also the notify signal of tabLabels, so a language change refreshes
    // the tab labels together with the tooltip.
    connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::currentLocaleChanged, this,
            &HomeViewModel::floatingButtonChanged);
}

HomeViewModel::~HomeViewModel() = default;

void HomeViewModel::setInboxSelecting(bool selecting)
{
    if (selecting == m_inboxSelecting)
        return;
    m_inboxSelecting = selecting;
    emit inboxSelectingChanged();
    emit floatingButtonChanged();
}

void HomeViewModel::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    emit draggingChanged();
}

bool HomeViewModel::compact() const
{
    return isCompactWidth(m_windowWidth);
}

// The first width emits compactChanged even if the layout stays the same, because until then
// windowWidth read as 0. Later widths emit only when they cross the compact limit.
void HomeViewModel::setWindowWidth(qreal width)
{
    const bool wasCompact = compact();
    const bool known = m_windowWidth.has_value();
    m_windowWidth = width;
    if (compact() != wasCompact || !known)
        emit compactChanged();
    // Settings and About are no tabs in the compact layout; the inbox takes their place
    // once the frame is drawn.
    if (compact() && (m_tab == HomeTab::settings || m_tab == HomeTab::about)) {
        // Both conditions are tested again when the timer fires, since the window may have widened
        // or the tab changed meanwhile. Passing this as context drops the call if the view model
        // is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (compact() && (m_tab == HomeTab::settings || m_tab == HomeTab::about))
                changeHomeTab(int(HomeTab::inbox));
        });
    }
}

QStringList HomeViewModel::tabLabels() const
{
    QStringList labels;
    // Relies on about being the last enumerator and on the values running from 0 without gaps; the
    // range checks on tab indexes rely on the same.
    for (int i = 0; i <= int(HomeTab::about); ++i)
        labels << homeTabLabel(HomeTab(i));
    return labels;
}

FloatingButton HomeViewModel::floatingButton() const
{
    return floatingButtonFor(m_tab, m_gridView, m_inboxSelecting);
}

void HomeViewModel::changeHomeTab(int index)
{
    if (index < 0 || index > int(HomeTab::about))
        return;
    const auto tab = HomeTab(index);
    // Has to be read before setState: the tab listener may overwrite m_tab during that call, and
    // entering send would then look like staying on it.
    const bool enteringSend = tab == HomeTab::send && m_tab != HomeTab::send;
    m_tabNotifier->setState(tab);
    // Skipped if the listener has already taken over the new tab, so the signals are not emitted
    // twice for one change.
    if (m_tab != tab) {
        m_tab = tab;
        emit currentTabChanged();
        emit floatingButtonChanged();
    }
    if (enteringSend && m_actions.runQuickScan) {
        // The state is passed as parameters because a coroutine copies those into its frame, while
        // captures would die with the temporary lambda at the end of this statement. The copied
        // actions stay callable even if the view model goes away during the scan.
        [](HomeActions actions) -> QCoro::Task<void> {
            try {
                co_await actions.runQuickScan();
            } catch (...) {
                core::Logger(QStringLiteral("NearbyDevices"))
                    .warning(QStringLiteral("Quick scan failed"),
                             core::errorText(std::current_exception()));
            }
        }(m_actions);
    }
}

void HomeViewModel::setStartupDone()
{
    if (m_startupDone)
        return;
    // With no server running, serverDown() goes from false to true here and the indicator appears;
    // with one running it stays false and nothing is emitted.
    const bool wasDown = serverDown();
    m_startupDone = true;
    if (serverDown() != wasDown)
        emit serverDownChanged();
}

// Sets only the notifier; m_tab follows through the listener, which starts no quick scan, unlike
// changeHomeTab.
void HomeViewModel::resetToSendTab()
{
    m_tabNotifier->setState(HomeTab::send);
}

void HomeViewModel::pressFloatingButton()
{
    switch (m_tab) {
    case HomeTab::inbox: {
        if (!m_actions.setGridView)
            return;
        QPointer<HomeViewModel> self(this);
        // The wanted layout is fixed at the press as the opposite of m_gridView. The QPointer is
        // needed because the settings call may finish after the page has closed, and then there is
        // nothing to report to.
        [](QPointer<HomeViewModel> self, HomeActions actions, bool grid) -> QCoro::Task<void> {
            try {
                co_await actions.setGridView(grid);
            } catch (...) {
                if (self)
                    self->reportFailure(std::current_exception());
            }
        }(self, m_actions, !m_gridView);
        return;
    }
    case HomeTab::send:
        transfer::openQuickOptionsSheet(m_navigator, m_container.read(core::settingsProvider));
        return;
    case HomeTab::devices:
        // The nearby-devices dialog comes with its page.
        return;
    case HomeTab::settings:
    case HomeTab::about:
        return;
    }
}

void HomeViewModel::openStandalonePage(int index)
{
    if (!m_navigator || index < 0 || index > int(HomeTab::about))
        return;
    // The settings and About pages are still empty pages with their title.
    m_navigator
        ->open(RouteKind::page, Navigator::viewUrl(QStringLiteral("shell/EmptyTabPage.qml")),
               {{QStringLiteral("tabIndex"), index}, {QStringLiteral("standalone"), true}});
}

// Starts the question without waiting for it; a failing restart or scan is reported inside the
// task.
void HomeViewModel::confirmServerRestart()
{
    runServerRestartQuestion();
}

QCoro::Task<void> HomeViewModel::runServerRestartQuestion()
{
    QPointer<HomeViewModel> self(this);
    if (!m_navigator)
        co_return;
    const auto texts = i18n::currentTexts();
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), texts->serverError().title());
    properties.insert(QStringLiteral("message"), texts->serverError().text());
    properties.insert(QStringLiteral("buttonLabel"), texts->serverError().restartServer());
    properties.insert(QStringLiteral("errorStyle"), true);
    const QVariant answer = co_await m_navigator->open(
        RouteKind::sheet, Navigator::viewUrl(QStringLiteral("components/NoticeSheet.qml")),
        properties);
    // A tap outside gives none; any value other than false goes on.
    if (!self || !answer.isValid() || (answer.typeId() == QMetaType::Bool && !answer.toBool()))
        co_return;
    // Copied so that the restart and the scan still run if the view model is destroyed between
    // them; only the toast depends on it. A failed restart throws past both the toast and the
    // scan.
    HomeActions actions = m_actions;
    try {
        co_await actions.restartServerFromSettings();
        if (self && self->m_navigator && self->m_navigator->mounted())
            self->m_navigator->showInfoToast(i18n::currentTexts()->errors().serverRestarted());
        co_await actions.runQuickScan();
    } catch (...) {
        if (self)
            self->reportFailure(std::current_exception());
    }
}

// The failure is logged in any case; the toast needs a navigator that still exists and is mounted.
void HomeViewModel::reportFailure(std::exception_ptr failure)
{
    const QString text = core::errorText(failure);
    core::Logger(QStringLiteral("Init")).warning(QStringLiteral("Home page action failed"), text);
    if (m_navigator && m_navigator->mounted())
        m_navigator->showErrorToast(text);
}

} // namespace zarvelo::ui
