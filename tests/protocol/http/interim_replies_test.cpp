/*
 * Checks that interim replies ahead of the real one are skipped at three levels:
 * dropInterimReplies on a plain buffer, ReplyReader fed in pieces, and HttpsClient against a small
 * TLS server. The first two are tried at every cut or piece size, because a reply may be split
 * anywhere. Bytes not yet used stay in the caller's buffer between calls. InterimServer answers in
 * stages, driven by the same event loop as the client.
 */
#include "protocol/http/http_error.h"
#include "protocol/http/reply_reader.h"
#include "protocol/http/tls_channel.h"
#include "protocol/https_fixture.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;

namespace {

constexpr std::uint32_t kLimit = 16 * 1024;

const QByteArray kInterim = "HTTP/1.1 100 Continue\r\n\r\n"
                            "HTTP/1.1 102 Processing\r\nx-note: busy\r\n\r\n";
const QByteArray kFinal = "HTTP/1.1 201 Created\r\ncontent-length: 2\r\n\r\nok";

TEST(InterimReplies, AreTakenOffTheFrontWhereverTheStreamIsCut)
{
    const QByteArray stream = kInterim + kFinal;
    // Bytes arrive in two parts cut at every point; the final reply is left whole once it
    // has begun, and nothing before it is mistaken for it.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        QByteArray in = stream.left(cut);
        // Carried through both calls, so the two interim replies add up to 2 whichever call drops
        // them. An interim reply that is still partial stays in the buffer until the rest is
        // appended.
        int seen = 0;
        ReplyFront front = dropInterimReplies(in, seen, kLimit);
        // Ten bytes of the final reply, "HTTP/1.1 2", are the first to show that its code is not
        // 1xx. The interim part is 66 bytes, so every cut below 76 must give Pending; from there
        // on the test leaves the first answer open.
        if (cut < kInterim.size() + 10)
            EXPECT_EQ(front, ReplyFront::Pending);
        in += stream.mid(cut);
        front = dropInterimReplies(in, seen, kLimit);
        EXPECT_EQ(front, ReplyFront::Final);
        EXPECT_EQ(in, kFinal);
        EXPECT_EQ(seen, 2);
    }

    // Final means only that the front is no interim reply and is left to the real parser, so
    // garbage and a bad status code count as Final too. An interim reply with nothing after it
    // gives Pending, since the final one is still awaited.
    const struct
    {
        const char *what;
        QByteArray in;
        ReplyFront front;
    } cases[] = {
        {"a final reply at once", kFinal, ReplyFront::Final},
        {"an upgrade answer is final", "HTTP/1.1 101 Switching\r\n\r\n", ReplyFront::Final},
        {"no reply at all", "garbage that is long", ReplyFront::Final},
        {"short garbage", "XY", ReplyFront::Final},
        {"HTTP/1.0 interim", "HTTP/1.0 100 Continue\r\n\r\n", ReplyFront::Pending},
        {"a malformed interim head", "HTTP/1.1 1x0 Huh\r\n\r\n", ReplyFront::Final},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray in = c.in;
        int seen = 0;
        EXPECT_EQ(dropInterimReplies(in, seen, kLimit), c.front);
    }

    QByteArray endless;
    // The <= makes one reply more than kMaxInterimReplies, the first number that must be refused.
    for (int i = 0; i <= kMaxInterimReplies; ++i)
        endless += "HTTP/1.1 100 Continue\r\n\r\n";
    int seen = 0;
    EXPECT_EQ(dropInterimReplies(endless, seen, kLimit), ReplyFront::TooMany);
}

TEST(InterimReplies, TheReaderGivesTheFinalReplyWhateverPiecesItComesIn)
{
    const QByteArray stream = kInterim + kFinal;
    for (qsizetype piece = 1; piece <= stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        ReplyReader reader(kLimit, 1024, false);
        QByteArray in;
        ReplyReader::Result result = ReplyReader::Result::Reading;
        // Stops at the first result other than Reading. mid() shortens the last piece by itself,
        // and the buffer keeps what the reader has not yet taken.
        for (qsizetype at = 0; at < stream.size() && result == ReplyReader::Result::Reading;
             at += piece) {
            in += stream.mid(at, piece);
            result = reader.feed(in);
        }
        EXPECT_EQ(result, ReplyReader::Result::Done);
        EXPECT_EQ(reader.status(), 201);
        EXPECT_EQ(reader.body(), QByteArrayLiteral("ok"));
        EXPECT_TRUE(in.isEmpty());
    }

    // Once a final head has begun, a line in it that looks like an interim status line is
    // part of that (broken) head, however the bytes were cut.
    const QByteArray broken = "HTTP/1.1 200 OK\r\nHTTP/1.1 100 Continue\r\n\r\nbody";
    for (qsizetype piece = 1; piece <= broken.size(); ++piece) {
        SCOPED_TRACE(piece);
        ReplyReader reader(kLimit, 1024, false);
        QByteArray in;
        ReplyReader::Result result = ReplyReader::Result::Reading;
        for (qsizetype at = 0; at < broken.size() && result == ReplyReader::Result::Reading;
             at += piece) {
            in += broken.mid(at, piece);
            result = reader.feed(in);
        }
        // The second line has no colon and so is no header field; the head must fail at every
        // piece size.
        EXPECT_EQ(result, ReplyReader::Result::Malformed);
    }

    QByteArray endless;
    for (int i = 0; i <= kMaxInterimReplies; ++i)
        endless += "HTTP/1.1 100 Continue\r\n\r\n";
    ReplyReader reader(kLimit, 1024, false);
    EXPECT_EQ(reader.feed(endless), ReplyReader::Result::Malformed);
    EXPECT_EQ(reader.errorText(), QStringLiteral("too many interim replies"));
}

// Keeps the raw descriptor of each connection and makes no QTcpSocket for it, so that
// TlsChannel::accept can take the descriptor over.
class DescriptorListener : public QTcpServer
{
public:
    std::vector<qintptr> accepted;

protected:
    void incomingConnection(qintptr descriptor) override { accepted.push_back(descriptor); }
};

// A server that answers each request with interim replies first: before it has read the
// body, and again before the final reply.
struct InterimServer
{
    DescriptorListener listener;
    std::vector<std::unique_ptr<TlsChannel>> channels;
    qint64 bodyBytes = 0;

    InterimServer()
    {
        EXPECT_TRUE(listener.listen(QHostAddress::LocalHost));
    }

    // Serves one request on the next accepted connection; `body` is the expected body size.
    void serve(qint64 body, const QByteArray &final)
    {
        // Runs the loop until the client has connected, so the client's send must already be under
        // way. A failed ASSERT returns from serve() only; the test itself goes on.
        ASSERT_TRUE(runUntil([&] { return !listener.accepted.empty(); }));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(serverCertificate().certificate);
        config.setPrivateKey(serverCertificate().key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto channel = TlsChannel::accept(listener.accepted.front(), config);
        listener.accepted.erase(listener.accepted.begin());
        TlsChannel *socket = channel.get();
        // Shared because the lambda outlives serve() and, holding its captures by value, may
        // change only what they point to. The channel is both sender and context, so the
        // connection ends with it.
        auto in = std::make_shared<QByteArray>();
        auto stage = std::make_shared<int>(0);
        QObject::connect(socket, &TlsChannel::activity, socket, [=, this] {
            // Everything decrypted so far: no further signal comes for bytes left waiting.
            while (socket->bytesAvailable() > 0)
                socket->readInto(*in, 1 << 20);
            const qsizetype headEnd = in->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            // Stage 0 has sent nothing, 1 has sent the 100 and 2 the final reply. With no body
            // expected, one signal passes through both steps; stage 2 keeps later signals from
            // sending the final reply again.
            if (*stage == 0) {
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                *stage = 1;
            }
            bodyBytes = in->size() - (headEnd + 4);
            if (*stage == 1 && bodyBytes >= body) {
                socket->write("HTTP/1.1 102 Processing\r\n\r\n" + final);
                *stage = 2;
            }
        });
        channels.push_back(std::move(channel));
    }
};

TEST(InterimReplies, TheClientSendsItsWholeBodyAndReadsTheFinalReplyAfterThem)
{
    InterimServer server;
    HttpsClient client({}, identityOf(clientCertificate()), nullptr);
    const qint64 total = 8 * 1024 * 1024;
    ClientRequest upload;
    upload.method = "POST";
    upload.host = QStringLiteral("127.0.0.1");
    upload.port = server.listener.serverPort();
    upload.target = "/upload";
    upload.bodyLength = total;
    auto left = std::make_shared<qint64>(total);
    upload.bodyProducer = [left]() -> QCoro::Task<QByteArray> {
        const qint64 size = std::min<qint64>(*left, 64 * 1024);
        *left -= size;
        co_return QByteArray(size, 'u');
    };
    auto reply = client.send(upload);
    // The "connection: close" makes the client open a new connection for its next request, which
    // the second serve() waits for.
    server.serve(total, "HTTP/1.1 200 OK\r\nconnection: close\r\ncontent-length: 2\r\n\r\nok");
    const ClientReply got = awaitTask(std::move(reply));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, QByteArrayLiteral("ok"));
    EXPECT_EQ(server.bodyBytes, total);

    ClientRequest info = upload;
    info.method = "GET";
    info.target = "/info";
    info.bodyProducer = {};
    info.bodyLength = 0;
    auto second = client.send(info);
    server.serve(0, "HTTP/1.1 412 Precondition Failed\r\nconnection: close\r\ncontent-length: 0\r\n\r\n");
    EXPECT_EQ(awaitTask(std::move(second)).status, 412);
}

} // namespace
