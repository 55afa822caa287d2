#include "core/device.h"
#include "core/favorite_device.h"
#include "core/history_entry.h"
#include "core/log_entry.h"
#include "core/stored_security_context.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace zarvelo::core;

namespace {

HistoryEntry sampleEntry()
{
    return HistoryEntry{QStringLiteral("h1"),
                        QStringLiteral("report.pdf"),
                        FileType::pdf,
                        2048,
                        QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC),
                        QStringLiteral("fp"),
                        std::nullopt,
                        true};
}

FavoriteDevice sampleFavorite()
{
    FavoriteDevice device;
    device.id = QStringLiteral("d1");
    device.fingerprint = QStringLiteral("fp");
    device.ip = QStringLiteral("192.168.1.5");
    device.port = 49284;
    device.alias = QStringLiteral("Laptop");
    device.deviceType = DeviceType::linux;
    device.editedAlias = QStringLiteral("Work laptop");
    return device;
}

} // namespace

TEST(HistoryEntryJson, isStoredWithEveryKeyInOrderAndNullForNoneAndReadsBackEqual)
{
    const HistoryEntry entry = sampleEntry();
    const QString text = encodeHistoryEntry(entry);
    EXPECT_EQ(text, QStringLiteral(R"({"id":"h1","fileName":"report.pdf","fileType":"pdf",)"
                                   R"("fileSize":2048,"timestamp":"2024-05-01T09:30:00.000Z",)"
                                   R"("fingerprint":"fp","alias":null,"unread":true})"));
    EXPECT_EQ(decodeHistoryEntry(text), entry);
}

TEST(HistoryEntryJson, olderStoredTextsReadWithDefaultsAndNumericTimestamps)
{
    const HistoryEntry entry = decodeHistoryEntry(QStringLiteral(
        R"({"id":"h","fileName":"a","fileType":"banana","fileSize":1,"timestamp":1714555800000})"));
    EXPECT_TRUE(entry.unread);
    EXPECT_EQ(entry.fingerprint, std::nullopt);
    EXPECT_EQ(entry.alias, std::nullopt);
    EXPECT_EQ(entry.fileType, FileType::other);
    EXPECT_EQ(entry.timestamp.toMSecsSinceEpoch(), 1714555800000);
    EXPECT_EQ(entry.timestamp.timeSpec(), Qt::LocalTime);

    // Times written with an offset or with microseconds still name the same moment.
    const auto at = [](const char *time) {
        return decodeHistoryEntry(
                   QStringLiteral(R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,)"
                                  R"("timestamp":"%1"})")
                       .arg(QLatin1String(time)))
            .timestamp.toMSecsSinceEpoch();
    };
    EXPECT_EQ(at("2024-05-01T09:30:00.000Z"), 1714555800000);
    EXPECT_EQ(at("2024-05-01T11:30:00.000+02:00"), 1714555800000);
    EXPECT_EQ(at("2024-05-01T09:30:00.123456Z"), 1714555800123);
}

TEST(HistoryEntryJson, brokenStoredTextsFailNamingTheKey)
{
    const std::pair<const char *, const char *> cases[] = {
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1})", "timestamp"},
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,"timestamp":"yesterday"})",
         "timestamp"},
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,"timestamp":true})",
         "timestamp"},
        {R"({"id":"h","fileName":"a","fileType":"pdf","timestamp":0})", "fileSize"},
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,"timestamp":0,"unread":"no"})",
         "unread"},
        {R"(not json)", ""},
        {R"("a text")", ""},
        // A number beyond a double is refused as bad JSON, not as the parser's own error.
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1e400,"timestamp":0})", ""},
        // Times whose UTC year has not four digits would not read back once written.
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,"timestamp":-62135596801000})",
         "timestamp"},
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,"timestamp":253402300800000})",
         "timestamp"},
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,)"
         R"("timestamp":"9999-12-31T23:00:00.000-05:00"})",
         "timestamp"},
        {R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,)"
         R"("timestamp":"0001-01-01T00:00:00.000+01:00"})",
         "timestamp"},
    };
    for (const auto &[text, key] : cases) {
        try {
            decodeHistoryEntry(QString::fromUtf8(text));
            ADD_FAILURE() << "decoded " << text;
        } catch (const RecordDecodeError &error) {
            EXPECT_EQ(error.record(), "HistoryEntry");
            EXPECT_EQ(error.key(), key) << text;
        }
    }
}

TEST(HistoryEntryEquality, entriesThatDifferOnlyInUnreadAreDifferent)
{
    const HistoryEntry read = sampleEntry().withUnread(false);
    EXPECT_NE(read, sampleEntry());
    EXPECT_EQ(sampleEntry(), sampleEntry());
    EXPECT_EQ(std::hash<HistoryEntry>{}(sampleEntry()), std::hash<HistoryEntry>{}(sampleEntry()));
    // A local and a UTC time of the same moment are the same entry.
    HistoryEntry local = sampleEntry();
    local.timestamp = local.timestamp.toLocalTime();
    EXPECT_EQ(local, sampleEntry());
    EXPECT_EQ(std::hash<HistoryEntry>{}(local), std::hash<HistoryEntry>{}(sampleEntry()));
}

TEST(FavoriteDeviceJson, aStoredFavouriteWithoutOptionalKeysReadsWithItsDefaults)
{
    const FavoriteDevice device = favoriteFromJson(QStringLiteral(
        R"({"id":"d","fingerprint":"f","ip":"10.0.0.2","port":49284,"alias":"A",)"
        R"("deviceType":"linux"})"));
    EXPECT_TRUE(device.allowUpload);
    EXPECT_TRUE(device.allowOverwrite);
    EXPECT_FALSE(device.hideDevice);
    EXPECT_EQ(device.pairId, std::nullopt);
    EXPECT_EQ(device.editedAlias, std::nullopt);
    EXPECT_EQ(device.deviceModel, std::nullopt);
    EXPECT_EQ(device.deviceType, DeviceType::linux);

    const FavoriteDevice capital = favoriteFromJson(QStringLiteral(
        R"({"id":"d","fingerprint":"f","ip":"10.0.0.2","port":49284,"alias":"A",)"
        R"("deviceType":"Linux"})"));
    EXPECT_EQ(capital.deviceType, DeviceType::unknown);
}

TEST(HistoryEntryJson, everyTimeThatReadsIsWrittenInAFormThatReadsBack)
{
    // The first and last milliseconds of years 1 and 9999, UTC, as numbers and as texts.
    const char *times[] = {"-62135596800000", "253402300799999",
                           R"("0001-01-01T00:00:00.000Z")", R"("9999-12-31T23:59:59.999Z")",
                           R"("9999-12-31T20:00:00.000-03:00")"};
    for (const char *time : times) {
        SCOPED_TRACE(time);
        const HistoryEntry entry = decodeHistoryEntry(
            QStringLiteral(R"({"id":"h","fileName":"a","fileType":"pdf","fileSize":1,)"
                           R"("timestamp":%1})")
                .arg(QLatin1String(time)));
        EXPECT_EQ(decodeHistoryEntry(encodeHistoryEntry(entry)), entry);
    }
}

TEST(FavoriteDeviceJson, roundTripsWithEveryKeyWrittenInOrder)
{
    const FavoriteDevice device = sampleFavorite();
    EXPECT_EQ(favoriteToJson(device),
              QStringLiteral(R"({"id":"d1","fingerprint":"fp","ip":"192.168.1.5","port":49284,)"
                             R"("alias":"Laptop","deviceType":"linux","deviceModel":null,)"
                             R"("pairId":null,"allowUpload":true,"allowOverwrite":true,)"
                             R"("hideDevice":false,"editedAlias":"Work laptop"})"));
    EXPECT_EQ(favoriteFromJson(favoriteToJson(device)), device);
    EXPECT_THROW(favoriteFromJson(QStringLiteral(
                     R"({"id":"d","ip":"x","port":1,"alias":"A","deviceType":"linux"})")),
                 RecordDecodeError);
    EXPECT_THROW(favoriteFromJson(QStringLiteral(
                     R"({"id":"d","fingerprint":"f","ip":"x","port":1e400,"alias":"A",)"
                     R"("deviceType":"linux"})")),
                 RecordDecodeError);
}

TEST(FavoriteDeviceCopy, passingNoneClearsANullableFieldAndUnnamedFieldsAreKept)
{
    const FavoriteDevice device = sampleFavorite();
    const FavoriteDevice cleared = device.withEditedAlias(std::nullopt);
    EXPECT_EQ(cleared.editedAlias, std::nullopt);
    EXPECT_EQ(device.editedAlias, QStringLiteral("Work laptop"));

    const FavoriteDevice renamed = device.withAlias(QStringLiteral("New")).withHideDevice(true);
    EXPECT_EQ(renamed.editedAlias, QStringLiteral("Work laptop"));
    EXPECT_EQ(renamed.alias, QStringLiteral("New"));
    EXPECT_TRUE(renamed.hideDevice);
    EXPECT_EQ(renamed.withAlias(device.alias).withHideDevice(false), device);
}

TEST(RecordTextForm, listsTheTypeNameAndEveryFieldInTableOrder)
{
    const Device device{QStringLiteral("192.168.1.9"), 49284,        QStringLiteral("ab12"),
                        QStringLiteral("Desk"),        std::nullopt, DeviceType::windows};
    EXPECT_EQ(textOf(device), QStringLiteral("Device(ip: 192.168.1.9, port: 49284, fingerprint: "
                                             "ab12, alias: Desk, deviceModel: null, deviceType: "
                                             "DeviceType.windows)"));

    const LogEntry line{QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 5), Qt::UTC),
                        QStringLiteral("[TCP] hi")};
    EXPECT_EQ(textOf(line),
              QStringLiteral("LogEntry(timestamp: 2024-05-01T09:30:00.005Z, log: [TCP] hi)"));
}

TEST(RecordTextForm, neverShowsThePrivateKey)
{
    const StoredSecurityContext identity{QStringLiteral("-----BEGIN PRIVATE KEY-----secret"),
                                         QStringLiteral("CERT"), QStringLiteral("fp")};
    const QString text = textOf(identity);
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("StoredSecurityContext(privateKey: ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("certificate: CERT, certificateHash: fp)")));
}

TEST(RecordHash, equalRecordsHashEquallyAndDifferentOnesUsuallyDiffer)
{
    std::unordered_set<FavoriteDevice> set;
    set.insert(sampleFavorite());
    set.insert(sampleFavorite());
    set.insert(sampleFavorite().withPort(1));
    set.insert(sampleFavorite().withPairId(QStringLiteral("")));
    set.insert(sampleFavorite().withPairId(std::nullopt));
    EXPECT_EQ(set.size(), 3u);
}

TEST(Enumerations, readByExactNameWithFallbacksAndPrintWithTheirTypeName)
{
    EXPECT_EQ(deviceTypeFromName(QStringLiteral("thisDevice")), DeviceType::thisDevice);
    EXPECT_EQ(deviceTypeFromName(QStringLiteral("ANDROID")), DeviceType::unknown);
    EXPECT_EQ(fileTypeFromName(QStringLiteral("apk")), FileType::apk);
    EXPECT_EQ(fileTypeFromName(QStringLiteral("movie")), FileType::other);
    EXPECT_EQ(enumText(SessionStatus::finishedWithErrors),
              QStringLiteral("SessionStatus.finishedWithErrors"));
    EXPECT_EQ(sessionStatusWord(SessionStatus::finishedWithErrors),
              QStringLiteral("finished-with-errors"));
    EXPECT_EQ(sessionStatusWord(SessionStatus::canceledBySender),
              QStringLiteral("canceled-by-sender"));
    EXPECT_EQ(sessionStatusWord(SessionStatus::canceledByReceiver),
              QStringLiteral("canceled-by-receiver"));
    EXPECT_EQ(apiRoutePath(ApiRoute::info), QStringLiteral("/vondex/talvic/info"));
    EXPECT_EQ(apiRoutePath(ApiRoute::show), QStringLiteral("/vondex/talvic/show"));
    EXPECT_EQ(deviceTypeBit(DeviceType::linux), 16);
}
