/*
 * Checks how a FileDto is written to JSON, read back and compared. toMap() takes the wire type
 * from the file name and not from the fileType field, while fromMap() turns the received text into
 * a kind, so a round trip can change fileType. Most tests start from the record built by
 * fileNamed() and vary a single aspect of it. Values that cannot be decoded end in a
 * RecordDecodeError that names the record and the key.
 */
#include "core/file_dto.h"

#include <gtest/gtest.h>

using namespace zarvelo::core;

namespace {

// The kind is other whatever the name, so a more exact type in the JSON can only come from the
// name. All optional values stay empty.
FileDto fileNamed(const QString &name)
{
    FileDto file;
    file.id = QStringLiteral("id1");
    file.fileName = name;
    file.size = 10;
    file.fileType = FileType::other;
    return file;
}

} // namespace

TEST(FileDtoJson, aFileWithoutOptionalValuesIsWrittenWithExactlyFourKeys)
{
    const Json json = fileNamed(QStringLiteral("a.txt")).toMap();
    // Comparing the dumped text also fixes the order of the keys, and shows that absent values are
    // left out instead of being written as null.
    EXPECT_EQ(json.dump(), R"({"id":"id1","fileName":"a.txt","size":10,"fileType":"text/plain"})");
}

TEST(FileDtoJson, optionalValuesAreWrittenInOrderOnlyWhenPresent)
{
    FileDto file = fileNamed(QStringLiteral("a.txt"));
    file.preview = QStringLiteral("hello");
    file.alias = QStringLiteral("Desk");
    // Set after alias but written before it: the order in the JSON does not follow the order of
    // assignment. The value needs more than 32 bits.
    file.timestamp = 1700000000000;
    EXPECT_EQ(file.toMap().dump(), R"({"id":"id1","fileName":"a.txt","size":10,)"
                                   R"("fileType":"text/plain","preview":"hello",)"
                                   R"("timestamp":1700000000000,"alias":"Desk"})");
    const FileDto back = FileDto::fromMap(file.toMap());
    EXPECT_EQ(back.preview, file.preview);
    EXPECT_EQ(back.timestamp, file.timestamp);
    EXPECT_EQ(back.alias, file.alias);
    EXPECT_EQ(back.hash, std::nullopt);
    // The record started as other; "a.txt" was written as text/plain, and that reads back as text.
    EXPECT_EQ(back.fileType, FileType::text);
}

TEST(FileDtoJson, theWireTypeComesFromTheFileNameAndReadsBackAsItsKind)
{
    struct Case
    {
        const char *name;
        const char *mime;
        FileType kind;
    };
    // Upper and lower case make no difference in the extension, and only the part after the last
    // dot counts: "archive.tar.gz" is looked up as gz. A trailing dot leaves nothing to look up
    // and gives the general binary type.
    const Case cases[] = {
        {"Setup.APK", "application/vnd.android.package-archive", FileType::apk},
        {"notes", "application/octet-stream", FileType::other},
        {"holiday.JPG", "image/jpeg", FileType::image},
        {"clip.mp4", "video/mp4", FileType::video},
        {"song.aac", "audio/aac", FileType::audio},
        {"paper.pdf", "application/pdf", FileType::pdf},
        {"trailing.", "application/octet-stream", FileType::other},
        {"archive.tar.gz", "application/gzip", FileType::other},
        // No dot: the whole name is the lookup key, unchanged.
        {"apk", "application/vnd.android.package-archive", FileType::apk},
    };
    for (const Case &c : cases) {
        const FileDto file = fileNamed(QString::fromUtf8(c.name));
        const Json json = file.toMap();
        EXPECT_EQ(json["fileType"], c.mime) << c.name;
        EXPECT_EQ(FileDto::fromMap(json).fileType, c.kind) << c.name;
    }
}

TEST(FileDtoJson, receivedTypeTextsReadAsMimeTypesOrAsKindNames)
{
    struct Case
    {
        const char *text;
        FileType kind;
    };
    // Received texts are matched exactly, case included. A MIME type counts by its full prefix up
    // to the slash, so "audiox/aac" is not audio, and a parameter after application/pdf makes it
    // other. A text without a slash is compared with the kind names. Unknown texts never fail;
    // they become other.
    const Case cases[] = {
        {"image/png", FileType::image},
        {"audio/aac", FileType::audio},
        {"text/plain", FileType::text},
        {"application/pdf", FileType::pdf},
        {"application/pdf; charset=x", FileType::other},
        {"Image/png", FileType::other},
        {"audiox/aac", FileType::other},
        {"video", FileType::video},
        {"Video", FileType::other},
        {"apk", FileType::apk},
        {"", FileType::other},
    };
    for (const Case &c : cases) {
        Json json = fileNamed(QStringLiteral("x")).toMap();
        // Replaces what toMap() derived from the name, so the kind can come only from this text.
        json["fileType"] = c.text;
        EXPECT_EQ(FileDto::fromMap(json).fileType, c.kind) << c.text;
    }
}

TEST(FileDtoJson, valuesOfTheWrongJsonTypeFailNamingTheKey)
{
    // Nothing is converted: a size of 1.5 or "1" is refused, not rounded or parsed. A missing
    // required key fails like one of the wrong type, and an optional key that is present must have
    // the right type too.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"id":"a","fileName":"x","size":1.5,"fileType":"image/png"})", "size"},
        {R"({"id":"a","fileName":"x","size":"1","fileType":"image/png"})", "size"},
        {R"({"id":"a","fileName":5,"size":1,"fileType":"image/png"})", "fileName"},
        {R"({"id":"a","fileName":"x","size":1,"fileType":3})", "fileType"},
        {R"({"id":"a","fileName":"x","size":1})", "fileType"},
        {R"({"fileName":"x","size":1,"fileType":"image/png"})", "id"},
        {R"({"id":"a","fileName":"x","size":1,"fileType":"image/png","hash":1})", "hash"},
        {R"({"id":"a","fileName":"x","size":1,"fileType":"image/png","timestamp":"now"})",
         "timestamp"},
    };
    for (const auto &[body, key] : cases) {
        try {
            FileDto::fromMap(Json::parse(body));
            // Reached only when decoding did not throw. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "decoded " << body;
        } catch (const RecordDecodeError &error) {
            EXPECT_EQ(error.record(), "FileDto");
            EXPECT_EQ(error.key(), key) << body;
        }
    }
}

TEST(FileDtoEquality, onlyIdNameSizeTypeHashAndPreviewMakeTwoFilesDifferent)
{
    const FileDto a = fileNamed(QStringLiteral("a.txt"));
    FileDto b = a;
    b.timestamp = 5;
    b.fingerprint = QStringLiteral("fp");
    b.alias = QStringLiteral("Other");
    EXPECT_EQ(a, b);
    // Equal records must hash alike, or hashed containers would keep both. The hash therefore has
    // to leave out the same three fields as the comparison.
    EXPECT_EQ(std::hash<FileDto>{}(a), std::hash<FileDto>{}(b));

    FileDto c = a;
    // An absent preview and a present one already count as different.
    c.preview = QStringLiteral("text");
    EXPECT_NE(a, c);
    FileDto d = a;
    d.size = 11;
    EXPECT_NE(a, d);
}
