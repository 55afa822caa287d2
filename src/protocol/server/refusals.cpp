/*
 * Builds the error answers of the peer API as plain values. A named function fixes status, message
 * and, for some, a code; the caller turns the result into an HTTP response with reply(). Two local
 * helpers separate refusals with a code from those without, so that choice is made here and not in
 * the routes. Nothing keeps state, so the functions can be called in any order.
 */
#include "protocol/server/refusals.h"

namespace zarvelo::protocol {

QString errorCodeName(ErrorCode code)
{
    // There is no default label, so compilers that check enum switches can report an enumerator
    // without a name. A value outside the enum ends at the null string below.
    switch (code) {
    case ErrorCode::BadRequest:
        return QStringLiteral("BAD_REQUEST");
    case ErrorCode::SessionInvalid:
        return QStringLiteral("SESSION_INVALID");
    case ErrorCode::TokenInvalid:
        return QStringLiteral("TOKEN_INVALID");
    case ErrorCode::SizeMismatch:
        return QStringLiteral("SIZE_MISMATCH");
    case ErrorCode::WriteFailed:
        return QStringLiteral("WRITE_FAILED");
    case ErrorCode::DiskFull:
        return QStringLiteral("DISK_FULL");
    }
    return {};
}

HttpResponse Refusal::reply() const
{
    // A missing code is passed on as nullopt, not as an empty string, so replyJson can tell the
    // two cases apart.
    return replyJson(status, std::nullopt, message,
                     code ? std::optional<QString>(errorCodeName(*code)) : std::nullopt);
}

HttpResponse forbiddenEmpty()
{
    return replyJson(403);
}

namespace refusal {

namespace {
Refusal plain(int status, const char *message)
{
    return Refusal{status, QString::fromUtf8(message), std::nullopt};
}
Refusal coded(int status, const QString &message, ErrorCode code)
{
    return Refusal{status, message, code};
}
} // namespace

Refusal bodyMalformed()
{
    return plain(400, "Request body malformed");
}
Refusal noFilesSelected()
{
    return plain(400, "No files selected");
}
Refusal missingParameters()
{
    return coded(400, QStringLiteral("Missing parameters"), ErrorCode::BadRequest);
}
Refusal unpairedDevices()
{
    return plain(401, "Unpaired devices");
}
Refusal noPermissionToUpload()
{
    return plain(403, "No permission to upload");
}
Refusal fingerprintMismatch()
{
    return plain(403, "Fingerprint mismatch");
}
Refusal pairingDeclined()
{
    return plain(403, "Pairing request declined");
}
Refusal invalidIpAddress(const QString &callerAddress)
{
    return coded(403, QStringLiteral("Invalid IP address: ") + callerAddress,
                 ErrorCode::SessionInvalid);
}
Refusal invalidSessionId()
{
    return coded(403, QStringLiteral("Invalid session id"), ErrorCode::SessionInvalid);
}
Refusal invalidToken()
{
    return coded(403, QStringLiteral("Invalid token"), ErrorCode::TokenInvalid);
}
Refusal cancelNoPermissionForSession()
{
    // Same status and text as cancelNoPermission(); only the code tells them apart.
    return coded(403, QStringLiteral("No permission"), ErrorCode::SessionInvalid);
}
Refusal cancelNoPermission()
{
    return plain(403, "No permission");
}

Refusal notAvailable()
{
    return plain(404, "Not available");
}
Refusal notAllowed()
{
    return plain(405, "Not allowed");
}
Refusal blockedByAnotherSession()
{
    return plain(409, "Blocked by another session");
}
Refusal noSession()
{
    return coded(409, QStringLiteral("No session"), ErrorCode::SessionInvalid);
}
Refusal recipientWrongState()
{
    return coded(409, QStringLiteral("Recipient is in wrong state"), ErrorCode::SessionInvalid);
}
Refusal selfDiscovered()
{
    return plain(412, "Self-discovered");
}
Refusal bodyTooLarge()
{
    return plain(413, "Request body too large");
}
Refusal passwordRequired(bool pin)
{
    return plain(423, pin ? "PIN required" : "Password required");
}
Refusal wouldOverwrite(const QStringList &fileNames)
{
    // The names themselves are the message, one per line: "a.txt" and "b.txt" give "a.txt\nb.txt",
    // and an empty list gives an empty message.
    return Refusal{428, fileNames.join(QLatin1Char('\n')), std::nullopt};
}
Refusal tooManyRequests()
{
    return plain(429, "Too many requests");
}
Refusal pairPromptAlreadyOpen()
{
    // Shares its text with the 409 of blockedByAnotherSession() and its status with
    // tooManyRequests(), so a client needs both to recognise it.
    return plain(429, "Blocked by another session");
}
Refusal sizeMismatch(qint64 expected, qint64 written)
{
    // With expected 10 and written 7 the text is "Size mismatch: expected 10, got 7".
    return coded(500,
                 QStringLiteral("Size mismatch: expected %1, got %2").arg(expected).arg(written),
                 ErrorCode::SizeMismatch);
}
Refusal uploadCanceled()
{
    return coded(500, QStringLiteral("Upload canceled"), ErrorCode::SessionInvalid);
}
Refusal tokenGoneBeforeFinalise()
{
    // Same text and code as invalidToken(), but sent as 500 instead of 403.
    return coded(500, QStringLiteral("Invalid token"), ErrorCode::TokenInvalid);
}
Refusal destinationExists(const QString &path)
{
    return coded(500, QStringLiteral("Destination already exists: ") + path,
                 ErrorCode::WriteFailed);
}
Refusal writeFailed(const QString &errorText, bool diskFull)
{
    // The flag picks only the code; errorText goes out unchanged in both cases.
    return coded(500, errorText, diskFull ? ErrorCode::DiskFull : ErrorCode::WriteFailed);
}

} // namespace refusal

} // namespace zarvelo::protocol
