#pragma once

#include "core/notifier.h"
#include "core/server_state.h"
#include "core/ui_port.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::ui {

// The window's side of the port through which the server, the transfers and discovery
// reach the user. Until the pages and dialogs of their own exist, the window offers the
// least that keeps every caller sound: message bars as one plain-text line at the foot of
// the home page, every question answered as dismissed, and a pairing request declined
// at once, since nobody could approve it.
class WindowUiPort final : public QObject, public core::UiPort
{
    Q_OBJECT

public:
    WindowUiPort(QQuickWindow *window,
                 std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> server,
                 std::function<void()> raiseWindow, QObject *parent = nullptr);

    bool navigatorMounted() const override;
    QCoro::Task<> openPairingRequestPage(core::FavoriteDevice prepared) override;
    QCoro::Task<std::optional<QString>> askPassword(QString title, bool repeated,
                                                    bool pin) override;
    QCoro::Task<std::optional<bool>> askMessage(std::optional<QString> message) override;
    QCoro::Task<std::optional<bool>> openCancelTransferSheet(QString title,
                                                             QString sessionId) override;
    QCoro::Task<std::optional<bool>> showSendSummary(core::SendSummary summary) override;
    QCoro::Task<std::optional<bool>> showNoticeSheet(QString title, QString message,
                                                     QString buttonLabel) override;
    void showInfoToast(QString message, std::optional<core::ToastAction> action = {}) override;
    void showErrorToast(QString message) override;
    void raiseAppWindow() override;

private:
    void showToast(const QString &message, bool error);

    QPointer<QQuickWindow> m_window;
    std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> m_server;
    std::function<void()> m_raiseWindow;
};

} // namespace zarvelo::ui
