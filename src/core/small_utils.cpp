/*
 * Formats byte counts, cuts the file name out of a path and suspends a coroutine on a timer.
 */
#include "core/small_utils.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace zarvelo::core {
namespace {

// `value / 2^shift` rounded to tenths, halves up, without floating point so that
// values exactly halfway are never misjudged.
QString tenthsOf(qint64 value, int shift, const char *unit)
{
    const qint64 unitSize = qint64(1) << shift;
    const qint64 whole = value >> shift;
    const qint64 rest = value & (unitSize - 1);
    // 1310720 bytes with shift 20: whole is 1, rest is 262144, and (2621440 + 524288) / 1048576
    // gives 3, so tenths is 13 and the text "1.3 MB".
    const qint64 tenths = whole * 10 + (rest * 10 + unitSize / 2) / unitSize;
    return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(unit));
}

} // namespace

QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // Adding 512 rounds halves up: 1535 gives 1 KB, 1536 gives 2 KB. Just below the limit, 1048575
    // shows as "1024 KB".
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    if (bytes < 1073741824)
        return tenthsOf(bytes, 20, "MB");
    return tenthsOf(bytes, 30, "GB");
}

QString fileNameOf(const QString &path)
{
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a separator lastIndexOf() gives -1, so mid(0) returns the whole text.
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

QCoro::Task<> delayMilliseconds(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(0, milliseconds));
    co_await timer;
}

} // namespace zarvelo::core
