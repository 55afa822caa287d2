// The settings file as the program reads it at start: the store opens any bytes (keeping a
// broken file aside), the loader migrates it and makes the identity whole, and every
// reader, the receive history and the favourites among them, reads what it holds. A
// history entry or favourite that reads is written in a form that reads back the same.
#include "fuzz_support.h"

#include "core/favorite_device.h"
#include "core/history_entry.h"
#include "core/json_file_store.h"
#include "core/logger.h"
#include "core/security_context.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zarvelo;
using namespace zarvelo::core;

namespace {

const StoredSecurityContext &fixedIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext(QStringLiteral("Fuzz"));
    return identity;
}

std::shared_ptr<MemoryKeyValueStore> openedAsTheProgramDoes(const QByteArray &bytes)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.json"));
    // The store keeps a file it cannot use under another name; only this one is wanted.
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
        QFile::remove(folder.filePath(name));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            zarvelo::fuzz::broken("the settings file could not be written");
    }
    const auto store = JsonFileStore::open(path);
    auto copy = std::make_shared<MemoryKeyValueStore>();
    std::vector<StoreChange> values;
    for (const QString &key : store->keys())
        values.push_back({key, store->value(key)});
    copy->applyBlocking(std::move(values));
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zarvelo::fuzz::ensureApplication();
    Logger::setRootListener([](const LogRecord &) {});
    fixedIdentity();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto store = openedAsTheProgramDoes(bytes);

    SettingsEnvironment environment;
    environment.computerName = [] { return QStringLiteral("fuzz-host"); };
    environment.generateIdentity = [] { return fixedIdentity(); };
    const auto settings = zarvelo::fuzz::finish(
        initializeSettings(store, QStringLiteral("/nonexistent/Zarvelo"), environment));

    const StoredSecurityContext identity = settings->getSecurityContext();
    if (!privateKeyMatchesCertificate(identity) ||
        identity.certificateHash != certificateFingerprint(identity.certificate))
        zarvelo::fuzz::broken("the loader left an identity that does not hold together");

    (void)readSettingsState(*settings);
    (void)settings->getWindowBounds();

    for (const HistoryEntry &entry : settings->getHistory())
        if (!(decodeHistoryEntry(encodeHistoryEntry(entry)) == entry))
            zarvelo::fuzz::broken("a history entry did not read back as written");
    for (const FavoriteDevice &device : settings->getFavorites())
        if (!(favoriteFromJson(favoriteToJson(device)) == device))
            zarvelo::fuzz::broken("a favourite did not read back as written");

    // The same decoders on the raw text, as when one stored entry is all there is.
    try {
        const HistoryEntry entry = decodeHistoryEntry(QString::fromUtf8(bytes));
        if (!(decodeHistoryEntry(encodeHistoryEntry(entry)) == entry))
            zarvelo::fuzz::broken("a history entry did not read back as written");
    } catch (const RecordDecodeError &) {
    }
    try {
        const FavoriteDevice device = favoriteFromJson(QString::fromUtf8(bytes));
        if (!(favoriteFromJson(favoriteToJson(device)) == device))
            zarvelo::fuzz::broken("a favourite did not read back as written");
    } catch (const RecordDecodeError &) {
    }
    return 0;
}
