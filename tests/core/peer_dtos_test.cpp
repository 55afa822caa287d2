/*
 * Checks the records exchanged with other devices as JSON: which keys are written and in which
 * order, how missing or odd values are read, and how a malformed body is reported. Each record is
 * turned into Json with toMap and read back with fromMap, or with decodePairDto for a pairing, and
 * many tests compare the result with the record they began with. The exact key names and their
 * order are pinned down here, so a change to either shows up as a failure.
 */
#include "core/peer_dtos.h"

#include <gtest/gtest.h>

using namespace zarvelo::core;

namespace {

// Collects the keys in the object's own iteration order, so comparing the result checks the order
// as well as the names.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Sets only these four fields; the others keep their defaults.
FileDto sampleFile(const QString &name = QStringLiteral("photo.jpg"))
{
    FileDto file;
    file.id = QStringLiteral("f1");
    file.fileName = name;
    file.size = 1234;
    file.fileType = FileType::image;
    return file;
}

} // namespace

TEST(PeerDtos, registerDtoWritesEverySixKeysInOrderWithNullsForMissingValues)
{
    RegisterDto dto;
    dto.alias = QStringLiteral("Kitchen");
    dto.deviceType = DeviceType::linux;
    dto.fingerprint = QStringLiteral("abc");

    const Json json = dto.toMap();

    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"alias", "deviceModel", "deviceType",
                                                      "fingerprint", "port", "version"}));
    // The version was not set above, so F10 is the default of the record. The two raw literals
    // join into one string.
    EXPECT_EQ(json.dump(), R"({"alias":"Kitchen","deviceModel":null,"deviceType":"linux",)"
                           R"("fingerprint":"abc","port":null,"version":"F10"})");
    EXPECT_EQ(RegisterDto::fromMap(json), dto);
}

TEST(PeerDtos, registerDtoWithoutPortAndTypeBecomesADeviceAtTheAddressItWasReachedOn)
{
    // The extra key is one the record does not know; it must be ignored and not fail the decoding.
    const auto dto = RegisterDto::fromMap(
        Json::parse(R"({"alias":"Phone","fingerprint":"ff","version":"F10","extra":1})"));

    EXPECT_EQ(dto.port, std::nullopt);
    // A missing type stays empty in the record and becomes unknown only in toDevice, so the record
    // still tells a missing type from an unrecognised one.
    EXPECT_EQ(dto.deviceType, std::nullopt);
    // The port given here is only a fallback: it is used because the body has none, while the body
    // with port 5000 below keeps its own.
    const Device device = dto.toDevice(QStringLiteral("192.168.1.20"), 49284);
    EXPECT_EQ(device.ip, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(device.port, 49284);
    EXPECT_EQ(device.deviceType, DeviceType::unknown);
    EXPECT_EQ(device.alias, QStringLiteral("Phone"));

    const auto withPort = RegisterDto::fromMap(Json::parse(
        R"({"alias":"Phone","fingerprint":"ff","version":"F10","port":5000,"deviceType":"ios"})"));
    EXPECT_EQ(withPort.toDevice(QStringLiteral("10.0.0.2"), 49284).port, 5000);
    EXPECT_EQ(withPort.toDevice(QStringLiteral("10.0.0.2"), 49284).deviceType, DeviceType::ios);
}

TEST(PeerDtos, unknownDeviceTypeNamesReadAsUnknown)
{
    // Each entry is raw JSON, quotes included. Names are matched with their case, so "Linux" is
    // not known, and values that are not text also read as unknown where other fields would fail.
    for (const char *name : {R"("toaster")", R"("Linux")", "42", "true"}) {
        const auto dto = RegisterDto::fromMap(Json::parse(
            std::string(R"({"alias":"a","fingerprint":"f","version":"F10","deviceType":)") + name +
            "}"));
        EXPECT_EQ(dto.deviceType, DeviceType::unknown) << name;
    }
}

// Bodies come from other machines: every malformed one must fail cleanly and say
// which record and key were wrong.
TEST(PeerDtos, malformedBodiesFailWithAnErrorNamingTheRecordAndKey)
{
    struct Case
    {
        const char *body;
        std::string record;
        // Stays empty when the body as a whole is wrong, as with an array in place of an object.
        std::string key;
        std::function<void(const Json &)> decode;
    };
    // These wrappers drop the decoded value, which gives the different decoders one common
    // signature for the table.
    const auto reg = [](const Json &j) { RegisterDto::fromMap(j); };
    const auto pair = [](const Json &j) { decodePairDto(j); };
    const auto notify = [](const Json &j) { NotifyDto::fromMap(j); };
    const auto pre = [](const Json &j) { PreUploadRequestDto::fromMap(j); };
    const auto resp = [](const Json &j) { PreUploadResponseDto::fromMap(j); };
    // The error names the innermost record that failed. An info that is text is the fault of
    // PairDto, while an info object without a fingerprint is reported as RegisterDto. A null and a
    // missing alias fail alike, and a port must be a whole number in range: "80", 80.5 and
    // 99999999999 are all refused.
    const std::vector<Case> cases = {
        {R"({"alias":null,"fingerprint":"f","version":"F10"})", "RegisterDto", "alias", reg},
        {R"({"fingerprint":"f","version":"F10"})", "RegisterDto", "alias", reg},
        {R"({"alias":"a","fingerprint":"f","version":"F10","port":"80"})", "RegisterDto", "port",
         reg},
        {R"({"alias":"a","fingerprint":"f","version":"F10","port":80.5})", "RegisterDto", "port",
         reg},
        {R"({"alias":"a","fingerprint":"f","version":"F10","port":99999999999})", "RegisterDto",
         "port", reg},
        {R"({"alias":7,"fingerprint":"f","version":"F10"})", "RegisterDto", "alias", reg},
        {R"([1,2])", "RegisterDto", "", reg},
        {R"({"pairId":"p"})", "PairDto", "info", pair},
        {R"({"pairId":"p","info":"x"})", "PairDto", "info", pair},
        {R"({"pairId":"p","info":{"alias":"a","version":"F10"}})", "RegisterDto", "fingerprint",
         pair},
        {R"({"pairId":"p","code":"1"})", "NotifyDto", "code", notify},
        {R"({"pairId":"p","files":[]})", "PreUploadRequestDto", "files", pre},
        {R"({"pairId":"p","files":{"a":{"id":"a","fileName":"x","fileType":"image/png"}}})",
         "FileDto", "size", pre},
        {R"({"pairId":"p","files":{},"overwriteFiles":"yes"})", "PreUploadRequestDto",
         "overwriteFiles", pre},
        {R"({"sessionId":"s","files":{"a":1}})", "PreUploadResponseDto", "files", resp},
        {R"({"files":{}})", "PreUploadResponseDto", "sessionId", resp},
    };
    for (const Case &c : cases) {
        try {
            // The bodies are all valid JSON, so the failure comes from the decoder and not from
            // the parser. An exception of another type would escape the catch below and fail the
            // test.
            c.decode(Json::parse(c.body));
            ADD_FAILURE() << "decoded " << c.body;
        } catch (const RecordDecodeError &error) {
            EXPECT_EQ(error.record(), c.record) << c.body;
            EXPECT_EQ(error.key(), c.key) << c.body;
            EXPECT_NE(std::string(error.what()).find(c.record), std::string::npos);
        }
    }
}

TEST(PeerDtos, preUploadRequestWritesThePasswordKeyWithThreeSAndNullsForAbsentValues)
{
    PreUploadRequestDto dto;
    dto.pairId = QStringLiteral("p1");
    FileDto second = sampleFile(QStringLiteral("b.png"));
    second.id = QStringLiteral("f2");
    // f2 goes in before f1, so output sorted by key would not match the order expected below.
    dto.files.insert_or_assign(QStringLiteral("f2"), second);
    dto.files.insert_or_assign(QStringLiteral("f1"), sampleFile(QStringLiteral("a.png")));

    const Json json = dto.toMap();
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"pairId", "files", "passswordHash", "overwriteFiles"}));
    EXPECT_TRUE(json["passswordHash"].is_null());
    EXPECT_TRUE(json["overwriteFiles"].is_null());
    // The files keep the order in which they were offered.
    EXPECT_EQ(keysOf(json["files"]), (std::vector<std::string>{"f2", "f1"}));

    // The nulls written for absent values read back as absent, or the records would not be equal.
    const auto back = PreUploadRequestDto::fromMap(json);
    EXPECT_EQ(back, dto);

    // The usual spelling with two s is just an unknown key here, so the hash stays empty.
    // Correcting the key in the record would change what is sent to and accepted from other
    // devices.
    const auto bare = PreUploadRequestDto::fromMap(
        Json::parse(R"({"pairId":"p","files":{},"passwordHash":"abc"})"));
    EXPECT_EQ(bare.passwordHash, std::nullopt);
    EXPECT_EQ(bare.overwriteFiles, std::nullopt);

    const auto withHash = PreUploadRequestDto::fromMap(
        Json::parse(R"({"pairId":"p","files":{},"passswordHash":"abc","overwriteFiles":true})"));
    EXPECT_EQ(withHash.passwordHash, QStringLiteral("abc"));
    EXPECT_EQ(withHash.overwriteFiles, true);
    // The text form shows that a hash is present but not its value, so it does not end up wherever
    // the text is printed.
    EXPECT_EQ(textOf(withHash), QStringLiteral("PreUploadRequestDto(pairId: p, files: {}, "
                                               "passswordHash: <hidden>, overwriteFiles: true)"));
}

TEST(PeerDtos, pairAndNotifyAndResponseBodiesRoundTrip)
{
    PairDto pair{RegisterDto{QStringLiteral("A"), QStringLiteral("Pixel"), DeviceType::android,
                             QStringLiteral("fp"), 53317, QStringLiteral("F10")},
                 QStringLiteral("pair-1")};
    EXPECT_EQ(keysOf(pair.toMap()), (std::vector<std::string>{"info", "pairId"}));
    // Goes through text and the parser, as a body from another device would, and not only through
    // the Json object.
    EXPECT_EQ(decodePairDto(Json::parse(pair.toMap().dump())), pair);

    NotifyDto notify{QStringLiteral("p"), 3, std::nullopt};
    // An absent text is written as null and its key is kept.
    EXPECT_EQ(notify.toMap().dump(), R"({"pairId":"p","code":3,"text":null})");
    EXPECT_EQ(NotifyDto::fromMap(notify.toMap()), notify);

    PreUploadResponseDto response{QStringLiteral("s1"),
                                  {{QStringLiteral("f1"), QStringLiteral("t1")}}};
    EXPECT_EQ(response.toMap().dump(), R"({"sessionId":"s1","files":{"f1":"t1"}})");
    EXPECT_EQ(PreUploadResponseDto::fromMap(response.toMap()), response);
}

TEST(PeerDtos, aMapOfManyFilesIsWrittenWithEachKeyOnceInItsOrder)
{
    PreUploadResponseDto response;
    response.sessionId = QStringLiteral("s1");
    for (int i = 0; i < 1000; ++i)
        response.files.insert_or_assign(QStringLiteral("f%1").arg(i), QStringLiteral("t%1").arg(i));
    const Json written = response.toMap();
    // Refers into written, which therefore has to be a named variable that outlives it.
    const Json &files = written.at("files");
    // Exactly 1000 members means that no key was written twice.
    ASSERT_EQ(files.size(), 1000u);
    EXPECT_EQ(files.begin().key(), "f0");
    EXPECT_EQ((--files.end()).key(), "f999");
    EXPECT_EQ(PreUploadResponseDto::fromMap(Json::parse(written.dump())), response);

    // Two keys that are no valid text share one UTF-8 form: the object keeps one member,
    // holding the later value, as a lookup by key would.
    PreUploadResponseDto broken;
    broken.sessionId = QStringLiteral("s2");
    // Each key is half of a surrogate pair. They differ as QString, so the map holds two entries,
    // although the object can hold only one.
    broken.files.insert_or_assign(QString(QChar(0xD800)), QStringLiteral("first"));
    broken.files.insert_or_assign(QString(QChar(0xDC00)), QStringLiteral("second"));
    // Takes a copy, because the object returned by toMap is gone at the end of this statement and
    // a reference into it would dangle.
    const Json brokenFiles = broken.toMap().at("files");
    ASSERT_EQ(brokenFiles.size(), 1u);
    EXPECT_EQ(brokenFiles.begin().value(), "second");
}
