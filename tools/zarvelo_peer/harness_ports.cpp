#include "harness_ports.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace zarvelo::harness {

void printEvent(const QString &line)
{
    // Peer text may hold line breaks; one event stays one line.
    QString flat = line;
    flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    const QByteArray bytes = flat.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Lines of one turn of the loop go out together, a few milliseconds later: a receiving
    // peer prints several lines per file, and a write per line would cost its loop more than
    // the file does. Without a loop (arguments, the end) each line goes at once.
    static bool flushPending = false;
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
        std::fflush(stdout);
        return;
    }
    if (!std::exchange(flushPending, true))
        QTimer::singleShot(5, QCoreApplication::instance(), [] {
            flushPending = false;
            std::fflush(stdout);
        });
}

void ScriptedUi::showInfoToast(QString message, std::optional<core::ToastAction>)
{
    printEvent(QStringLiteral("info: ") + message);
}

void ScriptedUi::showErrorToast(QString message)
{
    printEvent(QStringLiteral("error: ") + message);
}

QCoro::Task<> ScriptedUi::openPairingRequestPage(core::FavoriteDevice prepared)
{
    printEvent(QStringLiteral("pairing-page: ") + prepared.alias);
    if (onPairingPage) {
        auto answering = onPairingPage(std::move(prepared));
        co_await std::move(answering);
    }
}

QCoro::Task<std::optional<bool>> ScriptedUi::showNoticeSheet(QString title, QString, QString)
{
    printEvent(QStringLiteral("notice-sheet: ") + title);
    co_return true;
}

QCoro::Task<std::optional<QString>> ScriptedUi::askPassword(QString title, bool repeated, bool pin)
{
    printEvent(QStringLiteral("password-prompt: ") + title +
               (pin ? QStringLiteral(" (PIN)") : QString()));
    // One answer only: a wrong scripted password must not loop for ever.
    if (repeated || !m_script.answerPassword)
        co_return std::nullopt;
    co_return m_script.answerPassword;
}

QCoro::Task<std::optional<bool>> ScriptedUi::askMessage(std::optional<QString> message)
{
    printEvent(QStringLiteral("overwrite-question: ") + message.value_or(QString()));
    if (m_script.overwrite == QLatin1String("yes"))
        co_return true;
    if (m_script.overwrite == QLatin1String("no"))
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ScriptedUi::openCancelTransferSheet(QString title, QString)
{
    printEvent(QStringLiteral("cancel-sheet: ") + title);
    co_return false;
}

QCoro::Task<std::optional<bool>> ScriptedUi::showSendSummary(core::SendSummary summary)
{
    printEvent(QStringLiteral("send-summary: ") + summary.targetAlias +
               QStringLiteral(" finished=") + QString::number(summary.finishedCount) +
               QStringLiteral(" failed=") + QString::number(summary.failedCount) +
               QStringLiteral(" bytes=") + QString::number(summary.totalBytes) +
               QStringLiteral(" ms=") + QString::number(summary.durationMillis));
    co_return false;
}

} // namespace zarvelo::harness
