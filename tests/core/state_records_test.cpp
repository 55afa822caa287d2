#include "core/cross_file.h"
#include "core/discovery_states.h"
#include "core/server_state.h"
#include "core/session_records.h"
#include "core/transfer_progress.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarvelo::core;

namespace {

FileDto fileDto(const QString &id)
{
    FileDto file;
    file.id = id;
    file.fileName = QStringLiteral("a.bin");
    file.size = 3;
    file.fileType = FileType::other;
    return file;
}

Device peer()
{
    return Device{QStringLiteral("10.0.0.7"), 49284,
                  QStringLiteral("fp"),       QStringLiteral("Phone"),
                  QStringLiteral("Pixel"),    DeviceType::android};
}

class FakeServer final : public HttpServerHandle
{
public:
    void close() override { closed = true; }
    bool closed = false;
};

ServerState runningServer()
{
    ReceiveSessionState session;
    session.sessionId = QStringLiteral("s1");
    session.sender = peer();
    session.files.insert_or_assign(QStringLiteral("f1"),
                                   ReceivingFile{.file = fileDto(QStringLiteral("f1"))});
    ServerState state;
    state.httpServer = std::make_shared<FakeServer>();
    state.alias = QStringLiteral("Desk");
    state.port = 49284;
    state.session = session;
    return state;
}

} // namespace

TEST(SessionTextForm, sendingFilePrintsSizesOfHeldBytesNeverTheBytes)
{
    SendingFile file{.file = fileDto(QStringLiteral("f1")), .status = FileStatus::sending};
    file.bytes = QByteArray(1048576, 'x');
    const QString text = textOf(file);
    EXPECT_TRUE(text.contains(QStringLiteral(", thumbnail: null, path: null, bytes: 1048576, "
                                             "errorMessage: null)")))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("SendingFile(file: FileDto(id: f1, ")));
    EXPECT_TRUE(text.contains(QStringLiteral("status: FileStatus.sending, token: null")));
    EXPECT_FALSE(text.contains(QStringLiteral("xxx")));
}

TEST(SessionTextForm, crossFileEndsAfterItsBytesWhateverItsOriginHolds)
{
    CrossFile item{.name = QStringLiteral("pic.png"), .fileType = FileType::image, .size = 42};
    item.thumbnail = QByteArray(7, '\0');
    item.timestamp = QDateTime::currentDateTimeUtc();
    item.fingerprint = QStringLiteral("secret-fp");
    item.alias = QStringLiteral("Someone");
    EXPECT_EQ(textOf(item), QStringLiteral("CrossFile(name: pic.png, fileType: FileType.image, "
                                           "size: 42, thumbnail: 7, path: null, bytes: null)"));
}

TEST(SessionTextForm, sendSessionPrintsAllNineFieldsAndItsFilesByTheirOwnForm)
{
    SendSessionState session;
    session.sessionId = QStringLiteral("s1");
    session.target = peer();
    session.files.insert_or_assign(
        QStringLiteral("f1"),
        SendingFile{.file = fileDto(QStringLiteral("f1"))}.withBytes(QByteArray(5, 'z')));
    session.cancelToken = std::make_shared<CancelToken>();
    const QString text = textOf(session);
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "SendSessionState(sessionId: s1, remoteSessionId: null, status: SessionStatus.waiting, "
        "target: Device(ip: 10.0.0.7, ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("files: {f1: SendingFile(file: FileDto(")));
    EXPECT_TRUE(text.contains(QStringLiteral("bytes: 5, errorMessage: null)}")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(", startTime: null, endTime: null, cancelToken: "
                                             "Instance of 'CancelToken', errorMessage: null)")));
}

TEST(ServerStateCopy, passingNoneForTheSessionEndsItAndNamingOtherFieldsKeepsIt)
{
    const ServerState state = runningServer();

    const ServerState withoutSession = state.withSession(std::nullopt);
    EXPECT_EQ(withoutSession.session, std::nullopt);
    EXPECT_EQ(withoutSession.httpServer, state.httpServer);

    const ServerState prompting =
        state.withPairFingerprint(QStringLiteral("peer-fp"))
            .withPairResponseHandler(std::make_shared<PairResponseChannel>());
    EXPECT_EQ(prompting.session, state.session);
    EXPECT_EQ(prompting.pairFingerprint, QStringLiteral("peer-fp"));
    EXPECT_NE(prompting, state);

    const ServerState answered =
        prompting.withPairFingerprint(std::nullopt).withPairResponseHandler(nullptr);
    EXPECT_EQ(answered, state);
    EXPECT_EQ(std::hash<ServerState>{}(answered), std::hash<ServerState>{}(state));
}

TEST(ServerStateEquality, liveObjectsCompareByIdentity)
{
    const ServerState a = runningServer();
    ServerState b = a;
    EXPECT_EQ(a, b);
    b.httpServer = std::make_shared<FakeServer>();
    EXPECT_NE(a, b);
    EXPECT_TRUE(textOf(a).startsWith(
        QStringLiteral("ServerState(httpServer: Instance of 'HttpServer', alias: Desk, port: "
                       "49284, session: ReceiveSessionState(")));
    EXPECT_TRUE(
        textOf(a).endsWith(QStringLiteral(", pairFingerprint: null, pairResponseHandler: null)")));
}

TEST(PairResponseChannel, onlyTheFirstAnswerCountsAndClosingWithoutOneLeavesNone)
{
    PairResponseChannel channel;
    QSignalSpy finished(&channel, &PairResponseChannel::finished);
    channel.send(true);
    channel.send(false);
    channel.close();
    EXPECT_EQ(channel.answer(), true);
    EXPECT_EQ(finished.count(), 1);

    PairResponseChannel dismissed;
    dismissed.close();
    dismissed.send(true);
    EXPECT_TRUE(dismissed.isClosed());
    EXPECT_EQ(dismissed.answer(), std::nullopt);
}

TEST(SessionMaps, keepInsertionOrderAndCompareRegardlessOfIt)
{
    OrderedMap<QString, int> a;
    for (const char *key : {"c", "a", "d", "b"})
        a.insert_or_assign(QString::fromLatin1(key), int(key[0]));
    EXPECT_TRUE(a.erase(QStringLiteral("a")));
    EXPECT_FALSE(a.erase(QStringLiteral("a")));
    a.insert_or_assign(QStringLiteral("d"), 1);
    QStringList order;
    for (const auto &[key, value] : a)
        order << key;
    EXPECT_EQ(order, QStringList({QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}));
    EXPECT_EQ(a.at(QStringLiteral("b")), int('b'));
    EXPECT_EQ(a.find(QStringLiteral("d"))->second, 1);

    const OrderedMap<QString, int> b{
        {QStringLiteral("b"), int('b')}, {QStringLiteral("d"), 1}, {QStringLiteral("c"), int('c')}};
    EXPECT_EQ(a, b);
    using IntMapCodec = ValueCodec<OrderedMap<QString, int>>;
    EXPECT_EQ(IntMapCodec::hash(a), IntMapCodec::hash(b));
    EXPECT_THROW(b.at(QStringLiteral("zz")), std::out_of_range);
}

TEST(StateRecords, startEmptyAndPrintInTheGenericForm)
{
    EXPECT_EQ(textOf(NetworkState{}),
              QStringLiteral("NetworkState(localIps: [], initialized: false)"));
    NearbyDevicesState nearby;
    EXPECT_TRUE(nearby.discoverable);
    nearby = nearby.withRunningIps({QStringLiteral("192.168.1.2")});
    nearby.devices.insert_or_assign(QStringLiteral("10.0.0.7"), peer());
    EXPECT_TRUE(
        textOf(nearby).startsWith(QStringLiteral("NearbyDevicesState(runningIps: {192.168.1.2}, "
                                                 "devices: {10.0.0.7: Device(ip: 10.0.0.7, ")));
    EXPECT_EQ(TransferProgress{}, TransferProgress{});
    TransferProgress progress;
    progress.fractions.insert_or_assign(QStringLiteral("f"), 0.5);
    progress.statuses.insert_or_assign(QStringLiteral("f"), FileStatus::finished);
    EXPECT_EQ(textOf(progress),
              QStringLiteral("TransferProgress(fileSizes: {}, fractions: {f: 0.5}, "
                             "statuses: {f: FileStatus.finished}, totalBytes: 0, "
                             "transferredBytes: 0)"));
}
