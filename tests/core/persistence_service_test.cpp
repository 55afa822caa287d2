#include "core/effective_port.h"
#include "core/persistence_service.h"
#include "core/settings_notifier.h"

#include "settings_fakes.h"

#include <gtest/gtest.h>

using namespace zarvelo::core;
using zarvelo::test::FakeStore;
using zarvelo::test::LogCapture;

namespace {

PersistenceService serviceOver(StoreValue values)
{
    return PersistenceService(std::make_shared<FakeStore>(std::move(values)),
                              QStringLiteral("/in"));
}

} // namespace

TEST(SettingsReaders, anEmptyStoreReadsAsEveryDefault)
{
    const SettingsState state = readSettingsState(serviceOver(StoreValue::object()));
    EXPECT_EQ(state, SettingsState{});
    EXPECT_EQ(state.deviceName, QStringLiteral("My Device"));
    EXPECT_EQ(state.port, 49284);
    EXPECT_EQ(state.multicastGroup, QStringLiteral("224.0.0.192"));
    EXPECT_EQ(state.splitSize, 236.0);
    EXPECT_TRUE(state.uploadGridView);
    EXPECT_EQ(textOf(state),
              QStringLiteral(
                  "SettingsState(deviceName: My Device, port: 49284, multicastScan: true, "
                  "mdnsScan: true, multicastGroup: 224.0.0.192, multicastPort: null, "
                  "fullNetScan: true, scanIpRange: null, themeMode: ThemeMode.system, "
                  "primaryColor: null, locale: null, autostart: true, closeToTray: true, "
                  "passwordHash: null, passwordNum: false, filePreviews: true, gridView: true, "
                  "uploadGridView: true, deleteSaved: false, overwriteExisting: false, "
                  "uploadInfo: true, blockUnpaired: false, hideUnpaired: false, "
                  "hideDeviceTypes: 0, splitSize: 236.0)"));
}

TEST(SettingsReaders, everyStoredValueReachesItsField)
{
    const SettingsState state = readSettingsState(serviceOver(StoreValue::parse(R"({
        "alias": "Kitchen", "port": 53317, "multicast_scan": false, "mdns_scan": false,
        "multicast_group": "224.0.0.167", "multicast_port": 53318, "full_net_scan": false,
        "scan_ip_range": "10.0.0.1-10.0.0.9", "theme_mode": "dark", "primary_color": 4281244325,
        "locale": "zh-Hant", "autostart": false, "close_to_tray": false,
        "password_hash": "a9993e364706816aba3e25717850c26c9cd0d89d", "password_num": true,
        "file_previews": false, "grid_view": false, "upload_grid_view": true,
        "delete_saved": true, "overwrite_existing": true, "upload_info": false,
        "block_unpaired": true, "hide_unpaired": true, "hide_device_types": 17,
        "split_size": 300.5})")));

    SettingsState expected;
    expected.deviceName = QStringLiteral("Kitchen");
    expected.port = 53317;
    expected.multicastScan = false;
    expected.mdnsScan = false;
    expected.multicastGroup = QStringLiteral("224.0.0.167");
    expected.multicastPort = 53318;
    expected.fullNetScan = false;
    expected.scanIpRange = QStringLiteral("10.0.0.1-10.0.0.9");
    expected.themeMode = ThemeMode::dark;
    expected.primaryColor = ArgbColor::fromArgb(255, 46, 154, 165);
    expected.locale = AppLocale::zhHant;
    expected.autostart = false;
    expected.closeToTray = false;
    expected.passwordHash = QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
    expected.passwordNum = true;
    expected.filePreviews = false;
    expected.gridView = false;
    expected.uploadGridView = true;
    expected.deleteSaved = true;
    expected.overwriteExisting = true;
    expected.uploadInfo = false;
    expected.blockUnpaired = true;
    expected.hideUnpaired = true;
    expected.hideDeviceTypes = 17;
    expected.splitSize = 300.5;
    EXPECT_EQ(state, expected);
    // The text form leaves the hash out: it would end up in logs.
    EXPECT_FALSE(textOf(state).contains(*expected.passwordHash));
    EXPECT_TRUE(textOf(state).contains(QStringLiteral("passwordHash: <hidden>")));
}

TEST(SettingsReaders, convertStoredTextsByExactMatchOnly)
{
    const struct
    {
        const char *json;
        ThemeMode theme;
        std::optional<AppLocale> locale;
        bool uploadGrid;
    } cases[] = {
        {R"({"theme_mode": "light", "locale": "zh-Hans"})", ThemeMode::light, AppLocale::zhHans,
         true},
        {R"({"theme_mode": "Dark", "locale": "xx"})", ThemeMode::system, std::nullopt, true},
        {R"({"theme_mode": "", "locale": "zh"})", ThemeMode::system, std::nullopt, true},
        {R"({"locale": "DE", "grid_view": false})", ThemeMode::system, std::nullopt, false},
        {R"({"locale": "de", "grid_view": false, "upload_grid_view": true})", ThemeMode::system,
         AppLocale::de, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const PersistenceService settings = serviceOver(StoreValue::parse(c.json));
        EXPECT_EQ(settings.getThemeMode(), c.theme);
        EXPECT_EQ(settings.getLocale(), c.locale);
        EXPECT_EQ(settings.getUploadGridView(), c.uploadGrid);
    }
}

// A hand-edited file must not stop the program: each value of the wrong type reads as
// its default, with a warning that names the key but never the value.
TEST(SettingsReaders, valuesOfTheWrongTypeReadAsTheirDefaultsWithAWarning)
{
    const StoreValue wrong = StoreValue::parse(R"({
        "alias": 7, "port": "53317", "multicast_scan": "no", "mdns_scan": 0,
        "multicast_group": null, "multicast_port": 1.5, "full_net_scan": [],
        "scan_ip_range": {}, "theme_mode": true, "primary_color": "red", "locale": 3,
        "autostart": "true", "close_to_tray": 1, "password_hash": 12345,
        "password_num": "yes", "file_previews": null, "grid_view": "x",
        "upload_grid_view": 2, "delete_saved": 0, "overwrite_existing": "",
        "upload_info": [], "block_unpaired": {}, "hide_unpaired": 1.0,
        "hide_device_types": "17", "split_size": "wide"})");
    LogCapture log;
    const SettingsState state = readSettingsState(serviceOver(wrong));
    EXPECT_EQ(state, SettingsState{});
    for (const auto &[key, value] : wrong.items())
        EXPECT_TRUE(
            log.allText().contains(QStringLiteral("\"%1\"").arg(QString::fromStdString(key))))
            << key;
    EXPECT_FALSE(log.allText().contains(QStringLiteral("12345")));
}

TEST(SettingsReaders, numbersOutsideTheirRangeAreHandledWithoutOverflow)
{
    const PersistenceService settings = serviceOver(StoreValue::parse(R"({
        "port": 18446744073709551615, "split_size": 800, "primary_color": -1,
        "hide_device_types": 9223372036854775807})"));
    EXPECT_EQ(settings.getPort(), 49284);
    EXPECT_EQ(settings.getSplitSize(), 800.0);
    EXPECT_EQ(settings.getPrimaryColor(), ArgbColor{0xffffffffu});
    EXPECT_EQ(settings.getHideDeviceTypes(), std::numeric_limits<qint64>::max());
}

TEST(EffectivePort, aPortOutsideOneTo65535MeansTheDefaultPort)
{
    const struct
    {
        qint64 stored;
        quint16 effective;
    } cases[] = {{0, 49284},
                 {-1, 49284},
                 {1, 1},
                 {65535, 65535},
                 {65536, 49284},
                 {53317, 53317},
                 {qint64(1) << 40, 49284},
                 {std::numeric_limits<qint64>::min(), 49284}};
    for (const auto &c : cases)
        EXPECT_EQ(effectivePort(c.stored), c.effective) << c.stored;

    // The settings keep what was stored; only the users of the port apply the rule.
    const PersistenceService settings = serviceOver(StoreValue::parse(R"({"port": 0})"));
    EXPECT_EQ(settings.getPort(), 0);
    EXPECT_EQ(effectivePort(settings.getPort()), 49284);
}

TEST(SettingsReaders, windowBoundsNeedBothValuesOfAPair)
{
    const struct
    {
        const char *json;
        bool size;
        bool position;
    } cases[] = {
        {R"({"window_width": 800, "window_height": 600.5, "window_pos_x": -10, "window_pos_y": 20})",
         true, true},
        {R"({"window_width": 800, "window_pos_x": 1, "window_pos_y": 2})", false, true},
        {R"({"window_width": 800, "window_height": 600, "window_pos_y": 2})", true, false},
        {R"({"window_width": 800, "window_height": "600"})", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const WindowBounds bounds = serviceOver(StoreValue::parse(c.json)).getWindowBounds();
        EXPECT_EQ(bounds.size.has_value(), c.size);
        EXPECT_EQ(bounds.position.has_value(), c.position);
    }
    const WindowBounds full = serviceOver(StoreValue::parse(cases[0].json)).getWindowBounds();
    EXPECT_EQ(*full.size, QSizeF(800, 600.5));
    EXPECT_EQ(*full.position, QPointF(-10, 20));
}

TEST(SettingsReaders, theIdentityFailsToReadWhenOneOfItsKeysIsMissing)
{
    EXPECT_THROW(
        serviceOver(StoreValue::parse(R"({"key": "a", "cert": "b"})")).getSecurityContext(),
        SecurityError);
    EXPECT_THROW(serviceOver(StoreValue::parse(R"({"key": "a", "cert": "b", "fingerprint": 1})"))
                     .getSecurityContext(),
                 SecurityError);
    EXPECT_EQ(
        serviceOver(StoreValue::parse(R"({"key": "a", "cert": "b", "fingerprint": "c"})"))
            .getSecurityContext(),
        (StoredSecurityContext{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(SettingsReaders, aTextListSkipsEntriesThatAreNotTexts)
{
    LogCapture log;
    const PersistenceService settings =
        serviceOver(StoreValue::parse(R"({"files": ["a", 1, null, "b"], "devices": "x"})"));
    EXPECT_EQ(settings.readTextList(QStringLiteral("files")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(settings.readTextList(QStringLiteral("devices")), std::nullopt);
    EXPECT_EQ(log.warnings(), 3);
}

TEST(SettingsReaders, aDamagedHistoryOrFavouriteEntryIsSkippedAndTheRestKept)
{
    const char *history = R"({"id": "%1", "fileName": "a.txt", "fileType": "text", "fileSize": 3,
                              "timestamp": "2024-05-01T09:30:00.000Z"})";
    const char *favorite = R"({"id": "%1", "fingerprint": "ab", "ip": "10.0.0.2", "port": 53317,
                               "alias": "Desk", "deviceType": "linux"})";
    StoreValue values = StoreValue::object();
    values["files"] = {QString::fromLatin1(history).arg(1).toStdString(), "{\"id\": \"2\"", "[]",
                       QString::fromLatin1(history).arg(3).toStdString()};
    values["devices"] = {QString::fromLatin1(favorite).arg(1).toStdString(),
                         R"({"id": "2", "ip": "10.0.0.3"})", "not json",
                         QString::fromLatin1(favorite).arg(4).toStdString()};
    LogCapture log;
    const PersistenceService settings = serviceOver(values);

    const std::vector<HistoryEntry> entries = settings.getHistory();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, QStringLiteral("1"));
    EXPECT_EQ(entries[1].id, QStringLiteral("3"));
    EXPECT_TRUE(entries[1].unread);

    const std::vector<FavoriteDevice> favorites = settings.getFavorites();
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites[0].id, QStringLiteral("1"));
    EXPECT_EQ(favorites[1].id, QStringLiteral("4"));
    EXPECT_EQ(favorites[1].deviceType, DeviceType::linux);

    EXPECT_EQ(log.warnings(), 4);
    EXPECT_TRUE(serviceOver(StoreValue::object()).getHistory().empty());
    EXPECT_TRUE(serviceOver(StoreValue::object()).getFavorites().empty());
}
