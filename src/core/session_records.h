/*
 * Holds the state of file transfers as plain value records: a session owns a map of file records,
 * and a file record wraps a FileDto with its own status, token and error text. Receiving and
 * sending have separate types, since only an outgoing file carries content and a thumbnail, and
 * only an outgoing session has a cancel token. The records hold no transition logic, so nothing
 * here keeps a session's status in step with that of its files. Each record names its members a
 * second time in fields(), which has to be kept in line by hand.
 */
#pragma once

#include "core/cancel_token.h"
#include "core/device.h"
#include "core/file_dto.h"
#include "core/record.h"

#include <memory>

namespace zarvelo::core {

// One file of the incoming session.
struct ReceivingFile
{
    static constexpr const char *typeName = "ReceivingFile";

    FileDto file{};
    FileStatus status = FileStatus::queue;
    // For the optional members, no value and an empty string are different states and compare as
    // unequal.
    std::optional<QString> token{};
    std::optional<QString> desiredName{};
    std::optional<QString> path{};
    std::optional<QString> errorMessage{};

    // Static because the entries are made from member pointers, not from values, so no instance is
    // needed. A member left out here still counts in operator==, but code that goes through
    // fields() does not see it.
    static auto fields()
    {
        return std::make_tuple(field("file", &ReceivingFile::file),
                               field("status", &ReceivingFile::status),
                               field("token", &ReceivingFile::token),
                               field("desiredName", &ReceivingFile::desiredName),
                               field("path", &ReceivingFile::path),
                               field("errorMessage", &ReceivingFile::errorMessage));
    }

    // Compares every member, FileDto included. A new member joins in by itself, but its type needs
    // an operator== of its own.
    bool operator==(const ReceivingFile &) const = default;

    ZARVELO_WITH(ReceivingFile, File, file)
    ZARVELO_WITH(ReceivingFile, Status, status)
    ZARVELO_WITH(ReceivingFile, Token, token)
    ZARVELO_WITH(ReceivingFile, DesiredName, desiredName)
    ZARVELO_WITH(ReceivingFile, Path, path)
    ZARVELO_WITH(ReceivingFile, ErrorMessage, errorMessage)
};

// The single incoming session. Times are milliseconds since the epoch.
struct ReceiveSessionState
{
    static constexpr const char *typeName = "ReceiveSessionState";

    QString sessionId{};
    SessionStatus status = SessionStatus::waiting;
    Device sender{};
    OrderedMap<QString, ReceivingFile> files{};
    // No value means the time is not set, which 0 could not express, as that is the epoch itself.
    // With 1000 here and 3500 in endTime the session took 2500 ms; both need a value before they
    // are subtracted.
    std::optional<qint64> startTime{};
    std::optional<qint64> endTime{};
    QString destinationDirectory{};
    bool overwriteFiles = false;

    static auto fields()
    {
        return std::make_tuple(field("sessionId", &ReceiveSessionState::sessionId),
                               field("status", &ReceiveSessionState::status),
                               field("sender", &ReceiveSessionState::sender),
                               field("files", &ReceiveSessionState::files),
                               field("startTime", &ReceiveSessionState::startTime),
                               field("endTime", &ReceiveSessionState::endTime),
                               field("destinationDirectory",
                                     &ReceiveSessionState::destinationDirectory),
                               field("overwriteFiles", &ReceiveSessionState::overwriteFiles));
    }

    // The files take part as well, so a changed status of a single file makes two sessions
    // unequal.
    bool operator==(const ReceiveSessionState &) const = default;

    ZARVELO_WITH(ReceiveSessionState, SessionId, sessionId)
    ZARVELO_WITH(ReceiveSessionState, Status, status)
    ZARVELO_WITH(ReceiveSessionState, Sender, sender)
    ZARVELO_WITH(ReceiveSessionState, Files, files)
    ZARVELO_WITH(ReceiveSessionState, StartTime, startTime)
    ZARVELO_WITH(ReceiveSessionState, EndTime, endTime)
    ZARVELO_WITH(ReceiveSessionState, DestinationDirectory, destinationDirectory)
    ZARVELO_WITH(ReceiveSessionState, OverwriteFiles, overwriteFiles)
};

// One file of an outgoing session. Its text form gives the sizes of the thumbnail and
// of the held content, never the content itself.
struct SendingFile
{
    // toText() spells this name again in its own literal, so the two have to change together.
    static constexpr const char *typeName = "SendingFile";

    FileDto file{};
    FileStatus status = FileStatus::queue;
    std::optional<QString> token{};
    std::optional<QByteArray> thumbnail{};
    std::optional<QString> path{};
    // QByteArray shares its data between copies until one of them is changed, so copying a record
    // with large content costs little.
    std::optional<QByteArray> bytes{};
    std::optional<QString> errorMessage{};

    static auto fields()
    {
        return std::make_tuple(field("file", &SendingFile::file),
                               field("status", &SendingFile::status),
                               field("token", &SendingFile::token),
                               field("thumbnail", &SendingFile::thumbnail),
                               field("path", &SendingFile::path),
                               field("bytes", &SendingFile::bytes),
                               field("errorMessage", &SendingFile::errorMessage));
    }

    // Thumbnail and content are compared by their bytes, not by their sizes, although the text
    // form shows only the sizes.
    bool operator==(const SendingFile &) const = default;
    QString toText() const;

    ZARVELO_WITH(SendingFile, File, file)
    ZARVELO_WITH(SendingFile, Status, status)
    ZARVELO_WITH(SendingFile, Token, token)
    ZARVELO_WITH(SendingFile, Thumbnail, thumbnail)
    ZARVELO_WITH(SendingFile, Path, path)
    ZARVELO_WITH(SendingFile, Bytes, bytes)
    ZARVELO_WITH(SendingFile, ErrorMessage, errorMessage)
};

// One outgoing session per target. Times are milliseconds since the epoch.
struct SendSessionState
{
    static constexpr const char *typeName = "SendSessionState";

    QString sessionId{};
    std::optional<QString> remoteSessionId{};
    SessionStatus status = SessionStatus::waiting;
    Device target{};
    OrderedMap<QString, SendingFile> files{};
    std::optional<qint64> startTime{};
    std::optional<qint64> endTime{};
    // Copies of the session share this one token object. Null means that no handle is attached, so
    // it has to be checked before use.
    std::shared_ptr<CancelToken> cancelToken{};
    std::optional<QString> errorMessage{};

    static auto fields()
    {
        return std::make_tuple(field("sessionId", &SendSessionState::sessionId),
                               field("remoteSessionId", &SendSessionState::remoteSessionId),
                               field("status", &SendSessionState::status),
                               field("target", &SendSessionState::target),
                               field("files", &SendSessionState::files),
                               field("startTime", &SendSessionState::startTime),
                               field("endTime", &SendSessionState::endTime),
                               field("cancelToken", &SendSessionState::cancelToken),
                               field("errorMessage", &SendSessionState::errorMessage));
    }

    // The cancel token is compared by pointer, so two sessions alike in all else are unequal when
    // they hold different token objects.
    bool operator==(const SendSessionState &) const = default;

    ZARVELO_WITH(SendSessionState, SessionId, sessionId)
    ZARVELO_WITH(SendSessionState, RemoteSessionId, remoteSessionId)
    ZARVELO_WITH(SendSessionState, Status, status)
    ZARVELO_WITH(SendSessionState, Target, target)
    ZARVELO_WITH(SendSessionState, Files, files)
    ZARVELO_WITH(SendSessionState, StartTime, startTime)
    ZARVELO_WITH(SendSessionState, EndTime, endTime)
    // Passing nullptr leaves the session without a handle.
    ZARVELO_WITH(SendSessionState, CancelToken, cancelToken)
    ZARVELO_WITH(SendSessionState, ErrorMessage, errorMessage)
};

} // namespace zarvelo::core
