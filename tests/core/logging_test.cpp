/*
 * Checks the logger's level filter, the text of a console line, and the network log that keeps
 * recent lines for display. Records pass the root level and then reach the root listener, both of
 * which are global, so the tests swap them through a scoped capture object. The network log keeps
 * its own list and also sends its lines to the logger, and the tests look at both ends.
 */
#include "core/logger.h"
#include "core/network_log.h"

#include <gtest/gtest.h>

using namespace zarvelo::core;

namespace {

// Captures what reaches the root listener, and puts the previous listener and level
// back afterwards.
class CapturedLog
{
public:
    // The old level is read in the initialiser list, before the body overwrites it.
    explicit CapturedLog(LogLevel level)
        : m_previousLevel(Logger::rootLevel())
    {
        Logger::setRootLevel(level);
        // The listener holds this object's address, so the object must stay where it was built
        // until its destructor has put the old listener back.
        m_previous = Logger::setRootListener([this](const LogRecord &r) { records.push_back(r); });
    }
    ~CapturedLog()
    {
        Logger::setRootListener(std::move(m_previous));
        Logger::setRootLevel(m_previousLevel);
    }

    std::vector<LogRecord> records;

private:
    LogLevel m_previousLevel;
    Logger::Listener m_previous;
};

// The fixed time lets whole lines be compared exactly. Error and stack trace are left out, which
// gives a single line.
LogRecord recordAt(LogLevel level, const QString &message)
{
    return LogRecord{level,
                     message,
                     QStringLiteral("Server"),
                     QDateTime(QDate(2026, 12, 14), QTime(19, 1, 58, 123)),
                     std::nullopt,
                     std::nullopt};
}

} // namespace

TEST(Logging, recordsBelowTheRootLevelAreDropped)
{
    {
        CapturedLog log(LogLevel::Info);
        Logger logger(QStringLiteral("Init"));
        logger.fine(QStringLiteral("hidden"));
        logger.info(QStringLiteral("shown"));
        logger.warning(QStringLiteral("shown too"));
        // The root level itself still passes: with Info set, fine is dropped while info and
        // warning arrive.
        ASSERT_EQ(log.records.size(), 2u);
        EXPECT_EQ(log.records[0].message, QStringLiteral("shown"));
    }
    {
        CapturedLog log(LogLevel::All);
        Logger(QStringLiteral("Init")).fine(QStringLiteral("verbose"));
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].level, LogLevel::Fine);
        EXPECT_EQ(log.records[0].loggerName, QStringLiteral("Init"));
    }
}

TEST(Logging, theConsoleLinePadsTheLevelOnTheLeftToNineCharacters)
{
    struct Case
    {
        LogLevel level;
        const char *line;
    };
    // The brackets count towards the nine: [WARNING] fills them exactly, while [INFO] has six
    // characters and gets three spaces in front, after the one that separates it from the time.
    const Case cases[] = {
        {LogLevel::Info, "2026-12-14 19:01:58.123    [INFO] [Server] started"},
        {LogLevel::Fine, "2026-12-14 19:01:58.123    [FINE] [Server] started"},
        {LogLevel::Warning, "2026-12-14 19:01:58.123 [WARNING] [Server] started"},
    };
    for (const Case &c : cases) {
        const QStringList lines = formatLogRecord(recordAt(c.level, QStringLiteral("started")));
        EXPECT_EQ(lines, QStringList{QString::fromUtf8(c.line)});
    }
}

TEST(Logging, aWarningPrintsItsErrorAndTraceOnLinesOfTheirOwn)
{
    LogRecord record = recordAt(LogLevel::Warning, QStringLiteral("failed"));
    record.loggerName = QStringLiteral("Odd Name[1]");
    record.error = QStringLiteral("boom");
    // A missing trace adds no empty line: message and error make two.
    EXPECT_EQ(formatLogRecord(record).size(), 2);
    record.stackTrace = QStringLiteral("#0 main");
    EXPECT_EQ(formatLogRecord(record),
              QStringList({QStringLiteral("2026-12-14 19:01:58.123 [WARNING] [Odd Name[1]] failed"),
                           QStringLiteral("boom"), QStringLiteral("#0 main")}));
}

TEST(NetworkLog, keepsTheLatestThreeHundredLinesOldestFirst)
{
    CapturedLog console(LogLevel::Info);
    ManualClock clock;
    NetworkLogNotifier log(clock);
    int notifications = 0;
    auto subscription = log.listen([&](const QList<LogEntry> &) { ++notifications; });
    for (int i = 1; i <= 301; ++i) {
        log.add(QStringLiteral("line %1").arg(i));
        clock.advance(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(log.state().size(), 300);
    EXPECT_EQ(log.state().first().log, QStringLiteral("line 2"));
    EXPECT_EQ(log.state().last().log, QStringLiteral("line 301"));
    // The clock moves on by 1 ms after each line, so the last line is 1 ms older than the clock's
    // present time.
    EXPECT_EQ(log.state().last().timestamp.toMSecsSinceEpoch(), clock.wallMillis() - 1);
    // Listening alone tells nothing: there is one call for each added line. The console likewise
    // gets all 301, as the limit applies only to the kept list.
    EXPECT_EQ(notifications, 301);
    EXPECT_EQ(console.records.size(), 301u);
    EXPECT_EQ(console.records.back().loggerName, QStringLiteral("Network"));

    clearNetworkLog(log);
    EXPECT_TRUE(log.state().isEmpty());
}

TEST(NetworkLog, receivesItsLineEvenWhenTheConsoleHidesInfo)
{
    CapturedLog console(LogLevel::Warning);
    StateContainer container;
    addNetworkLog(container, QStringLiteral("[UDP] hello"));
    // The console's level must not filter the kept list: nothing is printed, yet the line is
    // there.
    EXPECT_TRUE(console.records.empty());
    ASSERT_EQ(container.read(networkLogProvider).state().size(), 1);
    EXPECT_EQ(container.read(networkLogProvider).state().first().log,
              QStringLiteral("[UDP] hello"));
}

TEST(NetworkLog, linesCannotBeSplitByControlCharactersFromPeers)
{
    CapturedLog console(LogLevel::Info);
    NetworkLogNotifier log;
    // The name is escaped before it is added, and adding must not escape the backslash a second
    // time.
    log.add(QStringLiteral("[TCP] Received /HELLO from ") +
            escapeForLog(QStringLiteral("evil\nforged")) + QStringLiteral(", 10.0.0.2"));
    log.add(QStringLiteral("alias\r\x1b[2J"));
    EXPECT_EQ(log.state()[0].log,
              QStringLiteral("[TCP] Received /HELLO from evil\\nforged, 10.0.0.2"));
    // Text that was not escaped beforehand is escaped by add itself: the carriage return and the
    // escape character become visible text, and the rest stays as it is.
    EXPECT_EQ(log.state()[1].log, QStringLiteral("alias\\r\\u001b[2J"));
    EXPECT_EQ(console.records[1].message, log.state()[1].log);
}
