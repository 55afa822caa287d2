#pragma once

#include "core/favorite_device.h"
#include "core/state_container.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zarvelo::core {

// A button on an information bar.
struct ToastAction
{
    QString label;
    std::function<void()> onPressed;
};

// What the send summary shows once a send session is over.
struct SendSummary
{
    QString targetAlias;
    int finishedCount = 0;
    int failedCount = 0;
    qint64 totalBytes = 0;
    qint64 durationMillis = 0;
};

// The one way the protocol and discovery reach the window: pages, dialogs, sheets and
// message bars. The views implement it; tests put a scripted fake in its place. Every
// text handed in is plain text from the catalogue or from a peer, never markup.
class UiPort
{
public:
    virtual ~UiPort() = default;

    // Whether the window's navigator can show pages and message bars right now. Notices
    // are dropped, not queued, while it cannot.
    virtual bool navigatorMounted() const = 0;

    // Opens the pairing request page for the prepared favourite and completes when the page
    // is closed. The page stores an approved favourite itself and answers the waiting
    // request through the open pairing prompt (answerPairPrompt), before it closes.
    virtual QCoro::Task<> openPairingRequestPage(FavoriteDevice prepared) = 0;

    // The password or PIN prompt: the entered text, or none when cancelled. `repeated`
    // shows the line that the previous attempt was wrong.
    virtual QCoro::Task<std::optional<QString>> askPassword(QString title, bool repeated,
                                                            bool pin) = 0;

    // A question with yes and no, e.g. whether to overwrite the listed files: true, false,
    // or none when dismissed.
    virtual QCoro::Task<std::optional<bool>> askMessage(std::optional<QString> message) = 0;

    // The sheet that confirms cancelling the transfer with `title` (the peer's alias);
    // true when confirmed, none when dismissed.
    virtual QCoro::Task<std::optional<bool>> openCancelTransferSheet(QString title,
                                                                     QString sessionId) = 0;

    // The summary of a finished send; true when the user asked to clear the selection.
    virtual QCoro::Task<std::optional<bool>> showSendSummary(SendSummary summary) = 0;

    // A sheet with one button; true when pressed, none when dismissed.
    virtual QCoro::Task<std::optional<bool>> showNoticeSheet(QString title, QString message,
                                                             QString buttonLabel) = 0;

    // The one message bar: each replaces the bar that is shown.
    virtual void showInfoToast(QString message, std::optional<ToastAction> action = {}) = 0;
    virtual void showErrorToast(QString message) = 0;

    // Brings the window forward when it is minimised, hidden or not focused; a visible,
    // focused window is left alone.
    virtual void raiseAppWindow() = 0;
};

// The window's implementation, supplied once the window exists; reading it before fails
// with "uiPortProvider not initialized".
extern const Provider<UiPort> uiPortProvider;

} // namespace zarvelo::core
