#include "core/enums.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/netns.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kDefaultPort = 49284;

std::unique_ptr<QProcess>
startProgram(const QStringList &arguments,
             QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
             const QString &dataHome = {})
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!dataHome.isEmpty())
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(channels);
    process->start(QStringLiteral(ZARVELO_PROGRAM), arguments);
    return process;
}

// The status of an info request to the program on this machine, 0 while nothing answers.
int infoStatus(protocol::HttpsClient &client)
{
    protocol::ClientRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = kDefaultPort;
    request.target = core::apiRoutePath(core::ApiRoute::info).toUtf8();
    try {
        return awaitTask(client.send(std::move(request))).status;
    } catch (...) {
        return 0;
    }
}

TEST(Program, StartsOffscreenServesItsPortAndASecondStartHandsOverAndEnds)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);

    auto first = startProgram({}, QProcess::MergedChannels);
    QByteArray firstOutput;
    auto output = [&] {
        firstOutput += first->readAll();
        return firstOutput;
    };
    ASSERT_TRUE(first->waitForStarted(10000));
    protocol::HttpsClientOptions options;
    options.connectTimeout = 500ms;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    ASSERT_TRUE(runUntil([&] { return infoStatus(client) == 200; }, 90s))
        << "the program never answered on its port";

    auto second = startProgram({QStringLiteral("/startup")});
    ASSERT_TRUE(second->waitForStarted(10000));
    ASSERT_TRUE(runUntil([&] { return second->state() == QProcess::NotRunning; }, 60s))
        << "the second start did not end";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(infoStatus(client), 200);

    // Once its start-up is through (the power events are watched last), a request to end
    // (as at shutdown) ends the running copy cleanly.
    ASSERT_TRUE(runUntil([&] { return output().contains("[PowerEvents]"); }, 60s))
        << firstOutput.toStdString();
    // That line comes as the sources are made; the signal is watched a moment later.
    runFor(1s);
    ::kill(pid_t(first->processId()), SIGTERM);
    const bool ended = runUntil([&] { return first->state() == QProcess::NotRunning; }, 30s);
    if (!ended)
        first->kill();
    ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
    output();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << firstOutput.toStdString();
}

TEST(Program, RemovesTheTemporaryFilesOfInterruptedUploadsBeforeItServes)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    QTemporaryDir dataHome;
    const QString inbox = dataHome.filePath(QStringLiteral("Zarvelo/Inbox"));
    ASSERT_TRUE(QDir().mkpath(inbox + QStringLiteral("/sub")));
    const QString hex(32, QChar('e'));
    const QString stale = QStringLiteral(".movie.mkv.") + hex + QLatin1Char('.') + hex +
                          QStringLiteral(".uploading");
    const QStringList files{stale, QStringLiteral("sub/") + stale, QStringLiteral("movie.mkv"),
                            QStringLiteral("notes (old).txt")};
    for (const QString &name : files) {
        QFile file(inbox + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }

    auto program = startProgram({}, QProcess::ForwardedChannels, dataHome.path());
    ASSERT_TRUE(program->waitForStarted(10000));
    protocol::HttpsClientOptions options;
    options.connectTimeout = 500ms;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    const bool serving = runUntil([&] { return infoStatus(client) == 200; }, 90s);
    EXPECT_TRUE(serving) << "the program never answered on its port";

    EXPECT_FALSE(QFile::exists(inbox + QLatin1Char('/') + stale));
    EXPECT_FALSE(QFile::exists(inbox + QStringLiteral("/sub/") + stale));
    EXPECT_TRUE(QFile::exists(inbox + QStringLiteral("/movie.mkv")));
    EXPECT_TRUE(QFile::exists(inbox + QStringLiteral("/notes (old).txt")));

    if (program->processId() > 0)
        ::kill(pid_t(program->processId()), SIGTERM);
    if (!runUntil([&] { return program->state() == QProcess::NotRunning; }, 30s))
        program->kill();
    program->waitForFinished(5000);
}

} // namespace
