// A pre-upload body is parsed before the caller is known to be paired, so what it may make
// the parser build is bounded; out-of-bounds bodies are refused as soon as a bound is passed.

#include "protocol/receive_fixture.h"

#include "protocol/receive/pre_upload_body.h"

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace zarvelo::test::receiving;

namespace {

class PreUploadBounds : public ReceiveFixture
{
};

// {"pairId": pairId, "files": {count files}, "extra": value}, written straight as text.
QByteArray bodyWith(int files, const QByteArray &extra = "null", const char *pairId = "nobody",
                    const QByteArray &fileName = "a.txt")
{
    QByteArray body = QByteArray("{\"pairId\":\"") + pairId + "\",\"files\":{";
    for (int i = 0; i < files; ++i) {
        const QByteArray id = "f" + QByteArray::number(i);
        body += (i ? "," : "") + ('"' + id + "\":{\"id\":\"" + id + "\",\"fileName\":\"" +
                                  fileName + "\",\"size\":3,\"fileType\":\"text/plain\"}");
    }
    return body + "},\"extra\":" + extra + "}";
}

QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

TEST_F(PreUploadBounds, BodiesBeyondABoundAreRefusedAndThoseWithinReachThePairingCheck)
{
    struct Case
    {
        const char *what;
        QByteArray body;
        int status;
        const char *message;
    };
    const std::vector<Case> cases = {
        // 32 levels with the body's own object.
        {"deepest allowed nesting", bodyWith(1, nested(31)), 401, "Unpaired devices"},
        {"one level deeper", bodyWith(1, nested(32)), 400, "Request body malformed"},
        {"1 MiB of nested arrays", nested(512 * 1024), 400, "Request body malformed"},
        {"most files", bodyWith(kMaxPreUploadFiles), 401, "Unpaired devices"},
        {"one file more", bodyWith(kMaxPreUploadFiles + 1), 413, "Request body too large"},
        {"longest name", bodyWith(1, "null", "nobody", QByteArray(1024 * 1024, 'n')), 401,
         "Unpaired devices"},
        {"a name one byte longer", bodyWith(1, "null", "nobody", QByteArray(1024 * 1024 + 1, 'n')),
         413, "Request body too large"},
        {"spaced out", "{\"pairId\":\"nobody\"," + QByteArray(64 * 1024, ' ') + "\"files\":{}}",
         401, "Unpaired devices"},
        {"a run of spaces too long", "{" + QByteArray(64 * 1024 + 1, '\n') + "}", 413,
         "Request body too large"},
        {"half a million tiny values", "{\"x\":[" + QByteArray("0,").repeated(500'000) + "0]}", 413,
         "Request body too large"},
        {"a paired caller within the bounds opens the session",
         bodyWith(3, "[[1]]", kPairId), 200, ""},
    };
    int caller = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case from an address of its own: the rate limit is not what is tested.
        const RawReply reply =
            post("/vondex/talvic/pre-upload", c.body,
                 QStringLiteral("127.0.0.%1").arg(c.status == 200 ? 1 : caller++));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(messageOf(reply), c.message);
    }
}

TEST_F(PreUploadBounds, ACallerThatIsNoPairedPeerIsRefusedBeforeItsLongBodyArrives)
{
    struct Case
    {
        const char *what;
        qint64 declared;
        QByteArray sent;
    };
    // Declared longer than a caller without a paired certificate may send, or sent past it
    // with more still to come: either way the refusal comes without the rest of the body.
    const QByteArray start = "{\"pairId\":\"" + QByteArray(kPairId) + "\",\"x\":\"";
    for (const Case &c : {Case{"declared too long", 16 << 20, start},
                          Case{"sent past the limit", 16 << 20,
                               start + QByteArray(kUnprovenPreUploadBodyLimit + 1, 'n')}}) {
        SCOPED_TRACE(c.what);
        auto connection = connect(QStringLiteral("127.0.0.3"), &impostorCertificate());
        connection->write(postHead("/vondex/talvic/pre-upload", c.declared) + c.sent);
        const RawReply reply = connection->reply(std::chrono::seconds(5));
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(messageOf(reply), "Unpaired devices");
    }
    EXPECT_FALSE(session());
}

TEST(PreUploadBodyDecoding, KeepsTheTextRulesOfTheBodyCharset)
{
    // A two-byte character across the 64 KiB mark, where the UTF-8 check moves on a piece.
    QByteArray valid = "{\"pairId\":\"p\",\"files\":{},\"extra\":\"";
    valid += QByteArray(64 * 1024 - 1 - valid.size(), 'x') + "\u00e9\"}";
    ASSERT_EQ(valid.mid(64 * 1024 - 1, 2), "\u00e9");
    EXPECT_TRUE(decodePreUploadBody(valid, std::nullopt).request);
    // A leading byte order mark is skipped, as when the text is decoded whole.
    EXPECT_TRUE(decodePreUploadBody("\xEF\xBB\xBF" + valid, QByteArray("UTF-8")).request);
    EXPECT_TRUE(decodePreUploadBody(bodyWith(1, "\"\xE9\""), QByteArray("ISO-8859-1")).request);
    for (const QByteArray &broken : {valid + "\xC3", QByteArray(valid).replace("\u00e9", "\xFF\xA9")})
        EXPECT_THROW(decodePreUploadBody(broken, std::nullopt), std::runtime_error);
    EXPECT_THROW(decodePreUploadBody(valid, QByteArray("no-such-charset")), std::runtime_error);
}

TEST(PreUploadBodyDecoding, StopsAtTheFirstBoundPassedInLongBodies)
{
    // Each name within its own bound, but more than 8 MiB of them together.
    const auto names = decodePreUploadBody(bodyWith(9, "null", "nobody", QByteArray(1024 * 1024, 'n')),
                                           std::nullopt);
    EXPECT_FALSE(names.request);
    EXPECT_TRUE(names.tooLarge);
    // The file list that once held the event loop for most of a minute.
    const auto files = decodePreUploadBody(bodyWith(150'000), std::nullopt);
    EXPECT_FALSE(files.request);
    EXPECT_TRUE(files.tooLarge);
}
