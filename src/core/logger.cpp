#include "core/logger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace zarvelo::core {
namespace {

LogLevel g_rootLevel = LogLevel::Info;
Logger::Listener g_listener = printLogRecord;

// Console lines are gathered and written in batches: a transfer of many small files logs
// several lines per file, and a write to an unbuffered stderr per line cost the event loop
// more than the file itself. A warning goes out at once with everything before it; the
// rest within kConsoleDelay, and at exit.
constexpr auto kConsoleDelay = std::chrono::milliseconds(30);
constexpr std::size_t kConsoleBatch = 64 * 1024;

class ConsoleBuffer
{
public:
    // Never destroyed: lines logged while static objects are torn down at exit, and the
    // writer thread, must still find it.
    static ConsoleBuffer &instance()
    {
        static ConsoleBuffer *buffer = new ConsoleBuffer;
        return *buffer;
    }

    void append(const std::string &text, bool urgent)
    {
        std::unique_lock lock(m_mutex);
        const bool wasEmpty = m_pending.empty();
        m_pending += text;
        if (urgent || m_pending.size() >= kConsoleBatch) {
            writeLocked();
            return;
        }
        if (!m_writerStarted) {
            m_writerStarted = true;
            std::thread([this] { writerLoop(); }).detach();
            std::atexit([] { ConsoleBuffer::instance().flush(); });
        }
        if (wasEmpty)
            m_wake.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        writeLocked();
    }

private:
    ConsoleBuffer() = default;

    void writeLocked()
    {
        const char *data = m_pending.data();
        std::size_t left = m_pending.size();
        while (left > 0) {
            const ssize_t written = ::write(STDERR_FILENO, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            data += written;
            left -= std::size_t(written);
        }
        m_pending.clear();
    }

    void writerLoop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_pending.empty(); });
            // Let the lines of the same burst join this write.
            m_wake.wait_for(lock, kConsoleDelay, [] { return false; });
            writeLocked();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_pending;
    bool m_writerStarted = false;
};

// Now in local time, with the offset from UTC looked up at most once a second per thread:
// each lookup reads the time zone afresh (a stat of the zone file), which cost more than
// the rest of a log line when a transfer logs several lines per file.
QDateTime localNow()
{
    thread_local qint64 offsetUntil = std::numeric_limits<qint64>::min();
    thread_local int offsetSeconds = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A clock set back starts a new second too.
    if (now >= offsetUntil || now < offsetUntil - 1000) {
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc();
        offsetUntil = now + 1000;
    }
    return QDateTime::fromMSecsSinceEpoch(now, Qt::OffsetFromUTC, offsetSeconds);
}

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
    g_listener(LogRecord{level, message, m_name, localNow(), std::move(error),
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
    if (!time.isValid())
        return QString();
    // Put together by hand: the general date formatter cost a sizeable part of a log line.
    const QDate date = time.date();
    const QTime clock = time.time();
    QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(),
                                     date.month(), date.day(), clock.hour(), clock.minute(),
                                     clock.second(), clock.msec());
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
    std::string text;
    for (const QString &line : formatLogRecord(record)) {
        text += line.toStdString();
        text += '\n';
    }
    ConsoleBuffer::instance().append(text, static_cast<int>(record.level) >=
                                               static_cast<int>(LogLevel::Warning));
}

void flushLogConsole()
{
    ConsoleBuffer::instance().flush();
}

namespace {

bool needsEscape(char16_t u)
{
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString escapeForLog(const QString &text)
{
    // Nearly every line is plain: it is handed back as it is, without a copy.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); }))
        return text;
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
        else if (needsEscape(u))
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace zarvelo::core
