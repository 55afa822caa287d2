/*
 * Builds the one-line text forms of SendingFile and CrossFile; both pass binary members through
 * one helper that turns them into a byte count, so raw content stays out of the text.
 */
#include "core/cross_file.h"
#include "core/session_records.h"

namespace zarvelo::core {
namespace {

// Absent and empty stay apart: no value gives "null", an empty array "0" and a three-byte array
// "3".
QString sizeOrNull(const std::optional<QByteArray> &bytes)
{
    return bytes ? QString::number(bytes->size()) : QStringLiteral("null");
}

} // namespace

// The labels repeat the order of fields() by hand, so a new member has to be added here as well.
QString SendingFile::toText() const
{
    return QStringLiteral("SendingFile(file: ") + textOf(file) + QStringLiteral(", status: ")
           + enumText(status) + QStringLiteral(", token: ")
           + ValueCodec<std::optional<QString>>::text(token) + QStringLiteral(", thumbnail: ")
           + sizeOrNull(thumbnail) + QStringLiteral(", path: ")
           + ValueCodec<std::optional<QString>>::text(path) + QStringLiteral(", bytes: ")
           + sizeOrNull(bytes) + QStringLiteral(", errorMessage: ")
           + ValueCodec<std::optional<QString>>::text(errorMessage) + QLatin1Char(')');
}

QString CrossFile::toText() const
{
    return QStringLiteral("CrossFile(name: ") + name + QStringLiteral(", fileType: ")
           + enumText(fileType) + QStringLiteral(", size: ") + QString::number(size)
           + QStringLiteral(", thumbnail: ") + sizeOrNull(thumbnail) + QStringLiteral(", path: ")
           + ValueCodec<std::optional<QString>>::text(path) + QStringLiteral(", bytes: ")
           + sizeOrNull(bytes) + QLatin1Char(')');
}

} // namespace zarvelo::core
