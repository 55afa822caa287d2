#pragma once

#include "protocol/server/refusals.h"

#include <QString>

#include <exception>
#include <stdexcept>

namespace zarvelo::protocol {

// A failed file-system call: what was tried, on which path, and the OS error behind it
// (errno on this platform; 0 when the failure was ours, such as no free name).
class FileSystemError : public std::runtime_error
{
public:
    FileSystemError(QString message, QString path, int osCode = 0, QString osMessage = {});

    const QString &message() const { return m_message; }
    const QString &path() const { return m_path; }
    int osCode() const { return m_osCode; }
    const QString &osMessage() const { return m_osMessage; }

    // "<message>, path = '<path>' (OS error: <osMessage>, errno = <osCode>)"
    QString text() const;

    // Builds the error from errno as it stands now.
    static FileSystemError fromErrno(const QString &message, const QString &path);

private:
    QString m_message;
    QString m_path;
    int m_osCode;
    QString m_osMessage;
};

// An upload failure with the protocol code the peer gets.
class UploadError : public std::runtime_error
{
public:
    UploadError(ErrorCode code, QString message);

    ErrorCode code() const { return m_code; }
    const QString &message() const { return m_message; }

    // "Size mismatch: expected <expected>, got <received>"
    static UploadError sizeMismatch(qint64 expected, qint64 received);
    // "Destination already exists: <path>"
    static UploadError destinationExists(const QString &path);

private:
    ErrorCode m_code;
    QString m_message;
};

// The session stopped under a running upload.
class UploadCanceled : public std::runtime_error
{
public:
    UploadCanceled();
};

// The code and message of a failed file, as sent to the peer with status 500.
struct WriteErrorInfo
{
    ErrorCode code;
    QString message;

    bool operator==(const WriteErrorInfo &) const = default;
};

WriteErrorInfo describeWriteError(const std::exception_ptr &failure);

// ENOSPC and the two Windows disk-full codes, else the OS message's own words.
bool isDiskFull(const FileSystemError &error);

} // namespace zarvelo::protocol
