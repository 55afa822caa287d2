/*
 * Carries upload failures as exceptions and turns them into the code and text the peer gets. A
 * failed system call becomes a FileSystemError holding errno, an UploadError brings its own
 * protocol code, and describeWriteError reduces whichever it is handed to one code and message,
 * asking isDiskFull to tell a full disk from other write failures.
 */
#include "protocol/receive/upload_errors.h"

#include <cerrno>
#include <cstring>

namespace zarvelo::protocol {

// The base is initialised before the members, so it copies the text before message is moved from.
FileSystemError::FileSystemError(QString message, QString path, int osCode, QString osMessage)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
    , m_path(std::move(path))
    , m_osCode(osCode)
    , m_osMessage(std::move(osMessage))
{}

QString FileSystemError::text() const
{
    // An unknown part is left out: "No free name" with an empty path, code 0 and no OS message
    // stays just that.
    QString result = m_message;
    if (!m_path.isEmpty())
        result += QStringLiteral(", path = '%1'").arg(m_path);
    if (m_osCode != 0 || !m_osMessage.isEmpty())
        result += QStringLiteral(" (OS error: %1, errno = %2)").arg(m_osMessage).arg(m_osCode);
    return result;
}

FileSystemError FileSystemError::fromErrno(const QString &message, const QString &path)
{
    // Read first, since the calls below may change errno.
    const int code = errno;
    return FileSystemError(message, path, code, QString::fromLocal8Bit(std::strerror(code)));
}

UploadError::UploadError(ErrorCode code, QString message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_message(std::move(message))
{}

UploadError UploadError::sizeMismatch(qint64 expected, qint64 received)
{
    return UploadError(
        ErrorCode::SizeMismatch,
        QStringLiteral("Size mismatch: expected %1, got %2").arg(expected).arg(received));
}

UploadError UploadError::destinationExists(const QString &path)
{
    return UploadError(ErrorCode::WriteFailed,
                       QStringLiteral("Destination already exists: ") + path);
}

UploadCanceled::UploadCanceled()
    : std::runtime_error("Upload canceled")
{}

bool isDiskFull(const FileSystemError &error)
{
    // 28 is ENOSPC; 39 and 112 are what a Windows share reports through the same path.
    const int code = error.osCode();
    if (code == 28 || code == 39 || code == 112)
        return true;
    // Other codes are judged by wording: "No space left on device" matches once lower-cased.
    const QString message = error.osMessage().toLower();
    return message.contains(QLatin1String("no space")) ||
           message.contains(QLatin1String("not enough space")) ||
           message.contains(QLatin1String("disk full"));
}

WriteErrorInfo describeWriteError(const std::exception_ptr &failure)
{
    // The failure must not be null. The project's own types derive from std::runtime_error, so
    // their handlers must stay ahead of the std::exception one, which would otherwise hide their
    // codes.
    try {
        std::rethrow_exception(failure);
    } catch (const UploadError &error) {
        return {error.code(), error.message()};
    } catch (const UploadCanceled &) {
        return {ErrorCode::SessionInvalid, QStringLiteral("Upload canceled")};
    } catch (const FileSystemError &error) {
        return {isDiskFull(error) ? ErrorCode::DiskFull : ErrorCode::WriteFailed, error.text()};
    } catch (const std::exception &error) {
        return {ErrorCode::WriteFailed, QString::fromUtf8(error.what())};
    } catch (...) {
        return {ErrorCode::WriteFailed, QStringLiteral("Unknown error")};
    }
}

} // namespace zarvelo::protocol
