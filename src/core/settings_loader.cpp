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

// The changes that bring an older store up to date; none for a current one.
std::vector<StoreChange> migration(const PersistenceService &settings)
{
    const StoreValue primaryColor(qint64(kDefaultPrimaryColor.value));
    if (!settings.contains(keys::version))
        return {set(keys::primaryColor, primaryColor), set(keys::welcomeCompleted, false),
                set(keys::version, kCurrentVersion)};
    const auto version = settings.readInt(keys::version);
    if (version && *version < kCurrentVersion)
        return {set(keys::primaryColor, primaryColor),
                set(keys::welcomeCompleted, false),
                set(keys::version, kCurrentVersion),
                removal(keys::windowPosX),
                removal(keys::windowPosY),
                removal(keys::windowWidth),
                removal(keys::windowHeight)};
    std::vector<StoreChange> changes;
    // A version that is not a number was edited by hand; resetting the settings for it
    // would lose them, so it counts as current.
    if (!version)
        changes.push_back(set(keys::version, kCurrentVersion));
    if (!settings.contains(keys::welcomeCompleted))
        changes.push_back(set(keys::welcomeCompleted, true));
    return changes;
}

std::vector<StoreChange> identityChanges(const StoredSecurityContext &identity)
{
    return {set(keys::privateKey, identity.privateKey.toStdString()),
            set(keys::certificate, identity.certificate.toStdString()),
            set(keys::fingerprint, identity.certificateHash.toStdString())};
}

// A new identity cuts every pairing made with the old one, so the old key and certificate
// are copied aside first: a value that was damaged by hand can then be mended by hand.
std::vector<StoreChange> newIdentity(PersistenceService &settings,
                                     const SettingsEnvironment &environment,
                                     const QString &reason)
{
    if (settings.contains(keys::privateKey) || settings.contains(keys::certificate))
        settings.store().keepCopyAside(reason);
    return identityChanges(environment.generateIdentity());
}

// The changes that give the store a usable identity; none when it has one.
std::vector<StoreChange> identityRepair(PersistenceService &settings,
                                        const SettingsEnvironment &environment)
{
    const auto key = settings.readText(keys::privateKey);
    const auto cert = settings.readText(keys::certificate);
    if (!key || !cert || !settings.contains(keys::fingerprint)) {
        log().info(QStringLiteral("Creating a new security identity"));
        return newIdentity(settings, environment,
                           QStringLiteral("the stored security identity is incomplete"));
    }
    // The fingerprint follows from the certificate, so a value of any wrong type or
    // content is computed again rather than costing the identity.
    const QString fingerprint = settings.readText(keys::fingerprint).value_or(QString());
    const StoredSecurityContext stored{*key, *cert, fingerprint};
    // A key that does not belong to the certificate cannot serve TLS at all, so the
    // identity is unusable and only a new one lets the device work again.
    if (!privateKeyMatchesCertificate(stored)) {
        log().warning(QStringLiteral("The stored private key does not belong to the stored "
                                     "certificate; a new security identity is created"));
        return newIdentity(settings, environment,
                           QStringLiteral("the stored private key does not belong to the "
                                          "stored certificate"));
    }
    const QString actual = certificateFingerprint(stored.certificate);
    if (actual != stored.certificateHash) {
        log().warning(QStringLiteral("The stored fingerprint does not match the stored "
                                     "certificate; it is computed again from the certificate"));
        return {set(keys::fingerprint, actual.toStdString())};
    }
    return {};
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

    // Each step is one write, awaited before the next reads the store.
    if (auto changes = migration(*settings); !changes.empty()) {
        auto migrating = settings->apply(std::move(changes));
        co_await std::move(migrating);
    }
    if (auto changes = identityRepair(*settings, environment); !changes.empty()) {
        auto storing = settings->apply(std::move(changes));
        co_await std::move(storing);
    }
    if (!settings->contains(keys::alias)) {
        auto naming =
            settings->writeText(keys::alias, defaultDeviceAlias(environment.computerName()));
        co_await std::move(naming);
    }
    co_return settings;
}

} // namespace zarvelo::core
