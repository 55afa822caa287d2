#pragma once

#include "protocol/http/http_response.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zarvelo::protocol {

// The codes some refusals carry next to their message.
enum class ErrorCode {
    BadRequest,
    SessionInvalid,
    TokenInvalid,
    SizeMismatch,
    WriteFailed,
    DiskFull
};

QString errorCodeName(ErrorCode code);

// One refusal of the peer API: status, message and, for the upload and cancel routes, a code.
struct Refusal
{
    int status;
    QString message;
    std::optional<ErrorCode> code;

    HttpResponse reply() const;
};

// Every refusal the routes send, so that no route spells a status or message of its own.
namespace refusal {

Refusal bodyMalformed();                                      // 400
Refusal noFilesSelected();                                    // 400
Refusal missingParameters();                                  // 400 BAD_REQUEST
Refusal unpairedDevices();                                    // 401
Refusal noPermissionToUpload();                               // 403
Refusal fingerprintMismatch();                                // 403
Refusal pairingDeclined();                                    // 403
Refusal invalidIpAddress(const QString &callerAddress);       // 403 SESSION_INVALID
Refusal invalidSessionId();                                   // 403 SESSION_INVALID
Refusal invalidToken();                                       // 403 TOKEN_INVALID
Refusal cancelNoPermissionForSession();                       // 403 SESSION_INVALID
Refusal cancelNoPermission();                                 // 403
Refusal notAvailable();                                       // 404
Refusal notAllowed();                                         // 405
Refusal blockedByAnotherSession();                            // 409
Refusal noSession();                                          // 409 SESSION_INVALID
Refusal recipientWrongState();                                // 409 SESSION_INVALID
Refusal selfDiscovered();                                     // 412
Refusal bodyTooLarge();                                       // 413
Refusal passwordRequired(bool pin);                           // 423
Refusal wouldOverwrite(const QStringList &fileNames);         // 428
Refusal tooManyRequests();                                    // 429
Refusal pairPromptAlreadyOpen();                              // 429
Refusal sizeMismatch(qint64 expected, qint64 written);        // 500 SIZE_MISMATCH
Refusal uploadCanceled();                                     // 500 SESSION_INVALID
Refusal tokenGoneBeforeFinalise();                            // 500 TOKEN_INVALID
Refusal destinationExists(const QString &path);               // 500 WRITE_FAILED
Refusal writeFailed(const QString &errorText, bool diskFull); // 500 WRITE_FAILED / DISK_FULL

} // namespace refusal

// 403 with the empty object: the show route's only refusal.
HttpResponse forbiddenEmpty();

} // namespace zarvelo::protocol
