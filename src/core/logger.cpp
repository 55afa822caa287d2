#include "core/logger.h"

#include <cstdio>

namespace zarvelo::core {
namespace {

LogLevel g_rootLevel = LogLevel::Info;
Logger::Listener g_listener = printLogRecord;

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::All:
        return QStringLiteral("ALL");
    case LogLevel::Fine:
        return QStringLiteral("FINE");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    }
    return QStringLiteral("INFO");
}

void Logger::fine(const QString &message) const
{
    log(LogLevel::Fine, message);
}

void Logger::info(const QString &message) const
{
    log(LogLevel::Info, message);
}

void Logger::warning(const QString &message, std::optional<QString> error,
                     std::optional<QString> stackTrace) const
{
    log(LogLevel::Warning, message, std::move(error), std::move(stackTrace));
}

void Logger::log(LogLevel level, const QString &message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const
{
    if (static_cast<int>(level) < static_cast<int>(g_rootLevel))
        return;
    if (!g_listener)
        return;
    g_listener(LogRecord{level, message, m_name, QDateTime::currentDateTime(), std::move(error),
                         std::move(stackTrace)});
}

void Logger::setRootLevel(LogLevel level)
{
    g_rootLevel = level;
}

LogLevel Logger::rootLevel()
{
    return g_rootLevel;
}

Logger::Listener Logger::setRootListener(Listener listener)
{
    return std::exchange(g_listener, std::move(listener));
}

QString formatLogTime(const QDateTime &time, int microsecondsPart)
{
    QString text = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (microsecondsPart != 0)
        text += QStringLiteral("%1").arg(microsecondsPart, 3, 10, QLatin1Char('0'));
    return text;
}

QStringList formatLogRecord(const LogRecord &record)
{
    QStringList lines;
    // QDateTime keeps milliseconds only, so the microsecond digits never appear here.
    const QString level = QLatin1Char('[') + logLevelName(record.level) + QLatin1Char(']');
    lines << formatLogTime(record.time) + QLatin1Char(' ') + level.rightJustified(9, QLatin1Char(' '))
                 + QStringLiteral(" [") + record.loggerName + QStringLiteral("] ") + record.message;
    if (record.error)
        lines << *record.error;
    if (record.stackTrace)
        lines << *record.stackTrace;
    return lines;
}

void printLogRecord(const LogRecord &record)
{
    for (const QString &line : formatLogRecord(record)) {
        const QByteArray bytes = line.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
    std::fflush(stderr);
}

QString escapeForLog(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace zarvelo::core
