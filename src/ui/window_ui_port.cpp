#include "ui/window_ui_port.h"

#include "core/logger.h"
#include "protocol/receive/receive_handlers.h"

#include "i18n/current_texts.h"

namespace zarvelo::ui {

namespace {

// A question answered with yes or no, or dismissed.
std::optional<bool> boolAnswer(const QVariant &result)
{
    if (result.typeId() != QMetaType::Bool)
        return std::nullopt;
    return result.toBool();
}

} // namespace

QString overwriteQuestionTitle(const std::optional<QString> &message)
{
    const auto &texts = i18n::currentTexts()->confirmations();
    return !message || message->contains(QLatin1Char('\n')) ? texts.overwriteFiles()
                                                            : texts.overwriteFile();
}

WindowUiPort::WindowUiPort(Navigator *navigator,
                           std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> server,
                           std::function<void()> raiseWindow, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_server(std::move(server))
    , m_raiseWindow(std::move(raiseWindow))
{}

bool WindowUiPort::navigatorMounted() const
{
    return m_navigator && m_navigator->mounted();
}

QCoro::Task<> WindowUiPort::openPairingRequestPage(core::FavoriteDevice prepared)
{
    // The page answers the prompt that is open now, and no later one.
    const auto &state = m_server->state();
    std::shared_ptr<core::PairResponseChannel> channel =
        state ? state->pairResponseHandler : nullptr;
    if (m_pairingPage && channel) {
        co_await m_pairingPage(std::move(prepared), std::move(channel));
        co_return;
    }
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

QCoro::Task<std::optional<bool>> WindowUiPort::askMessage(std::optional<QString> message)
{
    if (!m_navigator)
        co_return std::nullopt;
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), overwriteQuestionTitle(message));
    if (message)
        properties.insert(QStringLiteral("message"), *message);
    const QVariant result = co_await m_navigator->open(
        RouteKind::dialog, Navigator::viewUrl(QStringLiteral("components/MessageDialog.qml")),
        properties);
    co_return boolAnswer(result);
}

QCoro::Task<std::optional<bool>> WindowUiPort::openCancelTransferSheet(QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> WindowUiPort::showSendSummary(core::SendSummary)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> WindowUiPort::showNoticeSheet(QString title, QString message,
                                                               QString buttonLabel)
{
    if (!m_navigator)
        co_return std::nullopt;
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), title);
    properties.insert(QStringLiteral("message"), message);
    properties.insert(QStringLiteral("buttonLabel"), buttonLabel);
    const QVariant result = co_await m_navigator->open(
        RouteKind::sheet, Navigator::viewUrl(QStringLiteral("components/NoticeSheet.qml")),
        properties);
    co_return boolAnswer(result);
}

void WindowUiPort::showInfoToast(QString message, std::optional<core::ToastAction> action)
{
    if (!m_navigator)
        return;
    if (action)
        m_navigator->showToast(infoToast(std::move(message), action->label, action->onPressed));
    else
        m_navigator->showToast(infoToast(std::move(message)));
}

void WindowUiPort::showErrorToast(QString message)
{
    if (m_navigator)
        m_navigator->showToast(errorToast(std::move(message)));
}

void WindowUiPort::raiseAppWindow()
{
    if (m_raiseWindow)
        m_raiseWindow();
}

} // namespace zarvelo::ui
