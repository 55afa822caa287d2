#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace zarvelo::core {

enum class LogLevel : int { All = 0, Fine = 500, Info = 800, Warning = 900 };

QString logLevelName(LogLevel level);

struct LogRecord
{
    LogLevel level = LogLevel::Info;
    QString message;
    QString loggerName;
    QDateTime time;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
};

// A named logger. Levels live on the root only: every record whose level reaches the
// root level goes to the one root listener (the console unless replaced).
class Logger
{
public:
    explicit Logger(QString name) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }

    void fine(const QString &message) const;
    void info(const QString &message) const;
    void warning(const QString &message, std::optional<QString> error = std::nullopt,
                 std::optional<QString> stackTrace = std::nullopt) const;
    void log(LogLevel level, const QString &message, std::optional<QString> error = std::nullopt,
             std::optional<QString> stackTrace = std::nullopt) const;

    static void setRootLevel(LogLevel level);
    static LogLevel rootLevel();

    // Replaces the root listener; returns the previous one. Tests capture records here.
    using Listener = std::function<void(const LogRecord &)>;
    static Listener setRootListener(Listener listener);

private:
    QString m_name;
};

// The console form of a record, one text per output line.
QStringList formatLogRecord(const LogRecord &record);

// Writes the record to standard error in its console form. Lines below WARNING may reach
// the console up to a few tens of milliseconds later, together with the lines after
// them; a WARNING writes everything pending at once.
void printLogRecord(const LogRecord &record);
// Writes every pending console line now (at exit the program does this by itself).
void flushLogConsole();

// "2026-12-14 19:01:58.123", with three more digits when the microseconds are not zero.
QString formatLogTime(const QDateTime &time, int microsecondsPart = 0);

// Text that came from outside (peer aliases, file names, remote messages) with its
// control characters escaped, so a peer cannot forge or break log lines.
QString escapeForLog(const QString &text);

} // namespace zarvelo::core
