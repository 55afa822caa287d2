/*
 * Checks when a probe for an already running copy may report that one answered. Small local
 * servers play the other copy: one that accepts the token, one that refuses it, one that never
 * replies, and a plain TCP socket that never speaks TLS. Each case goes through probe(), which
 * runs the real probe to its end and measures how long it took. The time matters as much as the
 * answer, because a start of the program must not hang on a copy that is stuck.
 */
#include "app/single_instance_probe.h"
#include "core/enums.h"
#include "protocol/http/http_response.h"
#include "protocol/https_fixture.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

core::StoredSecurityContext ownIdentity()
{
    // Borrows the client certificate of the test fixture. The fingerprint is a fixed text, not a
    // computed hash, and no expectation here reads it.
    const TestCertificate &cert = clientCertificate();
    return core::StoredSecurityContext{QString::fromLatin1(cert.keyPem),
                                       QString::fromLatin1(cert.certificatePem),
                                       QStringLiteral("fingerprint")};
}

// Sent by each probe and compared by the accepting server, so both sides must use this one
// constant.
const QString kToken = QStringLiteral("com.zarvelo.desktop.peer");

struct ProbeRun
{
    bool answered = false;
    qint64 elapsedMs = 0;
};

// A loaded test machine can take longer than 100 ms for a handshake; the tests that are
// not about the connect time-out give it room.
app::SingleInstanceProbeOptions roomyConnect()
{
    // Only the connect and send limits are widened. The other options keep their defaults, and the
    // reply deadline test relies on that.
    app::SingleInstanceProbeOptions options;
    options.connectTimeout = 2s;
    options.sendTimeout = 2s;
    return options;
}

ProbeRun probe(int port, app::SingleInstanceProbeOptions options = roomyConnect())
{
    QElapsedTimer timer;
    timer.start();
    ProbeRun run;
    run.answered = awaitTask(app::probeRunningInstance(ownIdentity(), port, kToken, options));
    run.elapsedMs = timer.elapsed();
    return run;
}

TEST(SingleInstanceProbe, OnlyARunningCopyThatAcceptsTheTokenCountsAsAnswered)
{
    // Declared before the server, whose handler writes to it by reference, so it is destroyed
    // after the server.
    QString seenToken;
    protocol::Router router;
    router.post(core::apiRoutePath(core::ApiRoute::show),
                [&](protocol::HttpRequest &request) -> QCoro::Task<protocol::HttpResponse> {
                    // A request without a token yields an empty string, which differs from kToken
                    // and gets 403.
                    seenToken = request.queryValue(QStringLiteral("token")).value_or(QString());
                    co_return protocol::replyJson(seenToken == kToken ? 200 : 403);
                });
    auto server = startTestServer(std::move(router));
    EXPECT_TRUE(probe(server->port()).answered);
    EXPECT_EQ(seenToken, kToken);

    protocol::Router refusing;
    // This server is reachable and replies properly, yet must not count: a 403 is a reply but not
    // an answer from an own copy.
    refusing.post(core::apiRoutePath(core::ApiRoute::show),
                  [](protocol::HttpRequest &) -> QCoro::Task<protocol::HttpResponse> {
                      co_return protocol::replyJson(403);
                  });
    auto other = startTestServer(std::move(refusing));
    EXPECT_FALSE(probe(other->port()).answered);
}

TEST(SingleInstanceProbe, NothingListeningOrNoTlsMeansNoOtherCopy)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening first and closing again gives a port number that was just free. It is read before
    // close(), after which serverPort() returns 0.
    const quint16 closedPort = closed.serverPort();
    closed.close();
    EXPECT_FALSE(probe(closedPort).answered);

    // Accepts the connection and never speaks TLS: the connect time-out ends it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Uses the default options on purpose, because the connect time-out itself is under test here.
    const ProbeRun run = probe(silent.serverPort(), app::SingleInstanceProbeOptions{});
    EXPECT_FALSE(run.answered);
    EXPECT_LT(run.elapsedMs, 10000);
}

TEST(SingleInstanceProbe, ACopyThatAcceptsTheRequestButNeverRepliesIsGivenUpAfterTheReplyDeadline)
{
    protocol::Router router;
    router.post(core::apiRoutePath(core::ApiRoute::show),
                [](protocol::HttpRequest &) -> QCoro::Task<protocol::HttpResponse> {
                    QTimer never;
                    never.setSingleShot(true);
                    // Far beyond the 10 s allowed below, so the 200 cannot arrive in time and turn
                    // the result around.
                    never.start(60s);
                    co_await never;
                    co_return protocol::replyJson(200);
                });
    auto server = startTestServer(std::move(router));
    const ProbeRun run = probe(server->port());
    EXPECT_FALSE(run.answered);
    // The lower bound shows that the probe did wait for a reply instead of giving up at once; the
    // upper one leaves room for a busy machine.
    EXPECT_GE(run.elapsedMs, 900);
    EXPECT_LT(run.elapsedMs, 10000) << "the probe waited for the 60 s reply";
}

} // namespace
