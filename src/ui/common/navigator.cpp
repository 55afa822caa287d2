#include "ui/common/navigator.h"

#include "core/error_text.h"

#include <QCoreApplication>

namespace zarvelo::ui {

Toast infoToast(QString message, QString actionLabel, std::function<void()> onAction)
{
    Toast toast;
    toast.message = std::move(message);
    toast.icon = kInfoToastIcon;
    toast.showClose = actionLabel.isEmpty();
    toast.durationMillis = kInfoToastMillis;
    toast.actionLabel = std::move(actionLabel);
    toast.onAction = std::move(onAction);
    return toast;
}

Toast errorToast(QString message)
{
    Toast toast;
    toast.message = std::move(message);
    toast.icon = kErrorToastIcon;
    toast.error = true;
    toast.showClose = true;
    toast.durationMillis = kErrorToastMillis;
    return toast;
}

Navigator::Navigator(QObject *parent)
    : QAbstractListModel(parent)
{
    m_toastTimer.setSingleShot(true);
    connect(&m_toastTimer, &QTimer::timeout, this, &Navigator::closeToast);
}

Navigator::~Navigator()
{
    *m_alive = false;
    // Whoever waits on an open route gets its "no result" rather than never.
    const auto routes = std::exchange(m_routes, {});
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        complete(it->outcome, QVariant());
}

int Navigator::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_routes.size());
}

QVariant Navigator::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_routes.size()))
        return {};
    const Route &route = m_routes[std::size_t(index.row())];
    switch (role) {
    case RouteIdRole:
        return route.id;
    case KindRole:
        return route.kind == RouteKind::page    ? QStringLiteral("page")
               : route.kind == RouteKind::sheet ? QStringLiteral("sheet")
                                                : QStringLiteral("dialog");
    case SourceRole:
        return route.source;
    case PropertiesRole:
        return route.properties;
    case TransitionRole:
        return int(route.transition);
    }
    return {};
}

QHash<int, QByteArray> Navigator::roleNames() const
{
    return {{RouteIdRole, "routeId"},
            {KindRole, "kind"},
            {SourceRole, "source"},
            {PropertiesRole, "routeProperties"},
            {TransitionRole, "transition"}};
}

void Navigator::setMounted(bool mounted)
{
    if (m_mounted == mounted)
        return;
    m_mounted = mounted;
    Q_EMIT mountedChanged();
}

QUrl Navigator::viewUrl(const QString &relativePath)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Zarvelo/qml/") + relativePath);
}

QCoro::Task<QVariant> Navigator::open(RouteKind kind, QUrl source, QVariantMap properties,
                                      RouteTransition transition)
{
    const int id = m_nextId++;
    const int row = int(m_routes.size());
    auto outcome = std::make_shared<Outcome>();
    beginInsertRows({}, row, row);
    m_routes.push_back(
        Route{id, kind, std::move(source), std::move(properties), transition, outcome});
    endInsertRows();
    Q_EMIT depthChanged();
    // A named awaiter: GCC 12 destroys a temporary one in a co_return twice.
    OutcomeAwaiter awaiter{std::move(outcome)};
    QVariant result = co_await awaiter;
    co_return result;
}

void Navigator::complete(const std::shared_ptr<Outcome> &outcome, QVariant value)
{
    if (outcome->value)
        return;
    outcome->value = std::move(value);
    // The caller goes on from the event loop, not from inside the view's click handler
    // (which its continuation might close) nor from inside the navigator's destructor.
    if (auto waiting = std::exchange(outcome->waiting, {})) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        else
            waiting.resume();
    }
}

void Navigator::closeRoute(int routeId, const QVariant &result)
{
    const auto it = std::find_if(m_routes.begin(), m_routes.end(),
                                 [routeId](const Route &route) { return route.id == routeId; });
    // A second close of the same route (a tap while it fades out) is ignored.
    if (it == m_routes.end())
        return;
    const int row = int(it - m_routes.begin());
    const auto outcome = it->outcome;
    beginRemoveRows({}, row, row);
    m_routes.erase(it);
    endRemoveRows();
    Q_EMIT depthChanged();
    // QML hands undefined as an invalid variant already; null means "no result" as well.
    const QVariant value = result.typeId() == QMetaType::Nullptr ? QVariant() : result;
    Q_EMIT routeClosed(routeId, value);
    complete(outcome, value);
}

bool Navigator::popRoute()
{
    if (m_routes.empty())
        return false;
    // A busy dialog is closed only by the code that opened it, never by Escape or back.
    if (m_routes.back().properties.value(QStringLiteral("dismissible"), true).toBool() == false)
        return false;
    closeRoute(m_routes.back().id);
    return true;
}

void Navigator::closeRoutesToFirst()
{
    while (!m_routes.empty())
        closeRoute(m_routes.back().id);
}

void Navigator::showToast(Toast toast)
{
    // The new bar replaces the shown one at once, without the old one's exit.
    m_toast = std::move(toast);
    ++m_toastSerial;
    m_toastTimer.start(m_toast->durationMillis);
    Q_EMIT toastChanged();
}

void Navigator::triggerToastAction()
{
    if (!m_toast)
        return;
    auto action = std::move(m_toast->onAction);
    closeToast();
    if (!action)
        return;
    try {
        action();
    } catch (...) {
        showToast(errorToast(core::errorText(std::current_exception())));
    }
}

void Navigator::closeToast()
{
    if (!m_toast)
        return;
    m_toast.reset();
    m_toastTimer.stop();
    Q_EMIT toastChanged();
}

} // namespace zarvelo::ui
