/*
 * Runs a real HTTPS receiver on loopback and gives tests a peer that talks to it in raw bytes. The
 * fixture builds the receive controller from fakes and a manual clock, registers its routes and
 * starts the server, so a test can begin with a request. The usual path is openSession, which
 * sends the pre-upload and collects a token for each file, then upload, then the helpers that read
 * the session, the log and the folder. Requests and server share the test's event loop, so waiting
 * is done with runUntil rather than by blocking. The fakes stay open to the test, which can change
 * them between requests.
 */
#pragma once

#include "protocol/https_fixture.h"

#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/platform/screen_wake_lock.h"
#include "protocol/peer/certificate_pin_store.h"
#include "protocol/receive/file_saver.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/receive/receive_handlers.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/server/route_table.h"
#include "protocol/http/tls_identity.h"
#include "protocol/transfer/transfer_progress_notifier.h"
#include "support/fake_peer_http_client.h"
#include "support/fake_ui_port.h"
#include "support/manual_timers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace zarvelo::test::receiving {

// Returns whatever the test puts in `list`. Endpoint updates finish at once and change nothing, so
// a favourite keeps the address the test gave it.
class FakeFavorites final : public protocol::FavoriteEndpoints
{
public:
    std::vector<core::FavoriteDevice> favorites() const override { return list; }
    QCoro::Task<> updateFavoriteEndpoint(QString, QString, QString, int) override { co_return; }
    std::vector<core::FavoriteDevice> list;
};

// Lookups return a copy of the first match. A cancel only records the id and leaves the session in
// `sessions`, so a test checks `cancelled` to see that it was asked for.
class FakeSendSessions final : public protocol::SendSessionsPort
{
public:
    std::optional<core::SendSessionState>
    findByRemoteSessionId(const QString &remoteSessionId) const override
    {
        for (const auto &session : sessions) {
            if (session.remoteSessionId == remoteSessionId)
                return session;
        }
        return std::nullopt;
    }
    QCoro::Task<> cancelSendByReceiver(QString sessionId) override
    {
        cancelled << sessionId;
        co_return;
    }
    std::vector<core::SendSessionState> sessions;
    QStringList cancelled;
};

// This keeps a flag and not a count: one release() clears it, however many acquire() calls came
// before.
class CountingWakeLock final : public core::ScreenWakeLock
{
public:
    void acquire() override { held = true; }
    void release() override { held = false; }
    bool held = false;
};

// A second certificate: a caller that is not who it claims to be.
inline const TestCertificate &impostorCertificate()
{
    // It is made on first use and then kept, so its fingerprint stays the same for the whole test
    // run.
    static const TestCertificate cert = makeTestCertificate(QStringLiteral("impostor"));
    return cert;
}

// The favourite and the receiver both take their fingerprint from here, so certificates are
// compared in one form.
inline QString fingerprintOf(const TestCertificate &cert)
{
    return protocol::sha1Fingerprint(cert.certificate);
}

// One request from a peer on loopback, from a chosen local address and with a chosen
// certificate (or none), written byte for byte as the test gives it.
class PeerConnection
{
public:
    PeerConnection(quint16 port, const QString &localAddress, const TestCertificate *presented)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // The receiver uses a certificate made for tests, which no authority vouches for; with
        // normal checks the handshake would fail.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (presented) {
            config.setLocalCertificate(presented->certificate);
            config.setPrivateKey(presented->key);
        }
        m_socket.setSslConfiguration(config);
        m_socket.bind(QHostAddress(localAddress));
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        // The result is not checked here. If the handshake fails, it shows up later as a missing
        // reply.
        runUntil([&] { return m_socket.isEncrypted(); });
    }

    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // The socket holds plain bytes and encrypted bytes in separate buffers, and the data has
        // left only when both are empty. The wait is limited because a receiver may stop reading a
        // body it has refused.
        runUntil(
            [&] { return m_socket.encryptedBytesToWrite() == 0 && m_socket.bytesToWrite() == 0; },
            std::chrono::seconds(2));
    }

    bool replied()
    {
        // A reply can arrive in pieces, so the bytes add up over the calls. They are never
        // cleared, so a connection is good for one reply: a second would be parsed behind the
        // first.
        m_received += m_socket.readAll();
        return bool(parseRawReply(m_received));
    }

    // Waits for the whole reply.
    RawReply reply(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // A closed connection ends the wait too, so a refused caller does not use up the whole
        // timeout.
        runUntil([&] { return replied() || !isConnected(); }, timeout);
        // Bytes that arrived together with the close are still in the socket and belong to the
        // reply.
        m_received += m_socket.readAll();
        auto parsed = parseRawReply(m_received);
        // An ASSERT cannot be used in a function that returns a value. The failure is recorded and
        // an empty reply goes back, so the test continues with it.
        EXPECT_TRUE(parsed) << "no reply; got: " << m_received.toStdString();
        return parsed.value_or(RawReply{});
    }

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool waitForClose()
    {
        // Reading goes on during the wait, so a reply that comes just before the close is kept for
        // a later reply().
        return runUntil([&] {
            m_received += m_socket.readAll();
            return !isConnected();
        });
    }

private:
    QSslSocket m_socket;
    QByteArray m_received;
};

// A negative length leaves out the content-length header, which a chunked body needs. Each of the
// extra headers has to bring its own line end, because the blank line that closes the head follows
// directly.
inline QByteArray postHead(const QByteArray &target, qint64 contentLength,
                           const QByteArray &extraHeaders = {})
{
    QByteArray head = "POST " + target + " HTTP/1.1\r\nhost: receiver\r\n";
    if (contentLength >= 0)
        head += "content-length: " + QByteArray::number(contentLength) + "\r\n";
    return head + extraHeaders + "\r\n";
}

inline nlohmann::json jsonOf(const RawReply &reply)
{
    // With exceptions turned off, a body that is not JSON gives a discarded value. That is not an
    // object, so messageOf and codeOf then return an empty string.
    return nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
}

inline std::string messageOf(const RawReply &reply)
{
    const auto body = jsonOf(reply);
    return body.is_object() && body.contains("message") ? body["message"].get<std::string>()
                                                        : std::string();
}

inline std::string codeOf(const RawReply &reply)
{
    const auto body = jsonOf(reply);
    return body.is_object() && body.contains("code") ? body["code"].get<std::string>()
                                                     : std::string();
}

struct OfferedFile
{
    std::string id;
    std::string fileName;
    // The size announced, which need not match what is uploaded later; the size mismatch tests
    // rely on that.
    qint64 size = 0;
};

// Holds what later uploads need. `tokens` is keyed by file id, and it stays empty when the session
// was refused.
struct OpenedSession
{
    QString sessionId;
    std::map<std::string, std::string> tokens;
};

// A receiver on loopback with every outside thing scripted: a manual clock and its
// timers, the window, the favourites, the send sessions, a receive folder of its own.
// The caller is a paired favourite ("Laptop") presenting `clientCertificate()`.
class ReceiveFixture : public ::testing::Test
{
protected:
    static constexpr const char *kPairId = "fav-id-1";

    ReceiveFixture()
        : m_timers(m_clock)
        , m_networkLog(m_clock)
        , m_progress(m_wakeLock)
        , m_persistence(std::make_shared<core::MemoryKeyValueStore>(), m_folder.path())
        , m_history(m_persistence)
    {
        core::FavoriteDevice laptop;
        laptop.id = QString::fromLatin1(kPairId);
        // connect() presents this same certificate by default, which is what makes the caller the
        // paired "Laptop". Another certificate from the same address does not match the favourite.
        laptop.fingerprint = fingerprintOf(clientCertificate());
        laptop.ip = QStringLiteral("127.0.0.1");
        laptop.port = 53317;
        laptop.alias = QStringLiteral("Laptop");
        laptop.pairId = QStringLiteral("their-pair-id");
        m_favorites.list.push_back(laptop);

        auto shortClient =
            std::make_unique<FakePeerHttpClient>([](const protocol::ClientRequest &) {
                protocol::ClientReply reply;
                reply.status = 200;
                return reply;
            });
        // The plain pointer has to be taken before the client is moved. PeerClients owns the
        // client from then on, so the pointer is good only as long as `m_peers`.
        m_senderClient = shortClient.get();
        m_peers = std::make_unique<protocol::PeerClients>(m_pins, std::move(shortClient),
                                                          std::make_unique<FakePeerHttpClient>(),
                                                          std::make_unique<FakePeerHttpClient>());

        // Settings, folder and discoverability are passed as functions that look at the fixture
        // when called, so a test can change `m_settings` or `m_discoverable` after this point and
        // the controller sees it.
        m_controller = std::make_shared<protocol::ReceiveController>(protocol::ReceiveContext{
            .serverState = m_serverState,
            .networkLog = m_networkLog,
            .clock = m_clock,
            .timers = m_timers,
            .ui = m_ui,
            .favorites = m_favorites,
            .sendSessions = m_sendSessions,
            .fileSaver = m_fileSaver,
            .progress = m_progress,
            .history = m_history,
            .settings = [this] { return m_settings; },
            .receiveFolder = [this] { return m_folder.path(); },
            .isDiscoverable = [this] { return m_discoverable; },
            .peers = m_peers.get(),
        });
        m_self.alias = QStringLiteral("Receiver");
        m_self.fingerprint = fingerprintOf(serverCertificate());
        // This port is only what the receiver says of itself; connect() asks the server for the
        // port it really listens on.
        m_self.port = 53318;
        m_self.deviceType = core::DeviceType::linux;
        protocol::Router router;
        const protocol::RouteValues values{m_self.alias, m_self.fingerprint, 53318};
        // Only the receive side runs here; the other routes are not called.
        protocol::RouteHandlers handlers;
        protocol::addReceiveRoutes(handlers, m_controller,
                                   [this](const protocol::RouteValues &) { return m_self; });
        protocol::registerRoutes(router, values, handlers);
        // The router is moved into the server, so all routes have to be registered before this
        // line.
        m_server = startTestServer(std::move(router));
        core::ServerState state;
        state.alias = m_self.alias;
        state.port = 53318;
        m_serverState.setState(state);
        // Lets the fake window answer a pairing prompt through the server state.
        m_ui.answerPrompt = [this](bool answer) {
            protocol::answerPairPrompt(m_serverState, answer);
        };
    }

    std::unique_ptr<PeerConnection> connect(const QString &from = QStringLiteral("127.0.0.1"),
                                            const TestCertificate *cert = &clientCertificate())
    {
        return std::make_unique<PeerConnection>(m_server->port(), from, cert);
    }

    // Starts a POST and leaves it to the test to wait for its reply.
    std::unique_ptr<PeerConnection> begin(const QByteArray &target, const QByteArray &body,
                                          const QString &from = QStringLiteral("127.0.0.1"),
                                          const TestCertificate *cert = &clientCertificate())
    {
        auto connection = connect(from, cert);
        // The content-length is taken from the body, so a request made here is always complete. A
        // test that needs a false length writes the head itself.
        connection->write(postHead(target, body.size()) + body);
        return connection;
    }

    RawReply post(const QByteArray &target, const QByteArray &body,
                  const QString &from = QStringLiteral("127.0.0.1"),
                  const TestCertificate *cert = &clientCertificate())
    {
        // The connection lives only until the end of this statement, so each request made this way
        // opens and closes one of its own.
        return begin(target, body, from, cert)->reply();
    }

    // Files are keyed by id, so a repeated id keeps only the last file. The type is always
    // text/plain, whatever the name says.
    static nlohmann::json preUploadBody(const std::vector<OfferedFile> &files,
                                        const char *pairId = kPairId)
    {
        nlohmann::json body;
        body["pairId"] = pairId;
        body["files"] = nlohmann::json::object();
        for (const OfferedFile &file : files) {
            body["files"][file.id] = {{"id", file.id},
                                      {"fileName", file.fileName},
                                      {"size", file.size},
                                      {"fileType", "text/plain"}};
        }
        return body;
    }

    RawReply preUpload(const nlohmann::json &body,
                       const QString &from = QStringLiteral("127.0.0.1"),
                       const TestCertificate *cert = &clientCertificate())
    {
        return post("/vondex/talvic/pre-upload", QByteArray::fromStdString(body.dump()), from,
                    cert);
    }

    OpenedSession openSession(const std::vector<OfferedFile> &files,
                              std::optional<bool> overwriteFiles = std::nullopt)
    {
        auto body = preUploadBody(files);
        // With no value given, the field is left out altogether, which is not the same request as
        // sending false.
        if (overwriteFiles)
            body["overwriteFiles"] = *overwriteFiles;
        const RawReply reply = preUpload(body);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        OpenedSession opened;
        const auto answer = jsonOf(reply);
        // The refusal is already recorded as a failure. An upload with this empty result would
        // then throw in `tokens.at`.
        if (reply.status != 200)
            return opened;
        opened.sessionId = QString::fromStdString(answer["sessionId"].get<std::string>());
        for (const auto &[id, token] : answer["files"].items())
            opened.tokens[id] = token.get<std::string>();
        return opened;
    }

    static QByteArray uploadTarget(const QString &sessionId, const std::string &fileId,
                                   const std::string &token)
    {
        // The values go in without percent-encoding, so ids and tokens must not contain characters
        // such as "&" or spaces.
        return "/vondex/talvic/upload?sessionId=" + sessionId.toUtf8() +
               "&fileId=" + QByteArray::fromStdString(fileId) +
               "&token=" + QByteArray::fromStdString(token);
    }

    RawReply upload(const OpenedSession &session, const std::string &fileId,
                    const QByteArray &bytes, const QString &from = QStringLiteral("127.0.0.1"))
    {
        return post(uploadTarget(session.sessionId, fileId, session.tokens.at(fileId)), bytes,
                    from);
    }

    // Returns a copy from the moment of the call, so a test has to ask again after each request.
    std::optional<core::ReceiveSessionState> session() const
    {
        return m_controller->currentSession();
    }

    QStringList peerLog() const
    {
        QStringList lines;
        for (const auto &entry : m_networkLog.state())
            lines << entry.log;
        return lines;
    }
    QStringList statsLines() const { return peerLog().filter(QStringLiteral("[STATS]")); }

    // Files in the receive folder, hidden ones included, as relative paths.
    QStringList folderEntries() const
    {
        QStringList entries;
        // Temporary uploads start with a dot and show up only because hidden files are included.
        // Folders are left out, so an empty one does not appear.
        QDirIterator it(m_folder.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(m_folder.path()).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    QByteArray readReceived(const QString &relative) const
    {
        QFile file(QDir(m_folder.path()).filePath(relative));
        // The placeholder tells a file that cannot be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void writeExisting(const QString &relative, const QByteArray &content)
    {
        const QString path = QDir(m_folder.path()).filePath(relative);
        // Parent folders are made first, so `relative` may contain folders that do not exist yet.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The reference points into a vector, so adding a favourite may make it invalid; call this
    // again afterwards.
    core::FavoriteDevice &laptop() { return m_favorites.list.front(); }

    // Members are built in this order and destroyed in reverse, and that matters: the timers need
    // the clock, the history needs the persistence, and that needs the folder's path. The server
    // comes last, so it goes first, while the controller and the fakes behind it still exist. The
    // temporary folder is removed only after that.
    core::ManualClock m_clock;
    ManualTimers m_timers;
    protocol::ServerStateNotifier m_serverState;
    core::NetworkLogNotifier m_networkLog;
    FakeUiPort m_ui;
    FakeFavorites m_favorites;
    FakeSendSessions m_sendSessions;
    std::shared_ptr<CountingWakeLock> m_wakeLock = std::make_shared<CountingWakeLock>();
    QTemporaryDir m_folder;
    protocol::FileSaver m_fileSaver;
    protocol::TransferProgressNotifier m_progress;
    core::PersistenceService m_persistence;
    protocol::ReceiveHistoryNotifier m_history;
    core::SettingsState m_settings;
    bool m_discoverable = true;
    protocol::CertificatePinStore m_pins{m_clock};
    // The sender's side of the requests this device makes (the user's cancel).
    FakePeerHttpClient *m_senderClient = nullptr;
    std::unique_ptr<protocol::PeerClients> m_peers;
    core::RegisterDto m_self;
    std::shared_ptr<protocol::ReceiveController> m_controller;
    std::unique_ptr<protocol::HttpsServer> m_server;
};

} // namespace zarvelo::test::receiving
