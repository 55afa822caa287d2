/*
 * Reads typed settings out of a key-value store and sends changes back to it. Readers go through
 * typed(), which checks the kind of the stored value; the getters add a key and often a fallback
 * from a default SettingsState. Writers wrap their value in a StoreChange and go through apply(),
 * which tests the seal. eraseAllAndSeal() sets that seal first and then talks to the store
 * directly, because its own apply() would refuse the removals. Once sealed, apply() and
 * applyBlocking() throw, while reading goes on as before.
 */
#include "core/persistence_service.h"

#include "core/logger.h"
#include "core/settings_keys.h"

#include <limits>

namespace zarvelo::core {
namespace {

namespace keys = settings_keys;

// Built on first use and then shared by the readers here; refuseIfSealed() logs under a name of
// its own.
const Logger &log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

bool isInt(const StoreValue &v)
{
    // Unsigned values are also integers to is_number_integer, so they are tested first.
    // 9223372036854775807 passes, but 9223372036854775808 is rejected, as it would not survive the
    // conversion to qint64 in readInt().
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return v.is_number_integer();
}
bool isBool(const StoreValue &v)
{
    return v.is_boolean();
}
bool isText(const StoreValue &v)
{
    return v.is_string();
}
bool isNumber(const StoreValue &v)
{
    // Takes 2.5 and -3 alike, but holds unsigned values to the same upper limit as isInt().
    return v.is_number() && (!v.is_number_unsigned() || isInt(v));
}
bool isArray(const StoreValue &v)
{
    return v.is_array();
}

// The value must already be known to be a string, since get throws on another type. The bytes are
// read as UTF-8, which matches the toStdString() of the writers.
QString toQString(const StoreValue &v)
{
    return QString::fromStdString(v.get<std::string>());
}

} // namespace

// The store must not be null: readers and writers use it without a check.
PersistenceService::PersistenceService(std::shared_ptr<KeyValueStore> store,
                                       QString defaultReceiveFolder)
    : m_store(std::move(store))
    , m_defaultReceiveFolder(std::move(defaultReceiveFolder))
{}

std::optional<StoreValue> PersistenceService::typed(const QString &key,
                                                    bool (*isType)(const StoreValue &),
                                                    const char *typeName) const
{
    // An absent key is the normal case for a setting never changed, so it gives none without a log
    // line; only a value of the wrong kind is worth a warning.
    auto value = m_store->value(key);
    if (!value)
        return std::nullopt;
    // Key and type name go into one arg call, which fills both places in a single pass, so a key
    // that itself contains "%2" is not expanded.
    if (!isType(*value)) {
        // The value itself stays out of the log: it may be a secret.
        log().warning(QStringLiteral("The setting \"%1\" does not hold %2; its default is used")
                          .arg(escapeForLog(key), QLatin1String(typeName)));
        return std::nullopt;
    }
    return value;
}

std::optional<qint64> PersistenceService::readInt(const QString &key) const
{
    if (auto v = typed(key, isInt, "an integer"))
        return v->get<qint64>();
    return std::nullopt;
}

std::optional<bool> PersistenceService::readBool(const QString &key) const
{
    if (auto v = typed(key, isBool, "a boolean"))
        return v->get<bool>();
    return std::nullopt;
}

std::optional<QString> PersistenceService::readText(const QString &key) const
{
    if (auto v = typed(key, isText, "a text"))
        return toQString(*v);
    return std::nullopt;
}

std::optional<double> PersistenceService::readDouble(const QString &key) const
{
    // The conversion to double happens here, so a stored integer 800 comes back as 800.0.
    if (auto v = typed(key, isNumber, "a number"))
        return v->get<double>();
    return std::nullopt;
}

std::optional<QStringList> PersistenceService::readTextList(const QString &key) const
{
    const auto v = typed(key, isArray, "a list");
    if (!v)
        return std::nullopt;
    QStringList list;
    // Counts skipped entries too, so the warning gives the zero-based place in the stored list:
    // ["a", 5, "b"] yields "a" and "b" and warns about entry 1.
    int index = 0;
    for (const StoreValue &entry : *v) {
        if (entry.is_string())
            list << toQString(entry);
        else
            log().warning(QStringLiteral("Entry %1 of the setting \"%2\" is not a text; it is "
                                         "skipped")
                              .arg(index)
                              .arg(escapeForLog(key)));
        ++index;
    }
    return list;
}

QCoro::Task<> PersistenceService::writeInt(const QString &key, qint64 value)
{
    return apply({{key, StoreValue(value)}});
}

QCoro::Task<> PersistenceService::writeBool(const QString &key, bool value)
{
    return apply({{key, StoreValue(value)}});
}

QCoro::Task<> PersistenceService::writeText(const QString &key, const QString &value)
{
    return apply({{key, StoreValue(value.toStdString())}});
}

QCoro::Task<> PersistenceService::writeDouble(const QString &key, double value)
{
    // Stored as a floating-point value even when it is whole: 800.0 written here reads back
    // through readDouble(), but readInt() would take it for the wrong type.
    return apply({{key, StoreValue(value)}});
}

QCoro::Task<> PersistenceService::writeTextList(const QString &key, const QStringList &value)
{
    // Starts as an explicit array so that an empty list is stored as an empty array, which
    // isArray() accepts, and not as a null value.
    StoreValue list = StoreValue::array();
    for (const QString &text : value)
        list.push_back(text.toStdString());
    return apply({{key, std::move(list)}});
}

QCoro::Task<> PersistenceService::remove(const QString &key)
{
    // A change without a value stands for the removal of its key; eraseAllAndSeal() builds its
    // removals the same way.
    return apply({{key, std::nullopt}});
}

// Not a coroutine itself: the writers' key and value must be read before they return,
// as their callers may pass temporaries.
QCoro::Task<> PersistenceService::apply(std::vector<StoreChange> changes)
{
    // The seal is tested at the moment of the call, not when the task is awaited.
    if (m_sealed) {
        refuseIfSealed();
        // Throwing inside a coroutine puts the error into the returned task, so callers meet it on
        // co_await, just like a failed store write. The co_return is never reached but makes the
        // lambda a coroutine. The lambda must stay without captures, because the closure is gone
        // once this statement ends.
        return []() -> QCoro::Task<> {
            throw StoreWriteError("the stored data was reset; nothing is stored until restart");
            co_return;
        }();
    }
    return m_store->apply(std::move(changes));
}

void PersistenceService::applyBlocking(std::vector<StoreChange> changes)
{
    // There is no task to carry the error here, so it is thrown straight at the caller.
    if (m_sealed) {
        refuseIfSealed();
        throw StoreWriteError("the stored data was reset; nothing is stored until restart");
    }
    m_store->applyBlocking(std::move(changes));
}

// Only logs: the callers test m_sealed and throw. The flag keeps it to one warning however many
// writes are refused.
void PersistenceService::refuseIfSealed()
{
    if (m_refusalLogged)
        return;
    m_refusalLogged = true;
    Logger(QStringLiteral("Persistence"))
        .warning(QStringLiteral("The stored data was reset: no further changes are stored "
                                "until the program restarts"));
}

QCoro::Task<> PersistenceService::eraseAllAndSeal()
{
    const bool wasSealed = m_sealed;
    // Set before the first suspension, so that no write through this service can slip in a new key
    // between listing the keys and removing them. A repeated call finds the seal in place and
    // leaves the store alone.
    m_sealed = true;
    if (wasSealed)
        co_return;
    // An empty write lands after every write asked for before it, so their keys are
    // listed (and removed) too.
    // A wipe that could not be written leaves the data as it was, and the program
    // working as before.
    try {
        std::vector<StoreChange> nothing;
        co_await m_store->apply(std::move(nothing));
        std::vector<StoreChange> removals;
        // The keys must be listed after the empty write has ended, or a key still waiting to be
        // written would be missed. The removals are collected and handed over as one write, not
        // key by key.
        for (const QString &key : m_store->keys())
            removals.push_back({key, std::nullopt});
        co_await m_store->apply(std::move(removals));
    } catch (...) {
        // Lifts the seal so that writes are accepted again, then passes the error on to whoever
        // awaits the wipe.
        m_sealed = false;
        throw;
    }
}

QString PersistenceService::getAlias() const
{
    // A stored empty text counts as present and is returned; only an absent or mistyped value
    // falls back. The default state is built on each call, even when the key exists.
    return readText(keys::alias).value_or(SettingsState{}.deviceName);
}

qint64 PersistenceService::getPort() const
{
    // The stored number is returned without a range check.
    return readInt(keys::port).value_or(SettingsState{}.port);
}

bool PersistenceService::getMulticastScan() const
{
    return readBool(keys::multicastScan).value_or(SettingsState{}.multicastScan);
}

bool PersistenceService::getMdnsScan() const
{
    return readBool(keys::mdnsScan).value_or(SettingsState{}.mdnsScan);
}

QString PersistenceService::getMulticastGroup() const
{
    return readText(keys::multicastGroup).value_or(SettingsState{}.multicastGroup);
}

std::optional<qint64> PersistenceService::getMulticastPort() const
{
    // No default is put in here, so callers can tell an unset port from a chosen one.
    return readInt(keys::multicastPort);
}

bool PersistenceService::getFullNetScan() const
{
    return readBool(keys::fullNetScan).value_or(SettingsState{}.fullNetScan);
}

std::optional<QString> PersistenceService::getScanIpRange() const
{
    return readText(keys::scanIpRange);
}

ThemeMode PersistenceService::getThemeMode() const
{
    const auto text = readText(keys::themeMode);
    // An absent text equals none of the names, so it ends at the system mode below, as does an
    // unknown name.
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (text == themeModeName(mode))
            return mode;
    }
    return ThemeMode::system;
}

std::optional<ArgbColor> PersistenceService::getPrimaryColor() const
{
    if (const auto value = readInt(keys::primaryColor))
        return ArgbColor{quint32(quint64(*value) & 0xffffffffu)};
    return std::nullopt;
}

std::optional<AppLocale> PersistenceService::getLocale() const
{
    if (const auto tag = readText(keys::locale))
        return appLocaleWithTag(*tag);
    return std::nullopt;
}

bool PersistenceService::getAutostart() const
{
    return readBool(keys::autostart).value_or(SettingsState{}.autostart);
}

bool PersistenceService::getCloseToTray() const
{
    return readBool(keys::closeToTray).value_or(SettingsState{}.closeToTray);
}

std::optional<QString> PersistenceService::getPasswordHash() const
{
    return readText(keys::passwordHash);
}

bool PersistenceService::getPasswordNum() const
{
    return readBool(keys::passwordNum).value_or(SettingsState{}.passwordNum);
}

bool PersistenceService::getFilePreviews() const
{
    return readBool(keys::filePreviews).value_or(SettingsState{}.filePreviews);
}

bool PersistenceService::getGridView() const
{
    return readBool(keys::gridView).value_or(SettingsState{}.gridView);
}

bool PersistenceService::getUploadGridView() const
{
    // Until the upload view has a value of its own, it follows the general grid setting, and
    // through that the default.
    if (const auto value = readBool(keys::uploadGridView))
        return *value;
    return getGridView();
}

bool PersistenceService::getDeleteSaved() const
{
    return readBool(keys::deleteSaved).value_or(SettingsState{}.deleteSaved);
}

bool PersistenceService::getOverwriteExisting() const
{
    return readBool(keys::overwriteExisting).value_or(SettingsState{}.overwriteExisting);
}

bool PersistenceService::getUploadInfo() const
{
    return readBool(keys::uploadInfo).value_or(SettingsState{}.uploadInfo);
}

bool PersistenceService::getBlockUnpaired() const
{
    return readBool(keys::blockUnpaired).value_or(SettingsState{}.blockUnpaired);
}

bool PersistenceService::getHideUnpaired() const
{
    return readBool(keys::hideUnpaired).value_or(SettingsState{}.hideUnpaired);
}

qint64 PersistenceService::getHideDeviceTypes() const
{
    return readInt(keys::hideDeviceTypes).value_or(SettingsState{}.hideDeviceTypes);
}

double PersistenceService::getSplitSize() const
{
    return readDouble(keys::splitSize).value_or(SettingsState{}.splitSize);
}

bool PersistenceService::isWelcomeCompleted() const
{
    // The fallback is a plain false, as this flag is not taken from SettingsState.
    return readBool(keys::welcomeCompleted).value_or(false);
}

QCoro::Task<> PersistenceService::markWelcomeCompleted()
{
    return writeBool(keys::welcomeCompleted, true);
}

StoredSecurityContext PersistenceService::getSecurityContext() const
{
    // All three are read before the test, so each mistyped one gets its own warning. There is no
    // usable default for an identity, hence the throw instead of a fallback.
    const auto key = readText(keys::privateKey);
    const auto cert = readText(keys::certificate);
    const auto fingerprint = readText(keys::fingerprint);
    if (!key || !cert || !fingerprint)
        throw SecurityError("the security identity is missing from the settings store");
    return StoredSecurityContext{*key, *cert, *fingerprint};
}

template <typename R>
std::vector<R> readRecordList(const PersistenceService &settings, const char *key,
                              R (*decode)(const QString &))
{
    std::vector<R> records;
    // An absent or mistyped list becomes an empty one, so the result is then simply empty.
    const QStringList texts = settings.readTextList(key).value_or(QStringList());
    records.reserve(std::size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The try sits inside the loop so that a failing decode costs one entry. The decoder must
        // report failure by throwing something derived from std::exception; anything else leaves
        // the function.
        try {
            records.push_back(decode(texts[i]));
        } catch (const std::exception &error) {
            log().warning(QStringLiteral("Entry %1 of the setting \"%2\" cannot be read; it is "
                                         "skipped")
                              .arg(i)
                              .arg(QLatin1String(key)),
                          escapeForLog(QString::fromUtf8(error.what())));
        }
    }
    return records;
}

std::vector<HistoryEntry> PersistenceService::getHistory() const
{
    return readRecordList<HistoryEntry>(*this, keys::history, decodeHistoryEntry);
}

std::vector<FavoriteDevice> PersistenceService::getFavorites() const
{
    return readRecordList<FavoriteDevice>(*this, keys::favorites, favoriteFromJson);
}

WindowBounds PersistenceService::getWindowBounds() const
{
    WindowBounds bounds;
    const auto width = readDouble(keys::windowWidth);
    const auto height = readDouble(keys::windowHeight);
    // A width without a height leaves the size unset. Size and position are judged separately, so
    // one can be restored without the other.
    if (width && height)
        bounds.size = QSizeF(*width, *height);
    const auto x = readDouble(keys::windowPosX);
    const auto y = readDouble(keys::windowPosY);
    if (x && y)
        bounds.position = QPointF(*x, *y);
    return bounds;
}

} // namespace zarvelo::core
