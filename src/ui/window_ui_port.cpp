#include "ui/window_ui_port.h"

#include "core/logger.h"
#include "protocol/receive/receive_handlers.h"

#include <QQuickItem>
#include <QQuickView>

namespace zarvelo::ui {

namespace {

QQuickItem *rootItemOf(QQuickWindow *window)
{
    auto *view = qobject_cast<QQuickView *>(window);
    return view ? view->rootObject() : nullptr;
}

} // namespace

WindowUiPort::WindowUiPort(QQuickWindow *window,
                           std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> server,
                           std::function<void()> raiseWindow, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_server(std::move(server))
    , m_raiseWindow(std::move(raiseWindow))
{}

bool WindowUiPort::navigatorMounted() const
{
    return m_window && rootItemOf(m_window) != nullptr;
}

QCoro::Task<> WindowUiPort::openPairingRequestPage(core::FavoriteDevice prepared)
{
    core::Logger(QStringLiteral("Server"))
        .info(QStringLiteral("Pairing request from ") + core::escapeForLog(prepared.alias) +
              QStringLiteral(" declined: this window has no pairing page"));
    protocol::answerPairPrompt(*m_server, false);
    co_return;
}

QCoro::Task<std::optional<QString>> WindowUiPort::askPassword(QString, bool, bool)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> WindowUiPort::askMessage(std::optional<QString>)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> WindowUiPort::openCancelTransferSheet(QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> WindowUiPort::showSendSummary(core::SendSummary)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> WindowUiPort::showNoticeSheet(QString, QString, QString)
{
    co_return std::nullopt;
}

void WindowUiPort::showInfoToast(QString message, std::optional<core::ToastAction>)
{
    showToast(message, false);
}

void WindowUiPort::showErrorToast(QString message)
{
    showToast(message, true);
}

void WindowUiPort::raiseAppWindow()
{
    if (m_raiseWindow)
        m_raiseWindow();
}

void WindowUiPort::showToast(const QString &message, bool error)
{
    QQuickItem *root = m_window ? rootItemOf(m_window) : nullptr;
    if (!root)
        return;
    root->setProperty("toastError", error);
    root->setProperty("toastText", message);
    QMetaObject::invokeMethod(root, "showToast");
}

} // namespace zarvelo::ui
