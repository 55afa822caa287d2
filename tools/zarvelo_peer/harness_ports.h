#pragma once

#include "core/ui_port.h"

#include <optional>

#include <QString>
#include <QTextStream>

#include <functional>

namespace zarvelo::harness {

// One line per event on standard output, flushed at once so a test reading the pipe sees
// events as they happen.
void printEvent(const QString &line);

// How the harness answers the questions a person would.
struct Script
{
    bool approvePairing = false;
    std::optional<QString> answerPassword;
    // "yes", "no" or "cancel".
    QString overwrite = QStringLiteral("cancel");
    // As the receiver: cancel the incoming session this long after it started.
    std::optional<int> cancelReceiveAfterMs;
};

// The window of a peer without a window: every dialog answers from the script, every
// message bar becomes a line.
class ScriptedUi : public core::UiPort
{
public:
    explicit ScriptedUi(Script script)
        : m_script(std::move(script))
    {}

    // The pairing request page: stores an approved favourite and answers the waiting
    // request from the script, as the page does before it closes.
    std::function<QCoro::Task<>(core::FavoriteDevice)> onPairingPage;

    bool navigatorMounted() const override { return true; }
    QCoro::Task<> openPairingRequestPage(core::FavoriteDevice prepared) override;
    QCoro::Task<std::optional<QString>> askPassword(QString title, bool repeated,
                                                    bool pin) override;
    QCoro::Task<std::optional<bool>> askMessage(std::optional<QString> message) override;
    QCoro::Task<std::optional<bool>> openCancelTransferSheet(QString title,
                                                             QString sessionId) override;
    QCoro::Task<std::optional<bool>> showSendSummary(core::SendSummary summary) override;
    QCoro::Task<std::optional<bool>> showNoticeSheet(QString title, QString message,
                                                     QString buttonLabel) override;
    void showInfoToast(QString message, std::optional<core::ToastAction> action) override;
    void showErrorToast(QString message) override;
    void raiseAppWindow() override {}

    const Script &script() const { return m_script; }

private:
    Script m_script;
};

} // namespace zarvelo::harness
