/*
 * Runs the real send controller and peer clients against a test HTTPS server on the local machine.
 * The sender offers its files to the pre-upload route, gets a session id and one token per file,
 * and then uploads each file with them, while the receiver keeps the bytes for comparison. One
 * test sends files from disk and memory, the other expects a certificate mismatch to stop the
 * exchange before any offer. The window, directory and progress are fakes.
 */
#include "protocol/https_fixture.h"
#include "protocol/send/send_controller.h"
#include "protocol/http/tls_identity.h"
#include "protocol/send_fakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace zarvelo::protocol;
using core::Json;

namespace {

// A receiver reduced to what the sender sees: it accepts every offered file and keeps what
// each upload carried.
struct ReceiverRoutes
{
    // Keyed by file name, not id, so two offered files of the same name would overwrite each other
    // here.
    std::map<QString, QByteArray> received;
    std::map<QString, QString> names;
    int uploads = 0;

    // Both handlers capture this, so the object must outlive the server that runs them. The tests
    // declare it before the server, which is therefore destroyed first.
    Router router()
    {
        Router router;
        router.post("/vondex/talvic/pre-upload",
                    [this](HttpRequest &request) -> QCoro::Task<HttpResponse> {
                        QByteArray body;
                        // The body arrives in pieces and an empty optional marks its end, so the
                        // JSON can only be parsed after the loop.
                        while (auto piece = co_await request.body->next())
                            body += *piece;
                        const Json offered = Json::parse(body.toStdString())["files"];
                        Json files = Json::object();
                        for (const auto &[id, file] : offered.items()) {
                            // The token is "t" plus the file id, so the upload route can check it
                            // without storing it: id "a" must come back with "ta".
                            files[id] = "t" + id;
                            // The upload request is matched by id alone, so this map has to be
                            // filled before the first upload for the bytes to land under the right
                            // name.
                            names[QString::fromStdString(id)] =
                                QString::fromStdString(file["fileName"].get<std::string>());
                        }
                        co_return replyJson(200, Json{{"sessionId", "s1"}, {"files", files}});
                    });
        router.post("/vondex/talvic/upload",
                    [this](HttpRequest &request) -> QCoro::Task<HttpResponse> {
                        // Counted before the token check, so refused uploads count as well and a
                        // zero means the route was not reached.
                        ++uploads;
                        const QString fileId = request.queryValue("fileId").value_or("");
                        if (request.queryValue("token") != "t" + fileId ||
                            request.queryValue("sessionId") != "s1")
                            co_return replyJson(
                                403, Json{{"message", "Invalid token"}, {"code", "TOKEN_INVALID"}});
                        QByteArray body;
                        while (auto piece = co_await request.body->next())
                            body += *piece;
                        received[names[fileId]] = body;
                        co_return replyJson(200);
                    });
        return router;
    }
};

// Writes blocks of 64 KiB and cuts the last one: 3 MiB + 17 bytes becomes 48 full blocks and a
// tail of 17. For size 0 the loop does not run, but opening the file has already created it.
QString writeFile(QTemporaryDir &dir, const QString &name, qint64 size)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    QByteArray block(64 * 1024, '\0');
    for (qint64 done = 0; done < size; done += block.size()) {
        // The value follows from the position in the whole file, so neighbouring blocks differ:
        // the first starts with 0, the second with 65536 * 31 / 7, which is 182 modulo 256.
        // Swapped neighbours would fail the comparison.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((done + i) * 31 / 7);
        file.write(block.left(int(std::min<qint64>(block.size(), size - done))));
    }
    return file.fileName();
}

// The size is read from disk at the time of the call, so the file must be fully written first. The
// bytes member stays unset, unlike in the in-memory file of the tests.
core::CrossFile onDisk(const QString &path, const QString &name)
{
    core::CrossFile file;
    file.name = name;
    file.path = path;
    file.size = QFileInfo(path).size();
    return file;
}

// Members are built in this order and destroyed in reverse. The controller gets references to the
// others, so it has to stay last.
struct LoopbackRig
{
    core::SteadyClock clock;
    CertificatePinStore pins{clock};
    PeerClients clients{identityOf(clientCertificate()), pins};
    core::NetworkLogNotifier peerLog{clock};
    FakeSendUi ui;
    FakeDirectory directory;
    RecordingProgress progress;
    SendController controller{SendContext{clients,
                                          peerLog,
                                          ui,
                                          directory,
                                          progress,
                                          clock,
                                          [] { return SendSettings{}; },
                                          [] { return core::RegisterDto{}; },
                                          nullptr,
                                          {},
                                          true,
                                          std::chrono::milliseconds(0)}};
};

// Copies the fingerprint from the device so that favourite and target agree. The pair id can be
// any text, as the receiver's routes do not look at it.
core::FavoriteDevice pairedWith(const core::Device &device)
{
    core::FavoriteDevice favorite;
    favorite.fingerprint = device.fingerprint;
    favorite.alias = device.alias;
    favorite.pairId = "pair";
    return favorite;
}

} // namespace

TEST(SendLoopback, FilesFromDiskAndMemoryArriveByteForByte)
{
    ReceiverRoutes routes;
    auto server = startTestServer(routes.router());
    LoopbackRig rig;
    // The fingerprint is computed from the server's own certificate, which is what lets the
    // connection pass the pin check.
    const core::Device target{
        "127.0.0.1", server->port(), sha1Fingerprint(serverCertificate().certificate),
        "Receiver",  std::nullopt,   core::DeviceType::linux};
    QTemporaryDir dir;
    const QString big = writeFile(dir, "big.bin", 3 * 1024 * 1024 + 17);
    const QString empty = writeFile(dir, "empty.bin", 0);
    core::CrossFile memory;
    memory.name = "note.txt";
    memory.bytes = QByteArray("in memory");
    memory.size = memory.bytes->size();

    awaitTask(rig.controller.sendPreUpload(
        pairedWith(target), {onDisk(big, "big.bin"), onDisk(empty, "empty.bin"), memory}, target));

    QFile bigFile(big);
    bigFile.open(QIODevice::ReadOnly);
    // Stops the test if a file is missing, because the operator[] calls below would quietly insert
    // an empty entry, and the check on the empty file would then pass.
    ASSERT_EQ(routes.received.size(), 3u) << rig.ui.errors.join('\n').toStdString();
    // Comparing inside EXPECT_TRUE keeps a failure from printing 3 MiB of bytes.
    EXPECT_TRUE(routes.received["big.bin"] == bigFile.readAll());
    EXPECT_TRUE(routes.received["empty.bin"].isEmpty());
    EXPECT_EQ(routes.received["note.txt"], "in memory");
    EXPECT_TRUE(rig.ui.errors.isEmpty());
    EXPECT_TRUE(rig.controller.state().empty());
    EXPECT_EQ(rig.ui.summaries, 1);
}

TEST(SendLoopback, AReceiverWithAnotherCertificateIsNeverOfferedAnything)
{
    ReceiverRoutes routes;
    auto server = startTestServer(routes.router());
    LoopbackRig rig;
    // This fingerprint is not taken from the server's certificate, unlike in the test above.
    const core::Device impostor{
        "127.0.0.1", server->port(), "0000000000000000000000000000000000000000",
        "Receiver",  std::nullopt,   core::DeviceType::linux};
    core::CrossFile memory;
    memory.name = "secret.txt";
    memory.bytes = QByteArray("x");
    memory.size = 1;
    awaitTask(rig.controller.sendPreUpload(pairedWith(impostor), {memory}, impostor));
    // The pre-upload route stores a name for each offered file, so an empty map shows that the
    // offer itself did not arrive, not merely that the upload was refused.
    EXPECT_TRUE(routes.names.empty());
    EXPECT_EQ(routes.uploads, 0);
    EXPECT_EQ(rig.ui.errors.size(), 1);
    EXPECT_TRUE(rig.controller.state().empty());
}
