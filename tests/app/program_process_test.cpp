#include "core/enums.h"
#include "core/peer_dtos.h"
#include "protocol/http/tls_identity.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/driven_program.h"
#include "support/netns.h"
#include "support/private_tmpfs.h"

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
    ASSERT_TRUE(runUntil([&] { return programInfoStatus(client) == 200; }, 90s))
        << "the program never answered on its port";

    // The second start gives the first 100 ms to answer, as the program does; on a machine
    // whose every core is busy with other tests that can miss, and the second copy then runs
    // on by itself. A few tries tell a hand-over that never works from one that was starved.
    std::unique_ptr<QProcess> second;
    bool handedOver = false;
    for (int attempt = 0; attempt < 3 && !handedOver; ++attempt) {
        second = startProgram({QStringLiteral("/startup")});
        ASSERT_TRUE(second->waitForStarted(10000));
        handedOver = runUntil([&] { return second->state() == QProcess::NotRunning; }, 20s);
        if (!handedOver) {
            second->kill();
            second->waitForFinished(5000);
        }
    }
    ASSERT_TRUE(handedOver) << "the second start did not end";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(programInfoStatus(client), 200);

    // Once its start-up is through (the power events are watched last), a request to end
    // (as at shutdown) ends the running copy cleanly.
    ASSERT_TRUE(runUntil([&] { return output().contains("[PowerEvents]"); }, 60s))
        << firstOutput.toStdString();
    // That line comes as the sources are made; the signal is watched a moment later.
    runFor(1s);
    // Two seconds into its start, a desktop program puts itself among those started at login.
    const QString autostartEntry =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Zarvelo.desktop");
    EXPECT_TRUE(runUntil([&] { return QFile::exists(autostartEntry); }, 30s));
    ::kill(pid_t(first->processId()), SIGTERM);
    const bool ended = runUntil([&] { return first->state() == QProcess::NotRunning; }, 30s);
    if (!ended)
        first->kill();
    ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
    output();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << firstOutput.toStdString();
}

// Whether the process has its own handler for SIGTERM (the "SigCgt" mask of its status).
bool catchesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

TEST(Program, EndsWithExitZeroOnSigtermAtAnyMomentOfItsStart)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    // From the moment its code runs (the loader's work before that is no part of it): at once,
    // while it starts, and with the server up.
    struct Case
    {
        const char *name;
        std::chrono::milliseconds after;
        bool serverUp;
    };
    for (const Case &c : {Case{"at once", 0ms, false}, Case{"20 ms on", 20ms, false},
                          Case{"200 ms on", 200ms, false}, Case{"500 ms on", 500ms, false},
                          Case{"serving", 0ms, true}}) {
        SCOPED_TRACE(c.name);
        auto program = startProgram({});
        ASSERT_TRUE(program->waitForStarted(10000));
        const qint64 pid = program->processId();
        ASSERT_TRUE(runUntil([&] { return catchesTermination(pid) ||
                                          program->state() == QProcess::NotRunning; },
                             30s));
        runFor(c.after);
        if (c.serverUp)
            ASSERT_TRUE(runUntil([&] { return programInfoStatus() == 200; }, 90s));
        ::kill(pid_t(pid), SIGTERM);
        const bool ended = runUntil([&] { return program->state() == QProcess::NotRunning; }, 60s);
        if (!ended)
            program->kill();
        program->waitForFinished(5000);
        ASSERT_TRUE(ended);
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
    }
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
    const bool serving = runUntil([&] { return programInfoStatus(client) == 200; }, 90s);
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

TEST(Program, APairRequestWaitsForThePageAndItsDeclineReachesTheCaller)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);

    DrivenProgram program;
    ASSERT_TRUE(program.connect()) << "the driver never listened";
    protocol::HttpsClientOptions options;
    // Generous: under a full parallel test run a handshake with the program can take seconds.
    options.connectTimeout = 10s;
    options.receiveTimeout = 120s;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    ASSERT_TRUE(runUntil([&] { return programInfoStatus(client) == 200; }, 90s))
        << "the program never answered on its port";

    core::PairDto pair;
    pair.info.alias = QStringLiteral("Caller");
    pair.info.deviceModel = QStringLiteral("Test box");
    pair.info.deviceType = core::DeviceType::linux;
    pair.info.fingerprint = protocol::sha1Fingerprint(clientCertificate().certificate);
    pair.info.port = 53318;
    pair.pairId = QStringLiteral("0123456789abcdef0123456789abcdef");
    protocol::ClientRequest request;
    request.method = "POST";
    request.host = QStringLiteral("127.0.0.1");
    request.port = kProgramDefaultPort;
    request.target = core::apiPath(u"pair").toUtf8();
    request.headers = {{"content-type", "application/json"}};
    request.body = QByteArray::fromStdString(pair.toMap().dump());
    std::optional<protocol::ClientReply> reply;
    std::string failure;
    const auto sendPair = [&] {
        reply.reset();
        failure.clear();
        [](protocol::HttpsClient &client, protocol::ClientRequest request,
           std::optional<protocol::ClientReply> &out, std::string &failure) -> QCoro::Task<void> {
            try {
                auto sending = client.send(std::move(request));
                out = co_await std::move(sending);
            } catch (const std::exception &e) {
                failure = e.what();
            }
        }(client, request, reply, failure);
    };
    sendPair();
    // A program that has only just started its server is not discoverable yet for a moment
    // and answers "not available": the caller asks again, as a user would.
    const bool shown = runUntil(
        [&] {
            if (reply && reply->status == 404) {
                runFor(200ms);
                sendPair();
            }
            return program.visible(QStringLiteral("pairingRequestPage"));
        },
        60s);

    // The request is held while the user looks at it.
    ASSERT_TRUE(shown) << failure << " "
                       << (reply ? std::to_string(reply->status) + " " + reply->body.toStdString()
                                 : std::string("no reply"));
    EXPECT_EQ(program.property(QStringLiteral("pairingName"), QStringLiteral("text")).toString(),
              QStringLiteral("Caller"));
    EXPECT_FALSE(reply.has_value());
    ASSERT_TRUE(program.click(QStringLiteral("pairingDecline")));
    ASSERT_TRUE(runUntil([&] { return reply.has_value(); }, 30s));
    EXPECT_EQ(reply->status, 403);
    EXPECT_TRUE(reply->body.contains("Pairing request declined")) << reply->body.toStdString();
    EXPECT_TRUE(runUntil([&] { return !program.visible(QStringLiteral("pairingRequestPage")); }, 10s));
}

} // namespace

// A full disk refuses the program's writes, but never costs it the settings file: the
// identity and everything else stay as they were, across a kill and a new start.
TEST(Program, AFullDiskLeavesTheSettingsFileAsItWas)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    ASSERT_FALSE(data.isEmpty());
    ZARVELO_REQUIRE_TMPFS(data, "1m");
    protocol::HttpsClientOptions options;
    options.connectTimeout = 500ms;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    const auto settingsBytes = [&] {
        QFile file(data + QStringLiteral("/Zarvelo/settings.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray output;
    // Starts the program and waits until its start-up is through.
    const auto run = [&] {
        auto program = startProgram({QStringLiteral("--hidden")}, QProcess::MergedChannels);
        // Latched: a later request may meet a pooled connection of the killed first copy.
        bool answered = false;
        EXPECT_TRUE(runUntil(
            [&] {
                output += program->readAll();
                answered = answered || programInfoStatus(client) == 200;
                return answered && output.contains("[PowerEvents]");
            },
            90s))
            << output.toStdString();
        runFor(1s);
        return program;
    };

    auto first = run();
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished(10000);
    const QByteArray before = settingsBytes();
    ASSERT_TRUE(before.contains("\"fingerprint\""));

    QFile filler(data + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'x')) == 4096) {
    }
    while (filler.write("x", 1) == 1) {
    }
    output.clear();
    auto second = run();
    ::kill(pid_t(second->processId()), SIGTERM);
    if (!runUntil([&] { return second->state() == QProcess::NotRunning; }, 30s))
        second->kill();
    output += second->readAll();
    EXPECT_EQ(settingsBytes(), before) << output.toStdString();
    EXPECT_FALSE(output.contains("Creating a new security identity")) << output.toStdString();
}
