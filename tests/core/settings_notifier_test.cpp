/*
 * Pins the contract between the settings notifier, the store below it and the state its listeners
 * see: a setter writes the store first and changes the state after, so the state equals what
 * readSettingsState reads back. Two tables of setter cases drive the shared checks for success,
 * removal and failure, each case on a new Fixture. Tests on a slow language switch, a second start
 * or a real file build the notifier by hand. Anything a test wants in the starting state has to be
 * stored before the notifier is made, which in a Fixture is the first call of settings().
 */
#include "core/json_file_store.h"
#include "core/password_hash.h"
#include "core/settings_keys.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"

#include "settings_fakes.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace zarvelo::core;
using zarvelo::test::await;
using zarvelo::test::FakeStore;
using zarvelo::test::RecordingLocalePort;
using zarvelo::test::sharedTestIdentity;

namespace {

// Gives a test one notifier on an empty store, along with the pieces beneath it so their contents
// can be checked directly. The members are built from top to bottom, and `persistence` takes
// `store`, so `store` has to stay above it.
struct Fixture
{
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<PersistenceService> persistence =
        std::make_shared<PersistenceService>(store, QStringLiteral("/in"));
    std::shared_ptr<RecordingLocalePort> port = std::make_shared<RecordingLocalePort>();
    StateContainer container;

    Fixture()
    {
        // Both have to be supplied before settings() runs, because making the notifier reads them
        // from the container.
        container.supply(persistenceProvider, persistence);
        container.supply(localePortProvider, std::shared_ptr<LocalePort>(port));
    }
    SettingsNotifier &settings() { return container.read(settingsProvider); }
    // Asks the store itself and not the persistence layer, so no default can hide a missing key.
    std::optional<StoreValue> stored(const char *key) const { return store->value(key); }
};

using Setter = std::function<QCoro::Task<>(SettingsNotifier &)>;

// One row of a table. The call is kept as a function so that the same row can run against a new
// notifier in each test.
struct SetterCase
{
    const char *name;
    Setter run;
    const char *key;
    std::optional<StoreValue> stored; // none: the key must be absent afterwards
    // Should be false for the starting state, or the case would prove nothing.
    std::function<bool(const SettingsState &)> stateHolds;
};

// Each value must differ from what an empty store gives, as the test on success expects exactly
// one notification: port 53317 works because the default is 49284, and setting 49284 would notify
// no one. The password is not in this table because it writes two keys, and a row can name only
// one.
std::vector<SetterCase> setterCases()
{
    using S = SettingsNotifier;
    using St = const SettingsState &;
    // The stored form is not always the argument's: the theme goes in as its name, the language as
    // a tag such as zh-Hans, the colour as one number and the device types as a bit mask.
    return {
        {"device name", [](S &s) { return s.setDeviceName(QStringLiteral("Kitchen")); }, "alias",
         StoreValue("Kitchen"), [](St s) { return s.deviceName == QStringLiteral("Kitchen"); }},
        {"port", [](S &s) { return s.setPort(53317); }, "port", StoreValue(53317),
         [](St s) { return s.port == 53317; }},
        {"multicast scan", [](S &s) { return s.setMulticastScan(false); }, "multicast_scan",
         StoreValue(false), [](St s) { return !s.multicastScan; }},
        {"mdns scan", [](S &s) { return s.setMdnsScan(false); }, "mdns_scan", StoreValue(false),
         [](St s) { return !s.mdnsScan; }},
        {"multicast group", [](S &s) { return s.setMulticastGroup(QStringLiteral("224.0.0.1")); },
         "multicast_group", StoreValue("224.0.0.1"),
         [](St s) { return s.multicastGroup == QStringLiteral("224.0.0.1"); }},
        {"multicast port", [](S &s) { return s.setMulticastPort(5000); }, "multicast_port",
         StoreValue(5000), [](St s) { return s.multicastPort == 5000; }},
        {"full net scan", [](S &s) { return s.setFullNetScan(false); }, "full_net_scan",
         StoreValue(false), [](St s) { return !s.fullNetScan; }},
        {"scan range", [](S &s) { return s.setScanIpRange(QStringLiteral("10.0.0.0/24")); },
         "scan_ip_range", StoreValue("10.0.0.0/24"),
         [](St s) { return s.scanIpRange == QStringLiteral("10.0.0.0/24"); }},
        {"theme", [](S &s) { return s.setThemeMode(ThemeMode::dark); }, "theme_mode",
         StoreValue("dark"), [](St s) { return s.themeMode == ThemeMode::dark; }},
        {"primary colour", [](S &s) { return s.setPrimaryColor(ArgbColor{0xFF112233}); },
         "primary_color", StoreValue(0xFF112233),
         [](St s) { return s.primaryColor == ArgbColor{0xFF112233}; }},
        {"locale", [](S &s) { return s.setLocale(AppLocale::zhHans); }, "locale",
         StoreValue("zh-Hans"), [](St s) { return s.locale == AppLocale::zhHans; }},
        {"autostart", [](S &s) { return s.setAutostartSetting(false); }, "autostart",
         StoreValue(false), [](St s) { return !s.autostart; }},
        {"close to tray", [](S &s) { return s.setCloseToTray(false); }, "close_to_tray",
         StoreValue(false), [](St s) { return !s.closeToTray; }},
        {"file previews", [](S &s) { return s.setFilePreviews(false); }, "file_previews",
         StoreValue(false), [](St s) { return !s.filePreviews; }},
        {"grid view", [](S &s) { return s.setGridView(false); }, "grid_view", StoreValue(false),
         [](St s) { return !s.gridView; }},
        {"upload grid view", [](S &s) { return s.setUploadGridView(false); }, "upload_grid_view",
         StoreValue(false), [](St s) { return !s.uploadGridView && s.gridView; }},
        {"delete saved", [](S &s) { return s.setDeleteSaved(true); }, "delete_saved",
         StoreValue(true), [](St s) { return s.deleteSaved; }},
        {"overwrite", [](S &s) { return s.setOverwriteExisting(true); }, "overwrite_existing",
         StoreValue(true), [](St s) { return s.overwriteExisting; }},
        {"upload info", [](S &s) { return s.setUploadInfo(false); }, "upload_info",
         StoreValue(false), [](St s) { return !s.uploadInfo; }},
        {"block unpaired", [](S &s) { return s.setBlockUnpaired(true); }, "block_unpaired",
         StoreValue(true), [](St s) { return s.blockUnpaired; }},
        {"hide unpaired", [](S &s) { return s.setHideUnpaired(true); }, "hide_unpaired",
         StoreValue(true), [](St s) { return s.hideUnpaired; }},
        {"hidden device types (android, linux)",
         [](S &s) {
             // android has index 0 and linux index 4, so the mask is 1 + 16 = 17.
             return s.setHideDeviceTypes({DeviceType::android, DeviceType::linux});
         },
         "hide_device_types", StoreValue(17), [](St s) { return s.hideDeviceTypes == 17; }},
    };
}

// Setters that take none, each run on a store that holds a value for its key.
std::vector<SetterCase> clearingCases()
{
    using S = SettingsNotifier;
    using St = const SettingsState &;
    // The password row names only password_hash, because password_num is not removed with it but
    // stored as false.
    return {
        {"multicast port", [](S &s) { return s.setMulticastPort(std::nullopt); }, "multicast_port",
         std::nullopt, [](St s) { return !s.multicastPort; }},
        {"scan range", [](S &s) { return s.setScanIpRange(std::nullopt); }, "scan_ip_range",
         std::nullopt, [](St s) { return !s.scanIpRange; }},
        {"primary colour", [](S &s) { return s.setPrimaryColor(std::nullopt); }, "primary_color",
         std::nullopt, [](St s) { return !s.primaryColor; }},
        {"locale", [](S &s) { return s.setLocale(std::nullopt); }, "locale", std::nullopt,
         [](St s) { return !s.locale; }},
        {"password", [](S &s) { return s.setPassword(std::nullopt); }, "password_hash",
         std::nullopt, [](St s) { return !s.passwordHash && !s.passwordNum; }},
    };
}

// A language switch that takes a while, as loading a catalogue does.
class SlowLocalePort final : public LocalePort
{
public:
    QCoro::Task<> applyLocaleTag(QString) override
    {
        // Suspends instead of blocking, so the event loop keeps running and another setter can
        // finish during the switch.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    }
    QCoro::Task<> followDeviceLocale() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    }
    QCoro::Task<> applyLocale(QString) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    }
};

} // namespace

TEST(SettingsSetters, eachWritesItsKeyAndThenTheState)
{
    for (const SetterCase &c : setterCases()) {
        SCOPED_TRACE(c.name);
        Fixture f;
        SettingsNotifier &settings = f.settings();
        int notified = 0;
        auto subscription = settings.listen([&](const SettingsState &state) {
            ++notified;
            // Listeners see a store that already holds the new value.
            EXPECT_EQ(readSettingsState(*f.persistence), state);
        });
        await(c.run(settings));
        EXPECT_EQ(f.stored(c.key), c.stored);
        EXPECT_TRUE(c.stateHolds(settings.state()));
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(settings.state(), readSettingsState(*f.persistence));
    }
}

TEST(SettingsSetters, noneRemovesTheKey)
{
    for (const SetterCase &c : clearingCases()) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Written before settings() makes the notifier, so that it starts with these values and
        // each removal takes away something real. The flag is stored as true, which lets the
        // password case see it fall back to false.
        f.persistence->applyBlocking(
            {{"multicast_port", StoreValue(5000)},
             {"scan_ip_range", StoreValue("10.0.0.0/24")},
             {"primary_color", StoreValue(0xFF2E9AA5)},
             {"locale", StoreValue("de")},
             {"password_hash", StoreValue(hashPassword(QStringLiteral("1")).toStdString())},
             {"password_num", StoreValue(true)}});
        SettingsNotifier &settings = f.settings();
        await(c.run(settings));
        EXPECT_FALSE(f.store->contains(c.key));
        EXPECT_TRUE(c.stateHolds(settings.state()));
        EXPECT_EQ(settings.state(), readSettingsState(*f.persistence));
    }
}

TEST(SettingsSetters, aFailingWriteEndsTheSetterBeforeTheStateChanges)
{
    std::vector<SetterCase> cases = setterCases();
    for (SetterCase &c : clearingCases())
        cases.push_back(std::move(c));
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // These two give the language and colour setters something to clear. The other clearing
        // cases find their key absent and must fail all the same, so a setter goes to the store
        // even when nothing would change.
        f.persistence->applyBlocking(
            {{"locale", StoreValue("de")}, {"primary_color", StoreValue(1)}});
        SettingsNotifier &settings = f.settings();
        const SettingsState before = settings.state();
        int notified = 0;
        auto subscription = settings.listen([&](const SettingsState &) { ++notified; });
        // Switched on only now, because the preparing write above would throw as well.
        f.store->failWrites = true;
        EXPECT_THROW(await(c.run(settings)), StoreWriteError);
        EXPECT_EQ(settings.state(), before);
        EXPECT_EQ(notified, 0);
    }
}

TEST(SettingsSetters, theLanguageSwitchesBeforeTheStoreIsWritten)
{
    Fixture f;
    SettingsNotifier &settings = f.settings();
    await(settings.setLocale(AppLocale::zhHant));
    await(settings.setLocale(std::nullopt));
    EXPECT_EQ(f.port->calls, (QStringList{QStringLiteral("applyLocale(zh-Hant)"),
                                          QStringLiteral("followDeviceLocale()")}));

    // With the store refusing the write the new language is already shown; the stored
    // value and the state stay as they were.
    f.store->failWrites = true;
    EXPECT_THROW(await(settings.setLocale(AppLocale::de)), StoreWriteError);
    EXPECT_EQ(f.port->calls.last(), QStringLiteral("applyLocale(de)"));
    EXPECT_EQ(settings.state().locale, std::nullopt);
    EXPECT_FALSE(f.store->contains("locale"));
}

TEST(SettingsSetters, changesMadeWhileTheLanguageSwitchesAreKept)
{
    auto store = std::make_shared<FakeStore>();
    auto persistence = std::make_shared<PersistenceService>(store, QString());
    auto settings =
        std::make_shared<SettingsNotifier>(persistence, std::make_shared<SlowLocalePort>());

    // A QCoro task starts running when it is made, so by the next line setLocale is already
    // waiting in the slow port.
    QCoro::Task<> switching = settings->setLocale(AppLocale::fr);
    // Meant to finish while the switch still sleeps. If setLocale copied the state before its wait
    // and put the copy back afterwards, the port would fall from 1234 back to 49284.
    await(settings->setPort(1234));
    await(std::move(switching));
    EXPECT_EQ(settings->state().port, 1234);
    EXPECT_EQ(settings->state().locale, AppLocale::fr);
    EXPECT_EQ(settings->state(), readSettingsState(*persistence));

    // The notifier may be gone by the time the switch ends; the store still gets the value.
    QCoro::Task<> orphaned = settings->setLocale(AppLocale::it);
    // Drops the only owner of the notifier during the wait. From there on the running task may use
    // only what it holds itself, such as its own share of the persistence, and must not touch the
    // notifier.
    settings.reset();
    await(std::move(orphaned));
    EXPECT_EQ(persistence->getLocale(), AppLocale::it);
}

TEST(SettingsSetters, aPasswordIsStoredAsItsHashWithItsDigitsOnlyFlag)
{
    // The empty text and no password at all mean the same: no hash. Other texts are hashed as
    // typed, so `0042` keeps its leading zeros. Only the digits 0 to 9 set the flag; a space, a
    // sign or digits of another script clear it.
    const struct
    {
        std::optional<QString> password;
        bool hashed;
        bool digitsOnly;
    } cases[] = {
        {QString(), false, false},
        {std::nullopt, false, false},
        {QStringLiteral("0042"), true, true},
        {QStringLiteral("12 34"), true, false},
        {QStringLiteral("12a"), true, false},
        {QStringLiteral("-12"), true, false},
        {QStringLiteral("١٢٣"), true, false}, // digits, but not the ASCII ones
        {QStringLiteral("secret"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password.value_or(QStringLiteral("<none>")).toStdString());
        Fixture f;
        await(f.persistence->writeText("password_hash", QStringLiteral("old")));
        SettingsNotifier &settings = f.settings();
        await(settings.setPassword(c.password));
        const std::optional<QString> hash =
            c.hashed ? std::optional(hashPassword(*c.password)) : std::nullopt;
        EXPECT_EQ(settings.state().passwordHash, hash);
        EXPECT_EQ(settings.state().passwordNum, c.digitsOnly);
        EXPECT_EQ(f.persistence->getPasswordHash(), hash);
        // The flag is stored in each case, as false when the password is removed, while the hash
        // key goes away.
        EXPECT_EQ(f.stored("password_num"), StoreValue(c.digitsOnly));
    }
}

// The indexes behind these numbers end up in the store through the mask, so giving DeviceType
// another order would change the meaning of masks already saved.
TEST(SettingsSetters, hiddenDeviceTypesAreOneBitPerTypeIndex)
{
    using D = DeviceType;
    EXPECT_EQ(deviceTypeMask({}), 0);
    EXPECT_EQ(deviceTypeMask({D::android, D::linux}), 17);
    // Bits are set, not added up: linux twice gives 16 and not 32.
    EXPECT_EQ(deviceTypeMask({D::linux, D::linux}), 16);
    // thisDevice has index 6 and ios index 1, so the mask is 64 + 2 = 66.
    EXPECT_EQ(deviceTypeMask({D::thisDevice, D::ios}), 66);
    EXPECT_EQ(deviceTypeMask(
                  {D::android, D::ios, D::mac, D::windows, D::linux, D::unknown, D::thisDevice}),
              127);
}

// The upload grid view follows the grid view while it has no value of its own, in the
// state as in the store, so the state matches what the next start reads.
TEST(SettingsSetters, theUploadGridViewFollowsTheGridViewUntilSetItself)
{
    Fixture f;
    SettingsNotifier &settings = f.settings();
    await(settings.setGridView(false));
    EXPECT_FALSE(settings.state().uploadGridView);
    EXPECT_FALSE(f.store->contains("upload_grid_view"));
    await(settings.setUploadGridView(true));
    await(settings.setGridView(true));
    // The last step has to switch the grid view off: with both views on, an upload view that still
    // followed would pass as well.
    await(settings.setGridView(false));
    EXPECT_TRUE(settings.state().uploadGridView);
    EXPECT_EQ(settings.state(), readSettingsState(*f.persistence));
}

TEST(SettingsSetters, anUnchangedValueNotifiesNoOne)
{
    Fixture f;
    SettingsNotifier &settings = f.settings();
    int notified = 0;
    auto subscription = settings.listen([&](const SettingsState &) { ++notified; });
    // 49284 is the port an empty store gives. The first call writes the key although the state
    // stays the same, and the second finds the value already there.
    await(settings.setPort(49284));
    await(settings.setPort(49284));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(f.stored("port"), StoreValue(49284));
}

TEST(SettingsProviders, readingTheStoreUnsuppliedFailsWithItsFixedMessage)
{
    // Nothing is supplied here, not even the language port. Reading the settings still has to name
    // persistenceProvider, so the store must stay the first thing that settingsProvider asks for.
    StateContainer container;
    for (const auto &read :
         std::vector<std::function<void()>>{[&] { container.read(persistenceProvider); },
                                            [&] { container.read(settingsProvider); }}) {
        try {
            read();
            ADD_FAILURE() << "no failure";
        } catch (const ProviderNotInitialized &error) {
            EXPECT_STREQ(error.what(), "persistenceProvider not initialized");
        }
    }
}

// The notifier takes the port when it is made, so it can never be made without one: a
// read before the port is supplied fails at once, not at the first language change.
TEST(SettingsProviders, theSettingsCannotBeMadeBeforeTheirLanguagePort)
{
    StateContainer container;
    auto store = std::make_shared<FakeStore>();
    container.supply(persistenceProvider, std::make_shared<PersistenceService>(store, QString()));
    try {
        container.read(settingsProvider);
        ADD_FAILURE() << "made without a locale port";
    } catch (const ProviderNotInitialized &error) {
        EXPECT_STREQ(error.what(), "localePortProvider not initialized");
    }
    auto port = std::make_shared<RecordingLocalePort>();
    container.supply(localePortProvider, std::shared_ptr<LocalePort>(port));
    // Works after the failed read above, so the container must not hold on to that failure.
    await(container.read(settingsProvider).setLocale(AppLocale::de));
    EXPECT_EQ(port->calls, QStringList{"applyLocale(de)"});
    EXPECT_TRUE(store->contains("locale"));
}

// What a setter stores is what the next start reads, migration included.
TEST(SettingsSetters, survivesANewStart)
{
    auto store = std::make_shared<FakeStore>();
    // Each call acts as one start of the program over the same store. The notifier gets no
    // language port, so this test cannot be extended with a language change as it stands.
    const auto start = [&store] {
        SettingsEnvironment environment;
        environment.localePort = std::make_shared<RecordingLocalePort>();
        environment.generateIdentity = [] { return sharedTestIdentity(); };
        return std::make_shared<SettingsNotifier>(
            QCoro::waitFor(initializeSettings(store, QStringLiteral("/d"), environment)), nullptr);
    };
    {
        auto first = start();
        EXPECT_EQ(first->state().primaryColor, kDefaultPrimaryColor);
        await(first->setPassword(QStringLiteral("0000")));
        // The first start put the default colour in. Removing it has to last: at version 2 the
        // next start must not fill it in again.
        await(first->setPrimaryColor(std::nullopt));
        await(first->setDeviceName(QStringLiteral("Renamed")));
    }
    auto second = start();
    EXPECT_TRUE(second->state().passwordNum);
    EXPECT_EQ(second->state().passwordHash, hashPassword(QStringLiteral("0000")));
    EXPECT_EQ(second->state().primaryColor, std::nullopt);
    EXPECT_EQ(second->state().deviceName, QStringLiteral("Renamed"));
}

// The settings file is written off the loop; each record change waits for its own write.
TEST(SettingsSetters, theRecordChangesOnlyOnceTheSettingsFileHoldsTheValue)
{
    const QString path = zarvelo::test::makeTempDir() + QStringLiteral("/settings.json");
    auto persistence = std::make_shared<PersistenceService>(
        std::shared_ptr<KeyValueStore>(JsonFileStore::open(path)), QStringLiteral("/in"));
    SettingsNotifier settings(persistence, nullptr);
    auto port = settings.setPort(1111);
    auto name = settings.setDeviceName(QStringLiteral("Kitchen"));
    // Both writes are under way but neither task has been waited for, so no record change may have
    // come through yet. SettingsState{} doubles as the state read from an empty store.
    EXPECT_EQ(settings.state(), SettingsState{});

    await(std::move(port));
    EXPECT_EQ(settings.state().port, 1111);
    // A second store opened on the same path reads the file itself, not the first store's memory.
    EXPECT_EQ(JsonFileStore::open(path)->value(QStringLiteral("port")), StoreValue(1111));
    await(std::move(name));
    EXPECT_EQ(settings.state().deviceName, QStringLiteral("Kitchen"));
    EXPECT_EQ(settings.state(), readSettingsState(*persistence));
    EXPECT_EQ(readSettingsState(PersistenceService(
                  std::shared_ptr<KeyValueStore>(JsonFileStore::open(path)), QString())),
              settings.state());
}
