#pragma once

#include "core/ui_port.h"
#include "core/async_lock.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zarvelo::test {

// The window as a script: it records what it is asked to show and answers from the
// values a test sets. A pairing request page stays open until the test closes it (or at
// once with `closePairingPageAtOnce`); `onPairingPageOpened` runs when one opens, where a
// test plays the user (answer the prompt, store the favourite). Like the real page, a
// page left without an answer answers no through `answerPrompt`.
class FakeUiPort final : public core::UiPort
{
public:
    bool navigatorMounted() const override { return mounted; }

    QCoro::Task<> openPairingRequestPage(core::FavoriteDevice prepared) override
    {
        pairingPages.push_back(prepared);
        const int page = int(pairingPages.size());
        m_openPage = page;
        if (onPairingPageOpened)
            onPairingPageOpened(prepared);
        if (closePairingPageAtOnce)
            closePairingPage();
        while (m_openPage == page)
            co_await m_pageClosed.wait();
    }

    QCoro::Task<std::optional<QString>> askPassword(QString title, bool repeated, bool pin) override
    {
        calls << QStringLiteral("askPassword(%1, %2, %3)").arg(title).arg(repeated).arg(pin);
        co_return passwordAnswer;
    }
    QCoro::Task<std::optional<bool>> askMessage(std::optional<QString> message) override
    {
        calls << QStringLiteral("askMessage(%1)").arg(message.value_or(QStringLiteral("none")));
        co_return messageAnswer;
    }
    QCoro::Task<std::optional<bool>> openCancelTransferSheet(QString title,
                                                             QString sessionId) override
    {
        calls << QStringLiteral("openCancelTransferSheet(%1, %2)").arg(title, sessionId);
        co_return sheetAnswer;
    }
    QCoro::Task<std::optional<bool>> showSendSummary(core::SendSummary summary) override
    {
        calls << QStringLiteral("showSendSummary(%1, %2, %3)")
                     .arg(summary.targetAlias)
                     .arg(summary.finishedCount)
                     .arg(summary.failedCount);
        co_return sheetAnswer;
    }
    QCoro::Task<std::optional<bool>> showNoticeSheet(QString title, QString message,
                                                     QString buttonLabel) override
    {
        calls << QStringLiteral("showNoticeSheet(%1, %2, %3)").arg(title, message, buttonLabel);
        co_return sheetAnswer;
    }

    void showInfoToast(QString message, std::optional<core::ToastAction>) override
    {
        infoToasts << message;
    }
    void showErrorToast(QString message) override { errorToasts << message; }
    void raiseAppWindow() override { ++raiseCount; }

    bool pairingPageOpen() const { return m_openPage != 0; }
    void closePairingPage()
    {
        if (answerPrompt)
            answerPrompt(false);
        m_openPage = 0;
        m_pageClosed.wakeAll();
    }

    bool mounted = true;
    bool closePairingPageAtOnce = false;
    std::function<void(const core::FavoriteDevice &)> onPairingPageOpened;
    std::function<void(bool)> answerPrompt;
    std::optional<QString> passwordAnswer;
    std::optional<bool> messageAnswer;
    std::optional<bool> sheetAnswer;

    std::vector<core::FavoriteDevice> pairingPages;
    QStringList infoToasts;
    QStringList errorToasts;
    QStringList calls;
    int raiseCount = 0;

private:
    int m_openPage = 0;
    core::WakeQueue m_pageClosed;
};

} // namespace zarvelo::test
