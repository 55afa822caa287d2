/*
 * Turns failed peer requests into exceptions, and those exceptions into messages and decisions.
 * requireSuccess throws a PeerReplyError that carries the whole reply, so its status and JSON body
 * can still be read where it is caught, while HttpError covers failures of the request itself. The
 * functions that take an exception_ptr rethrow it inside their own try block to find its type, so
 * a caller can capture a failure once and examine it several times.
 */
#include "protocol/send/send_errors.h"

#include "core/record.h"
#include "protocol/http/http_error.h"

#include <QStringDecoder>

namespace zarvelo::protocol {

// The base class is initialised before the member, so the status is read before the reply is
// moved.
PeerReplyError::PeerReplyError(ClientReply reply)
    : std::runtime_error("Request failed with status " + std::to_string(reply.status))
    , m_reply(std::move(reply))
{}

ClientReply requireSuccess(ClientReply reply)
{
    if (!reply.isSuccess())
        throw PeerReplyError(std::move(reply));
    return reply;
}

namespace {

// None for a blank body or one that is not valid UTF-8, which keeps binary replies out of
// messages; other text is returned untrimmed.
std::optional<QString> plainText(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString describeReply(const PeerReplyError &error)
{
    const ClientReply &reply = error.reply();
    const QString status = QString::number(reply.status);
    // The final false turns off parse exceptions: malformed JSON gives a discarded value, tested
    // further down.
    const core::Json json =
        core::Json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
    if (json.is_object()) {
        const auto message = json.find("message");
        if (message != json.end() && message->is_string()) {
            const QString text = QString::fromStdString(message->get<std::string>());
            const auto code = json.find("code");
            if (code != json.end() && code->is_string())
                return QLatin1Char('[') + status + QLatin1Char('/') +
                       QString::fromStdString(code->get<std::string>()) + QStringLiteral("] ") +
                       text;
            return QLatin1Char('[') + status + QStringLiteral("] ") + text;
        }
        return QString::fromStdString(error.what());
    }
    if (json.is_string())
        return QLatin1Char('[') + status + QStringLiteral("] ") +
               QString::fromStdString(json.get<std::string>());
    // Only a body that is not JSON is tried as plain text. A valid JSON number or array, such as
    // 42 or [], falls through to the general "Request failed with status ..." text.
    if (json.is_discarded()) {
        if (auto text = plainText(reply.body))
            return QLatin1Char('[') + status + QStringLiteral("] ") + *text;
    }
    return QString::fromStdString(error.what());
}

} // namespace

QString describeUploadError(const std::exception &error)
{
    if (const auto *reply = dynamic_cast<const PeerReplyError *>(&error))
        return describeReply(*reply);
    return QString::fromStdString(error.what());
}

QString describeUploadError(std::exception_ptr error)
{
    // The pointer must not be null, since rethrowing a null exception_ptr is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describeUploadError(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isConnectionError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return e.kind() == HttpError::Kind::Connect;
    } catch (...) {
        return false;
    }
}

PeerRequestFailure classifyPeerRequestFailure(std::exception_ptr error)
{
    PeerRequestFailure result;
    try {
        std::rethrow_exception(error);
    } catch (const PeerReplyError &e) {
        result.reply = e.reply();
        result.requestError = true;
    } catch (const HttpError &) {
        // No reply is set here, so status() gives 0.
        result.requestError = true;
    } catch (...) {
    }
    return result;
}

bool isReceiverSessionEnd(std::exception_ptr error)
{
    const PeerRequestFailure failure = classifyPeerRequestFailure(std::move(error));
    // Both status and code must match: a 409 with another code, or a 403 with "SESSION_INVALID",
    // gives false.
    if (!failure.reply || (failure.status() != 500 && failure.status() != 409))
        return false;
    const core::Json json = core::Json::parse(failure.reply->body.constBegin(),
                                              failure.reply->body.constEnd(), nullptr, false);
    if (!json.is_object())
        return false;
    const auto code = json.find("code");
    return code != json.end() && code->is_string() && code->get<std::string>() == "SESSION_INVALID";
}

} // namespace zarvelo::protocol
