#include "core/logger.h"
#include "core/notifier.h"
#include "core/ordered_map.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace zarvelo::core;

namespace {

using Files = OrderedMap<QString, QString>;

Files threeFiles()
{
    return Files{{QStringLiteral("a"), QStringLiteral("one")},
                 {QStringLiteral("b"), QStringLiteral("two")},
                 {QStringLiteral("c"), QStringLiteral("three")}};
}

const QString *valueAddress(const Files &files, const char *key)
{
    return &files.find(QString::fromLatin1(key))->second;
}

} // namespace

TEST(SharedMaps, aCopyChangesAloneAndSharesTheEntriesItDidNotChange)
{
    const Files original = threeFiles();
    Files copy = original;
    copy.at(QStringLiteral("b")) = QStringLiteral("changed");
    copy.insert_or_assign(QStringLiteral("d"), QStringLiteral("four"));
    copy.erase(QStringLiteral("a"));

    EXPECT_EQ(original, threeFiles());
    EXPECT_EQ(copy, (Files{{QStringLiteral("b"), QStringLiteral("changed")},
                           {QStringLiteral("c"), QStringLiteral("three")},
                           {QStringLiteral("d"), QStringLiteral("four")}}));
    EXPECT_NE(copy, original);
    // The untouched entry is the same entry in both maps, the changed one is not.
    EXPECT_EQ(valueAddress(copy, "c"), valueAddress(original, "c"));
    EXPECT_NE(valueAddress(copy, "b"), valueAddress(original, "b"));

    // Unshared, a change happens in place.
    const QString *before = valueAddress(copy, "b");
    copy.insert_or_assign(QStringLiteral("b"), QStringLiteral("again"));
    copy[QStringLiteral("b")] += QStringLiteral("!");
    EXPECT_EQ(valueAddress(copy, "b"), before);
    EXPECT_EQ(copy.at(QStringLiteral("b")), QStringLiteral("again!"));

    // Emptied maps equal fresh ones, whichever way they got there.
    Files emptied = original;
    for (const char *key : {"a", "b", "c"})
        emptied.erase(QString::fromLatin1(key));
    EXPECT_EQ(emptied, Files{});
    EXPECT_EQ(Files{}, emptied);
}

TEST(Notifier, knownChangesAreToldWithoutComparingAndChangeInPlace)
{
    Notifier<Files> notifier(threeFiles());
    int told = 0;
    auto subscription = notifier.listen([&](const Files &) { ++told; });

    const Files kept = notifier.state();
    const Files *stored = &notifier.state();
    notifier.mutate([](Files &files) { files.at(QStringLiteral("a")) = QStringLiteral("uno"); });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(&notifier.state(), stored);
    EXPECT_EQ(notifier.state().at(QStringLiteral("a")), QStringLiteral("uno"));
    // A reader's earlier copy keeps the value it had.
    EXPECT_EQ(kept, threeFiles());

    // A known change is told even when it happens to leave the value equal; a compared
    // one is not.
    notifier.mutate([](Files &) {});
    notifier.replaceState(notifier.state());
    EXPECT_EQ(told, 3);
    EXPECT_FALSE(notifier.setState(notifier.state()));
    EXPECT_FALSE(notifier.update([](Files &) {}));
    EXPECT_EQ(told, 3);
}

TEST(Notifier, everyListenerSeesEveryChangeEvenWhenOneChangesTheStateWhileTold)
{
    Notifier<int> notifier(0);
    std::vector<int> first;
    std::vector<int> second;
    std::vector<int> readBySecond;
    auto a = notifier.listen([&](const int &value) {
        first.push_back(value);
        if (value == 1)
            notifier.mutate([](int &state) { state = 2; });
    });
    auto b = notifier.listen([&](const int &value) {
        second.push_back(value);
        readBySecond.push_back(notifier.state());
    });

    notifier.mutate([](int &state) { state = 1; });

    EXPECT_EQ(first, (std::vector<int>{1, 2}));
    // The second listener is told the 2 from inside the first one's call, and still the 1
    // it was due; a reader of the state always sees the latest value.
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<int>{1, 2}));
    EXPECT_EQ(readBySecond, (std::vector<int>{2, 2}));
    EXPECT_EQ(notifier.state(), 2);
}

namespace {

// Standard error led into a pipe for the life of the object.
class CapturedStderr
{
public:
    CapturedStderr()
    {
        flushLogConsole();
        if (::pipe(m_pipe) != 0)
            throw std::runtime_error("pipe");
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    ~CapturedStderr()
    {
        flushLogConsole();
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }

    // What arrived until it holds `needle` or `waitMs` passed.
    QByteArray readUntil(const QByteArray &needle, int waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            pollfd fd{m_pipe[0], POLLIN, 0};
            while (::poll(&fd, 1, 0) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_pipe[0], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                m_read.append(buffer, n);
            }
            if (m_read.contains(needle) || timer.elapsed() >= waitMs)
                break;
            ::poll(&fd, 1, 20);
        }
        return m_read;
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    QByteArray m_read;
};

LogRecord consoleRecord(LogLevel level, const QString &message)
{
    return LogRecord{
        level,        message,     QStringLiteral("Server"), QDateTime::currentDateTime(),
        std::nullopt, std::nullopt};
}

} // namespace

TEST(Logging, consoleLinesArriveInOrderWithoutAnExplicitFlush)
{
    CapturedStderr captured;
    printLogRecord(consoleRecord(LogLevel::Info, QStringLiteral("first line")));
    printLogRecord(consoleRecord(LogLevel::Fine, QStringLiteral("second line")));
    // Lines below WARNING follow shortly by themselves.
    const QByteArray quiet = captured.readUntil("second line", 5000);
    ASSERT_TRUE(quiet.contains("[INFO] [Server] first line\n")) << quiet.constData();
    EXPECT_LT(quiet.indexOf("first line"), quiet.indexOf("second line"));

    // A warning takes everything before it along at once.
    printLogRecord(consoleRecord(LogLevel::Info, QStringLiteral("third line")));
    LogRecord warning = consoleRecord(LogLevel::Warning, QStringLiteral("broken"));
    warning.error = QStringLiteral("the error");
    printLogRecord(warning);
    const QByteArray all = captured.readUntil("the error\n", 0);
    EXPECT_TRUE(all.contains("third line\n"));
    EXPECT_TRUE(all.contains("[WARNING] [Server] broken\nthe error\n")) << all.constData();
}
