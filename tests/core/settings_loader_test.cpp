/*
 * Checks what a start of the program makes of its stored settings: which keys it fills in,
 * migrates, repairs or leaves alone, and what it logs on the way. Most tests go through loadOver,
 * which parses a JSON text into a FakeStore, runs initializeSettings over it and hands back the
 * service, the store and the language calls. The tests on files call loadSettings instead, some on
 * a folder where they first wrote a settings file by hand. A LogCapture has to be made before the
 * load, since it sees records only while it lives.
 */
#include "core/json_file_store.h"
#include "core/settings_keys.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"

#include "settings_fakes.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zarvelo::core;
using zarvelo::test::FakeStore;
using zarvelo::test::LogCapture;
using zarvelo::test::RecordingLocalePort;
using zarvelo::test::sharedTestIdentity;

namespace {

struct Loaded
{
    std::shared_ptr<PersistenceService> settings;
    std::shared_ptr<FakeStore> store;
    QStringList localeCalls;
};

// Loads over a store in memory that starts with `json`; `computerName` stands in for
// the host name.
Loaded loadOver(const char *json, QString computerName = QStringLiteral("desk-01"))
{
    auto port = std::make_shared<RecordingLocalePort>();
    auto store = std::make_shared<FakeStore>(StoreValue::parse(json));
    SettingsEnvironment environment;
    environment.localePort = port;
    environment.computerName = [computerName] { return computerName; };
    // Each load that needs an identity gets a fresh one, so a test can tell a replaced identity
    // from the stored one.
    environment.generateIdentity = [] { return generateSecurityContext(); };
    // Only for loads that are meant to succeed: QCoro::waitFor does not return when the task
    // throws, so a failing load would hang here.
    auto settings = QCoro::waitFor(
        initializeSettings(store, QStringLiteral("/data/Zarvelo"), std::move(environment)));
    return Loaded{settings, store, port->calls};
}

// Builds a complete version 2 store. The values are joined in without escaping, so a quote,
// backslash or line break in one would break the JSON. `extra` lands just before the closing brace
// and has to bring its own leading comma.
std::string storedJson(const StoredSecurityContext &identity, const char *extra = "")
{
    return "{\"version\": 2, \"welcome_completed\": true, \"alias\": \"A\", \"key\": \"" +
           identity.privateKey.toStdString() + "\", \"cert\": \"" +
           identity.certificate.toStdString() + "\", \"fingerprint\": \"" +
           identity.certificateHash.toStdString() + "\"" + extra + "}";
}

} // namespace

TEST(LoadSettings, aFirstStartWritesTheDefaultsAnIdentityAndTheComputerName)
{
    const Loaded loaded = loadOver("{}");
    const StoreValue &values = loaded.store->values();
    EXPECT_EQ(values["primary_color"], StoreValue(0xFF2E9AA5));
    EXPECT_EQ(values["welcome_completed"], StoreValue(false));
    EXPECT_EQ(values["version"], StoreValue(2));
    EXPECT_EQ(values["alias"], StoreValue("desk-01"));
    EXPECT_EQ(loaded.localeCalls, QStringList{QStringLiteral("followDeviceLocale()")});
    EXPECT_EQ(loaded.settings->defaultReceiveFolder(), QStringLiteral("/data/Zarvelo/Inbox"));

    const StoredSecurityContext identity = loaded.settings->getSecurityContext();
    EXPECT_TRUE(privateKeyMatchesCertificate(identity));
    EXPECT_EQ(identity.certificateHash, certificateFingerprint(identity.certificate));
    // The three identity keys arrive in one write, so no crash can leave half of them.
    std::vector<QStringList> identityWrites;
    for (const auto &write : loaded.store->writes) {
        QStringList keys;
        for (const auto &change : write)
            keys << change.key;
        // One of the three keys is enough to pick a write. If the identity were split over two
        // writes, both would be collected and the list below would no longer match.
        if (keys.contains(QStringLiteral("key")) || keys.contains(QStringLiteral("cert")) ||
            keys.contains(QStringLiteral("fingerprint")))
            identityWrites.push_back(keys);
    }
    EXPECT_EQ(identityWrites,
              (std::vector<QStringList>{
                  {QStringLiteral("key"), QStringLiteral("cert"), QStringLiteral("fingerprint")}}));
}

TEST(LoadSettings, anEmptyComputerNameGivesMyDevice)
{
    // A name of only spaces counts as empty too, so a plain test for an empty text would not be
    // enough.
    for (const QString &name : {QString(), QStringLiteral("   ")})
        EXPECT_EQ(loadOver("{}", name).settings->getAlias(), QStringLiteral("My Device"));
}

TEST(LoadSettings, migratesOlderStoresByVersion)
{
    // `expected` names only the keys a case cares about. The window width shows the split between
    // versions: version 1 loses it, version 2 keeps 3.0. The colour 4281244325 is the default
    // 0xFF2E9AA5 in decimal, as JSON has no hexadecimal numbers; it replaces the stored 1 at
    // version 1, while later versions get no default colour.
    const struct
    {
        const char *what;
        const char *json;
        const char *expected; // keys that must hold these values afterwards
        std::vector<const char *> absent;
    } cases[] = {
        {"version 1 resets colour, welcome pages and window bounds",
         R"({"version": 1, "primary_color": 1, "welcome_completed": true, "port": 5000,
             "window_pos_x": 1.0, "window_pos_y": 2.0, "window_width": 3.0, "window_height": 4.0})",
         R"({"version": 2, "primary_color": 4281244325, "welcome_completed": false, "port": 5000})",
         {"window_pos_x", "window_pos_y", "window_width", "window_height"}},
        {"version 2 without the welcome flag skips the welcome pages",
         R"({"version": 2, "window_width": 3.0})",
         R"({"version": 2, "welcome_completed": true, "window_width": 3.0})",
         {"primary_color"}},
        {"version 2 keeps an unfinished welcome and a removed colour",
         R"({"version": 2, "welcome_completed": false})",
         R"({"version": 2, "welcome_completed": false})",
         {"primary_color"}},
        {"a later version is left alone",
         R"({"version": 3, "welcome_completed": false})",
         R"({"version": 3, "welcome_completed": false})",
         {"primary_color"}},
        {"a version that is not a number counts as current and is repaired",
         R"({"version": "2", "window_width": 3.0, "primary_color": 5})",
         R"({"version": 2, "welcome_completed": true, "window_width": 3.0, "primary_color": 5})",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded loaded = loadOver(c.json);
        const StoreValue &values = loaded.store->values();
        const StoreValue expected = StoreValue::parse(c.expected);
        // A key missing from the store reads as null here, and no expected value is null, so a
        // missing key shows up as a mismatch with its name.
        for (const auto &[key, value] : expected.items())
            EXPECT_EQ(values.value(key, StoreValue()), value) << key;
        for (const char *key : c.absent)
            EXPECT_FALSE(values.contains(key)) << key;
    }
}

TEST(LoadSettings, aStoredLanguageTagIsAppliedAsItStands)
{
    for (const char *tag : {"de", "xx"}) {
        const std::string json = std::string(R"({"version": 2, "locale": ")") + tag + "\"}";
        const Loaded loaded = loadOver(json.c_str());
        EXPECT_EQ(loaded.localeCalls,
                  QStringList{QStringLiteral("applyLocaleTag(%1)").arg(QLatin1String(tag))});
    }
    // A value that is not a text is no stored language: the device's is followed.
    EXPECT_EQ(loadOver(R"({"version": 2, "locale": 5})").localeCalls,
              QStringList{QStringLiteral("followDeviceLocale()")});
}

TEST(LoadSettings, aCompleteIdentityIsKept)
{
    const StoredSecurityContext &identity = sharedTestIdentity();
    LogCapture log;
    const Loaded loaded = loadOver(storedJson(identity).c_str());
    EXPECT_EQ(loaded.settings->getSecurityContext(), identity);
    // Holds only because storedJson also sets the version, the welcome flag and the alias: with
    // one of them missing the loader would have something to fill in and write.
    EXPECT_TRUE(loaded.store->writes.empty());
    EXPECT_EQ(log.warnings(), 0);
}

TEST(LoadSettings, repairsOrReplacesAnIdentityThatDoesNotHoldTogether)
{
    const StoredSecurityContext &identity = sharedTestIdentity();
    const StoredSecurityContext other = generateSecurityContext();
    const auto json = [](const StoredSecurityContext &id) { return storedJson(id); };
    // The fingerprint is put in as raw JSON without quotes, which lets a case pass a list, a
    // number, null or an object. A text would need its own quotes.
    const auto withFingerprint = [&identity](const char *fingerprint) {
        return "{\"version\": 2, \"key\": \"" + identity.privateKey.toStdString() +
               "\", \"cert\": \"" + identity.certificate.toStdString() +
               "\", \"fingerprint\": " + fingerprint + "}";
    };
    const struct
    {
        const char *what;
        std::string json;
        // True when only the fingerprint is at fault: key and certificate then survive and nothing
        // is kept aside. False when the pair itself is unusable and a new identity takes its
        // place.
        bool keepsKeyAndCertificate;
        // An exact count. A fingerprint of the wrong JSON type gives 2 warnings where a wrong text
        // gives 1, and a certificate that is merely absent gives 0 where a key of the wrong type
        // gives 1.
        int warnings;
    } cases[] = {
        {"a wrong fingerprint is computed again",
         json({identity.privateKey, identity.certificate, QString(40, QLatin1Char('0'))}), true, 1},
        {"an upper-case fingerprint is written in lower case",
         json({identity.privateKey, identity.certificate, identity.certificateHash.toUpper()}),
         true, 1},
        {"a fingerprint that is a list is computed again",
         withFingerprint(("[\"" + identity.certificateHash.toStdString() + "\"]").c_str()), true,
         2},
        {"a fingerprint that is a number is computed again", withFingerprint("40"), true, 2},
        {"a fingerprint that is null is computed again", withFingerprint("null"), true, 2},
        {"a fingerprint that is an object is computed again", withFingerprint("{}"), true, 2},
        {"a key of another identity means a new identity",
         json({other.privateKey, identity.certificate, identity.certificateHash}), false, 1},
        {"a key that is not Base64 means a new identity",
         json({QStringLiteral("%%%"), identity.certificate, identity.certificateHash}), false, 1},
        {"a certificate that does not parse means a new identity",
         json({identity.privateKey, QStringLiteral("AAAA"), identity.certificateHash}), false, 1},
        {"a missing certificate means a new identity",
         R"({"version": 2, "key": "a", "fingerprint": "b"})", false, 0},
        {"a key that is not a text counts as missing",
         R"({"version": 2, "key": 1, "cert": "a", "fingerprint": "b"})", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // One capture per case, made before the load, so the count starts at zero and holds this
        // load's records alone.
        LogCapture log;
        const Loaded loaded = loadOver(c.json.c_str());
        const StoredSecurityContext now = loaded.settings->getSecurityContext();
        EXPECT_TRUE(privateKeyMatchesCertificate(now));
        EXPECT_EQ(now.certificateHash, certificateFingerprint(now.certificate));
        if (c.keepsKeyAndCertificate) {
            EXPECT_EQ(now, identity);
            EXPECT_TRUE(loaded.store->keptAside.empty());
        } else {
            EXPECT_NE(now.certificate, identity.certificate);
            EXPECT_NE(now.privateKey, identity.privateKey);
            // The old values are copied aside right before the write that replaces them.
            ASSERT_EQ(loaded.store->keptAside.size(), 1u);
            // The copy records how many writes had landed before it, which is also the index of
            // the next write: with one earlier write it records 1, and writes[1] must start with
            // `key`. The bound is asserted first, as a copy without a later write would put the
            // index past the end.
            const std::size_t before = loaded.store->keptAside[0].first;
            ASSERT_LT(before, loaded.store->writes.size());
            EXPECT_EQ(loaded.store->writes[before].front().key, QStringLiteral("key"));
        }
        EXPECT_EQ(log.warnings(), c.warnings);
    }
}

TEST(LoadSettings, aReplacedIdentityIsKeptAsideInAFileBesideTheSettings)
{
    const QString folder = zarvelo::test::makeTempDir();
    const StoredSecurityContext &identity = sharedTestIdentity();
    const StoredSecurityContext other = generateSecurityContext();
    const std::string before =
        storedJson({other.privateKey, identity.certificate, identity.certificateHash});
    {
        QFile file(settingsFilePath(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before.c_str());
    }
    SettingsEnvironment environment;
    environment.directory = folder;
    environment.generateIdentity = [] { return generateSecurityContext(); };
    auto settings = QCoro::waitFor(loadSettings(environment));
    EXPECT_NE(settings->getSecurityContext().privateKey, other.privateKey);

    const QStringList kept = QDir(folder).entryList({QStringLiteral("settings.json.kept-*")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = QDir(folder).filePath(kept[0]);
    QFile file(keptPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as parsed JSON, so the copy may differ in spacing or key order but not in any
    // value.
    EXPECT_EQ(StoreValue::parse(file.readAll().toStdString()), StoreValue::parse(before));
    // The word `struct` is needed because `stat` is also the name of the function called below.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(keptPath).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. 0600 means the owner alone may
    // read and write, which matters because the copy still holds a private key.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LoadSettings, anIdentityThatCannotBeKeptAsideIsNotReplaced)
{
    const StoredSecurityContext &identity = sharedTestIdentity();
    const StoredSecurityContext other = generateSecurityContext();
    const std::string json =
        storedJson({other.privateKey, identity.certificate, identity.certificateHash});
    auto store = std::make_shared<FakeStore>(StoreValue::parse(json));
    // Makes keepCopyAside throw while ordinary writes still work, so the old key survives only if
    // the copy is tried before the replacement.
    store->failKeep = true;
    SettingsEnvironment environment;
    environment.computerName = [] { return QStringLiteral("desk"); };
    environment.generateIdentity = [] { return generateSecurityContext(); };
    // awaitTask passes the failure on where a bare waitFor would hang. The load as a whole must
    // fail rather than go on with an identity that was not stored.
    EXPECT_THROW(zarvelo::test::awaitTask(initializeSettings(
                     store, QStringLiteral("/data/Zarvelo"), std::move(environment))),
                 StoreWriteError);
    EXPECT_EQ(store->values().at("key"), other.privateKey.toStdString());
}

TEST(LoadSettings, neverLogsThePrivateKeyOrThePasswordHash)
{
    const StoredSecurityContext &identity = sharedTestIdentity();
    const StoredSecurityContext other = generateSecurityContext();
    // Two faults are planted to provoke warnings: a key that does not match its certificate, and a
    // password_num that is a text instead of a flag. A warning that quoted the value would show up
    // below.
    const std::string json =
        storedJson({other.privateKey, identity.certificate, identity.certificateHash},
                   R"(, "password_hash": "a9993e364706816aba3e25717850c26c9cd0d89d",
                       "password_num": "a9d6c8324dd7c13bf798e82164c14c0bfe27f39f")");
    LogCapture log;
    const Loaded loaded = loadOver(json.c_str());
    readSettingsState(*loaded.settings);
    const QString text = log.allText();
    // Without this the checks below would also pass on an empty log.
    EXPECT_GE(log.warnings(), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("a9993e36")));
    // Characters 20 to 39 of the key are looked for, not the whole key, so a line that cuts it
    // short is still caught if it covers them.
    EXPECT_FALSE(text.contains(other.privateKey.left(40).mid(20)));
    EXPECT_FALSE(text.contains(loaded.settings->getSecurityContext().privateKey.mid(20, 20)));
}

TEST(LoadSettings, aBrokenSettingsFileIsKeptAsideAndTheProgramStartsAfresh)
{
    const QString folder = zarvelo::test::makeTempDir();
    {
        QFile file(settingsFilePath(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The closing brace is left out, so the text does not parse. The readable alias `Desk` is
        // not rescued either: the name below comes from the computer.
        file.write(R"({"alias": "Desk", "port": 5)");
    }
    auto port = std::make_shared<RecordingLocalePort>();
    SettingsEnvironment environment;
    environment.localePort = port;
    environment.directory = folder;
    environment.computerName = [] { return QStringLiteral("desk-02"); };
    environment.generateIdentity = [] { return sharedTestIdentity(); };
    auto settings = QCoro::waitFor(loadSettings(environment));

    EXPECT_EQ(settings->getAlias(), QStringLiteral("desk-02"));
    EXPECT_EQ(settings->defaultReceiveFolder(), QDir(folder).filePath(QStringLiteral("Inbox")));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("settings.json.broken-*")}).size(), 1);

    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(settingsFilePath(folder)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second start reads what the first one wrote and creates nothing new.
    auto again = QCoro::waitFor(loadSettings(environment));
    EXPECT_EQ(again->getSecurityContext(), sharedTestIdentity());
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("settings.json.broken-*")}).size(), 1);
}

TEST(LoadSettings, usesTheApplicationDataFolderByDefault)
{
    // With no directory set, loadSettings falls back to applicationDataDirectory() and writes its
    // settings file there, so the test leaves a file in that folder.
    SettingsEnvironment environment;
    environment.generateIdentity = [] { return sharedTestIdentity(); };
    auto settings = QCoro::waitFor(loadSettings(environment));
    const QString folder = applicationDataDirectory();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Zarvelo")));
    EXPECT_TRUE(QFile::exists(settingsFilePath(folder)));
    EXPECT_EQ(settings->defaultReceiveFolder(), folder + QStringLiteral("/Inbox"));
}
