/*
 * Puts questions, sheets and toasts from the server and transfer code onto the window's navigator.
 * A question is a coroutine that fills a property map, opens a QML route and stays suspended until
 * that route resolves with a QVariant, which is then narrowed to an optional. A result of an
 * unexpected type counts as a dismissal and becomes nullopt, as does a question asked after the
 * navigator is gone. The pairing request is the exception: it is answered with no straight away.
 * The navigator and the send sessions are held weakly, so they are checked or locked when used.
 */
#include "ui/window_ui_port.h"

#include "core/logger.h"
#include "protocol/receive/receive_handlers.h"

#include "i18n/current_texts.h"
#include "ui/transfer/send_summary_text.h"

namespace zarvelo::ui {

namespace {

// A question answered with yes or no, or dismissed.
std::optional<bool> boolAnswer(const QVariant &result)
{
    // toBool() would turn an invalid result into false, so the type is tested first: false stays a
    // no, while a dismissal gives nullopt.
    if (result.typeId() != QMetaType::Bool)
        return std::nullopt;
    return result.toBool();
}

} // namespace

QString overwriteQuestionTitle(const std::optional<QString> &message)
{
    const auto &texts = i18n::currentTexts()->confirmations();
    // No message or "a.txt\nb.txt" takes the plural title, "a.txt" the singular one; contains() is
    // reached only when there is a message.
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
    core::Logger(QStringLiteral("Server"))
        .info(QStringLiteral("Pairing request from ") + core::escapeForLog(prepared.alias) +
              QStringLiteral(" declined: this window has no pairing page"));
    // There is no suspension before this, so the refusal is already given when the call returns
    // its task.
    protocol::answerPairPrompt(*m_server, false);
    co_return;
}

QCoro::Task<std::optional<QString>> WindowUiPort::askPassword(QString title, bool repeated,
                                                             bool pin)
{
    if (!m_navigator)
        co_return std::nullopt;
    QVariantMap properties;
    properties.insert(QStringLiteral("message"), title);
    properties.insert(QStringLiteral("showAsError"), repeated);
    properties.insert(QStringLiteral("numericOnly"), pin);
    const QVariant result = co_await m_navigator->open(
        RouteKind::dialog,
        Navigator::viewUrl(QStringLiteral("transfer/PasswordPromptDialog.qml")), properties);
    // An empty text is an answer (the hash of nothing is sent); only a dismissal is none.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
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

// Gives true or nullopt, never false: a press on the button after the transfer has ended also
// counts as no answer.
QCoro::Task<std::optional<bool>> WindowUiPort::openCancelTransferSheet(QString title,
                                                                       QString sessionId)
{
    // A server is needed even for a send, whose watch is made from the send sessions; without one
    // no sheet opens.
    if (!m_navigator || !m_server)
        co_return std::nullopt;
    // An empty id is the incoming session.
    std::unique_ptr<transfer::TransferSessionWatch> watch;
    if (sessionId.isEmpty())
        watch = std::make_unique<transfer::TransferSessionWatch>(*m_server);
    else
        watch = std::make_unique<transfer::TransferSessionWatch>(m_sendSessions.lock().get(),
                                                                 sessionId);
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), title);
    // The sheet only borrows the watch. The coroutine frame owns it across the wait, which keeps
    // the pointer valid while the sheet is open and lets present() be asked afterwards; it is
    // destroyed when the coroutine ends.
    properties.insert(QStringLiteral("session"), QVariant::fromValue<QObject *>(watch.get()));
    const QVariant result = co_await m_navigator->open(
        RouteKind::sheet, Navigator::viewUrl(QStringLiteral("transfer/CancelTransferSheet.qml")),
        properties);
    // Only the sheet's button confirms, and only while the transfer is still there.
    co_return result.typeId() == QMetaType::Bool && result.toBool() && watch->present()
        ? std::optional<bool>(true)
        : std::nullopt;
}

QCoro::Task<std::optional<bool>> WindowUiPort::showSendSummary(core::SendSummary summary)
{
    if (!m_navigator)
        co_return std::nullopt;
    const transfer::SendSummaryText text = transfer::sendSummaryText(summary);
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), summary.targetAlias);
    properties.insert(QStringLiteral("uploadedText"), text.uploaded);
    properties.insert(QStringLiteral("failedText"), text.failed);
    properties.insert(QStringLiteral("detailsText"), text.details);
    const QVariant result = co_await m_navigator->open(
        RouteKind::sheet, Navigator::viewUrl(QStringLiteral("transfer/SendSummaryView.qml")),
        properties);
    // A false is folded into nullopt here, where boolAnswer would keep it, so the caller sees true
    // or nothing.
    co_return result.typeId() == QMetaType::Bool && result.toBool() ? std::optional<bool>(true)
                                                                     : std::nullopt;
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

void WindowUiPort::setSendSessions(
    std::weak_ptr<core::Notifier<transfer::SendSessionMap>> sessions)
{
    // Until this is called, or once the sessions' owner lets go, lock() yields null and a send's
    // watch is given a null pointer.
    m_sendSessions = std::move(sessions);
}

void WindowUiPort::raiseAppWindow()
{
    // Calling an empty std::function would throw, so a port built without the callback ignores the
    // request.
    if (m_raiseWindow)
        m_raiseWindow();
}

} // namespace zarvelo::ui
