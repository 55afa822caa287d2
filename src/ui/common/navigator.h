#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarvelo::ui {

// Where an open route lives in the window's host.
enum class RouteKind { page, sheet, dialog };

// How a page enters: the desktop default slides; pairing requests fade in.
enum class RouteTransition { fade, none, slide, standard };

// The code points of the message bars' icons (resolved to glyphs by the icon table).
inline constexpr int kInfoToastIcon = 0xF128;
inline constexpr int kErrorToastIcon = 0xF02A0;
inline constexpr int kInfoToastMillis = 4000;
inline constexpr int kErrorToastMillis = 20000;

// What a message bar shows; the one bar at a time that the window has.
struct Toast
{
    QString message;
    int icon = kInfoToastIcon;
    bool error = false;
    bool showClose = false;
    int durationMillis = kInfoToastMillis;
    QString actionLabel;
    std::function<void()> onAction;
};

// An information bar: the close icon only when there is no action button.
Toast infoToast(QString message, QString actionLabel = {}, std::function<void()> onAction = {});
// An error bar: error colours, the close icon, 20 s.
Toast errorToast(QString message);

// The window's navigator: the stack of pages, sheets and dialogs above the home page, and
// the message bar. The QML host shows one delegate per open route (so opening a route
// never rebuilds the others) and reports how each one closed; whoever opened a route
// awaits its result. A route that goes away in any manner (closed, closed by a drop,
// the navigator destroyed) completes its task with none, so no caller waits forever.
class Navigator final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(bool mounted READ mounted WRITE setMounted NOTIFY mountedChanged)
    Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)
    Q_PROPERTY(int toastSerial READ toastSerial NOTIFY toastChanged)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastChanged)
    Q_PROPERTY(int toastIcon READ toastIcon NOTIFY toastChanged)
    Q_PROPERTY(bool toastError READ toastError NOTIFY toastChanged)
    Q_PROPERTY(bool toastShowClose READ toastShowClose NOTIFY toastChanged)
    Q_PROPERTY(QString toastActionLabel READ toastActionLabel NOTIFY toastChanged)

public:
    enum Role { RouteIdRole = Qt::UserRole + 1, KindRole, SourceRole, PropertiesRole, TransitionRole };

    explicit Navigator(QObject *parent = nullptr);
    ~Navigator() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int depth() const { return int(m_routes.size()); }
    // Set by the QML host while it is on screen; notices are dropped while it is not.
    bool mounted() const { return m_mounted; }
    void setMounted(bool mounted);

    // Opens the view at `source` (a file of the view module) with `properties`; completes
    // with the value it closed with, an invalid QVariant when it was dismissed.
    QCoro::Task<QVariant> open(RouteKind kind, QUrl source, QVariantMap properties = {},
                               RouteTransition transition = RouteTransition::slide);
    // The view module's file for a view name: "components/NoticeSheet.qml".
    static QUrl viewUrl(const QString &relativePath);

    // Closes one route with a result (QML passes undefined for "no result").
    Q_INVOKABLE void closeRoute(int routeId, const QVariant &result = {});
    // Closes the top route with no result (Escape, back); not one that is not dismissible.
    Q_INVOKABLE bool popRoute();
    // A dialog whose work must not be cut short refuses Escape and the barrier meanwhile.
    Q_INVOKABLE void setRouteDismissible(int routeId, bool dismissible);
    // Closes every route above the home page, each with no result.
    Q_INVOKABLE void closeRoutesToFirst();

    void showToast(Toast toast);
    Q_INVOKABLE void showInfoToast(const QString &message) { showToast(infoToast(message)); }
    Q_INVOKABLE void showErrorToast(const QString &message) { showToast(errorToast(message)); }
    // The bar's own buttons and its swipe.
    Q_INVOKABLE void triggerToastAction();
    Q_INVOKABLE void closeToast();

    bool toastVisible() const { return m_toast.has_value(); }
    int toastSerial() const { return m_toastSerial; }
    QString toastMessage() const { return m_toast ? m_toast->message : QString(); }
    int toastIcon() const { return m_toast ? m_toast->icon : 0; }
    bool toastError() const { return m_toast && m_toast->error; }
    bool toastShowClose() const { return m_toast && m_toast->showClose; }
    QString toastActionLabel() const { return m_toast ? m_toast->actionLabel : QString(); }

Q_SIGNALS:
    void depthChanged();
    void mountedChanged();
    void toastChanged();
    void routeClosed(int routeId, const QVariant &result);

private:
    // The result of one route and the caller waiting for it. Shared with the waiting
    // coroutine, so it outlives the navigator.
    struct Outcome
    {
        std::optional<QVariant> value;
        std::coroutine_handle<> waiting;
    };
    struct OutcomeAwaiter
    {
        std::shared_ptr<Outcome> outcome;
        bool await_ready() const noexcept { return outcome->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiting = handle; }
        QVariant await_resume() const { return *outcome->value; }
    };
    struct Route
    {
        int id;
        RouteKind kind;
        QUrl source;
        QVariantMap properties;
        RouteTransition transition;
        std::shared_ptr<Outcome> outcome;
        bool dismissible = true;
    };

    static void complete(const std::shared_ptr<Outcome> &outcome, QVariant value);

    std::vector<Route> m_routes;
    int m_nextId = 1;
    bool m_mounted = false;
    std::optional<Toast> m_toast;
    int m_toastSerial = 0;
    QTimer m_toastTimer;
    // Flips when the navigator goes, so awaiting callers stop touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zarvelo::ui
