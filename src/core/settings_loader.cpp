#include "core/settings_loader.h"

#include "core/json_file_store.h"
#include "core/logger.h"
#include "core/settings_keys.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

namespace zarvelo::core {
namespace {

namespace keys = settings_keys;

constexpr qint64 kCurrentVersion = 2;

const Logger &log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

StoreChange set(const char *key, StoreValue value)
{
    return StoreChange{QString::fromLatin1(key), std::move(value)};
}

StoreChange removal(const char *key)
{
    return StoreChange{QString::fromLatin1(key), std::nullopt};
}

void migrate(PersistenceService &settings)
{
    const StoreValue primaryColor(qint64(kDefaultPrimaryColor.value));
    if (!settings.contains(keys::version)) {
        settings.apply({set(keys::primaryColor, primaryColor), set(keys::welcomeCompleted, false),
                        set(keys::version, kCurrentVersion)});
        return;
    }
    const auto version = settings.readInt(keys::version);
    if (version && *version < kCurrentVersion) {
        settings.apply({set(keys::primaryColor, primaryColor), set(keys::welcomeCompleted, false),
                        set(keys::version, kCurrentVersion), removal(keys::windowPosX),
                        removal(keys::windowPosY), removal(keys::windowWidth),
                        removal(keys::windowHeight)});
        return;
    }
    std::vector<StoreChange> changes;
    // A version that is not a number was edited by hand; resetting the settings for it
    // would lose them, so it counts as current.
    if (!version)
        changes.push_back(set(keys::version, kCurrentVersion));
    if (!settings.contains(keys::welcomeCompleted))
        changes.push_back(set(keys::welcomeCompleted, true));
    if (!changes.empty())
        settings.apply(changes);
}

std::vector<StoreChange> identityChanges(const StoredSecurityContext &identity)
{
    return {set(keys::privateKey, identity.privateKey.toStdString()),
            set(keys::certificate, identity.certificate.toStdString()),
            set(keys::fingerprint, identity.certificateHash.toStdString())};
}

void ensureIdentity(PersistenceService &settings, const SettingsEnvironment &environment)
{
    const auto key = settings.readText(keys::privateKey);
    const auto cert = settings.readText(keys::certificate);
    const auto fingerprint = settings.readText(keys::fingerprint);
    if (!key || !cert || !fingerprint) {
        log().info(QStringLiteral("Creating a new security identity"));
        settings.apply(identityChanges(environment.generateIdentity()));
        return;
    }
    const StoredSecurityContext stored{*key, *cert, *fingerprint};
    // A key that does not belong to the certificate cannot serve TLS at all, so the
    // identity is unusable and only a new one lets the device work again.
    if (!privateKeyMatchesCertificate(stored)) {
        log().warning(QStringLiteral("The stored private key does not belong to the stored "
                                     "certificate; a new security identity is created"));
        settings.apply(identityChanges(environment.generateIdentity()));
        return;
    }
    const QString actual = certificateFingerprint(stored.certificate);
    if (actual != stored.certificateHash) {
        log().warning(QStringLiteral("The stored fingerprint does not match the stored "
                                     "certificate; it is computed again from the certificate"));
        settings.apply({set(keys::fingerprint, actual.toStdString())});
    }
}

} // namespace

QString applicationDataDirectory()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw StoreOpenError("the platform names no application data folder");
    return folder;
}

QString settingsFilePath(const QString &directory)
{
    return QDir(directory).filePath(QStringLiteral("settings.json"));
}

QString hostComputerName()
{
    return QSysInfo::machineHostName();
}

QString defaultDeviceAlias(const QString &computerName)
{
    const QString name = computerName.trimmed();
    return name.isEmpty() ? QStringLiteral("My Device") : name;
}

QCoro::Task<std::shared_ptr<PersistenceService>> loadSettings(SettingsEnvironment environment)
{
    const QString directory =
        environment.directory.isEmpty() ? applicationDataDirectory() : environment.directory;
    std::shared_ptr<KeyValueStore> store = JsonFileStore::open(settingsFilePath(directory));
    co_return co_await initializeSettings(std::move(store), directory, std::move(environment));
}

QCoro::Task<std::shared_ptr<PersistenceService>>
initializeSettings(std::shared_ptr<KeyValueStore> store, QString directory,
                   SettingsEnvironment environment)
{
    if (!environment.computerName)
        environment.computerName = hostComputerName;
    if (!environment.generateIdentity)
        environment.generateIdentity = [] { return generateSecurityContext(); };

    auto settings = std::make_shared<PersistenceService>(
        std::move(store), QDir(directory).filePath(QStringLiteral("Inbox")));

    if (environment.localePort) {
        if (const auto tag = settings->readText(keys::locale))
            co_await environment.localePort->applyLocaleTag(*tag);
        else
            co_await environment.localePort->followDeviceLocale();
    }

    migrate(*settings);
    ensureIdentity(*settings, environment);
    if (!settings->contains(keys::alias))
        settings->writeText(keys::alias, defaultDeviceAlias(environment.computerName()));
    co_return settings;
}

} // namespace zarvelo::core
