// The real program keeps its identity through a damaged settings value and serves it only
// with forward-secret TLS suites.
#include "core/peer_dtos.h"
#include "core/security_context.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/driven_program.h"
#include "support/netns.h"
#include "support/tls_suite_probe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

// The settings file has to be complete before the program starts and is read back only after it
// has ended, so the order of the steps carries the test. In between, the client's view of the
// running server shows which identity was loaded.
TEST(ProgramIdentity, AFingerprintThatIsAListIsComputedAgainAndTheIdentityServes)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    QTemporaryDir dataHome;
    const QString folder = dataHome.filePath(QStringLiteral("Zarvelo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const core::StoredSecurityContext identity = core::generateSecurityContext();
    const QString settingsPath = folder + QStringLiteral("/settings.json");
    {
        // The key and the certificate are sound strings; the fingerprint alone has the wrong JSON
        // type, a list holding one string. Its right value can still be worked out from the
        // certificate, so nothing is truly lost.
        const nlohmann::ordered_json settings = {
            {"version", 2},
            {"welcome_completed", true},
            {"alias", "Desk"},
            {"key", identity.privateKey.toStdString()},
            {"cert", identity.certificate.toStdString()},
            {"fingerprint", nlohmann::ordered_json::array({identity.certificateHash.toStdString()})},
        };
        // The inner block closes the file, and so flushes it, before the program is started.
        // Without it the program could read an empty or partial file.
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(settings.dump(2)));
    }

    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Points the program at the temporary folder, where it finds Zarvelo/settings.json as written
    // above.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    program->setProcessEnvironment(environment);
    // Standard output and error arrive in one stream, so the search for a log line further down
    // covers both.
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(QStringLiteral(ZARVELO_PROGRAM), {});
    ASSERT_TRUE(program->waitForStarted(10000));
    QByteArray output;

    protocol::HttpsClientOptions options;
    // Until the server listens an attempt is bound to fail; a short limit lets many of them fit
    // into the 90 s.
    options.connectTimeout = 500ms;
    options.receiveTimeout = 3s;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    protocol::ClientRequest info;
    info.host = QStringLiteral("127.0.0.1");
    info.port = kProgramDefaultPort;
    info.target = core::apiRoutePath(core::ApiRoute::info).toUtf8();
    std::optional<protocol::ClientReply> reply;
    ASSERT_TRUE(runUntil(
        [&] {
            output += program->readAll();
            // A failed connection throws and leaves the reply empty, which makes runUntil try
            // again instead of ending the test.
            try {
                reply = awaitTask(client.send(info));
            } catch (...) {
            }
            return reply && reply->status == 200;
        },
        90s))
        << output.toStdString();
    // The program serves the certificate it was given, and names it by its fingerprint.
    EXPECT_EQ(reply->peerFingerprint, identity.certificateHash);
    const auto described = nlohmann::json::parse(reply->body.toStdString());
    // A missing field gives the empty default and fails the comparison, rather than throwing.
    EXPECT_EQ(described.value("fingerprint", std::string()), identity.certificateHash.toStdString());

    for (const SuiteOffer &offer : kSuiteOffers) {
        SCOPED_TRACE(offer.suite);
        // Compares in both directions: a suite marked as not agreed must fail its handshake, just
        // as an agreed one must succeed.
        EXPECT_EQ(handshakeOffering(kProgramDefaultPort, offer).has_value(), offer.agreed);
    }

    ::kill(pid_t(program->processId()), SIGTERM);
    if (!runUntil([&] { return program->state() == QProcess::NotRunning; }, 30s))
        program->kill();
    // Picks up what was written after the last poll, so the check for the missing log line covers
    // the shutdown too.
    output += program->readAll();
    EXPECT_FALSE(output.contains("Creating a new security identity")) << output.toStdString();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("settings.json.kept-*")}).isEmpty());

    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto stored = nlohmann::json::parse(file.readAll().toStdString());
    EXPECT_EQ(stored.at("key"), identity.privateKey.toStdString());
    EXPECT_EQ(stored.at("cert"), identity.certificate.toStdString());
    // A list never equals a string in this comparison, so this passes only if the computed
    // fingerprint was written back in place of the list.
    EXPECT_EQ(stored.at("fingerprint"), identity.certificateHash.toStdString());
}
