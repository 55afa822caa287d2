#pragma once

#include "core/notifier.h"
#include "core/server_state.h"
#include "core/ui_port.h"
#include "ui/transfer/transfer_session_watch.h"

#include "ui/common/navigator.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::ui {

// The overwrite question's title: one file when the message names a single file.
QString overwriteQuestionTitle(const std::optional<QString> &message);

// The window's side of the port through which the server, the transfers and discovery
// reach the user, on the window's navigator: message bars, the notice sheet, the overwrite
// question, the password prompt, the cancel sheet, the send summary and raising the
// window. Until its page exists, a pairing request is declined at once, since nobody
// could approve it.
class WindowUiPort final : public QObject, public core::UiPort
{
    Q_OBJECT

public:
    WindowUiPort(Navigator *navigator,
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

    // The outgoing sessions, which a cancel sheet for a send watches; they are made after
    // the port, by the peer side.
    void setSendSessions(std::weak_ptr<core::Notifier<transfer::SendSessionMap>> sessions);

private:
    QPointer<Navigator> m_navigator;
    std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> m_server;
    std::function<void()> m_raiseWindow;
    std::weak_ptr<core::Notifier<transfer::SendSessionMap>> m_sendSessions;
};

} // namespace zarvelo::ui
