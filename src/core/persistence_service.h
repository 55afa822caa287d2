#pragma once

#include "core/app_locale.h"
#include "core/argb_color.h"
#include "core/favorite_device.h"
#include "core/history_entry.h"
#include "core/key_value_store.h"
#include "core/security_context.h"
#include "core/settings_state.h"
#include "core/state_container.h"

#include <QPointF>
#include <QSizeF>

#include <memory>

namespace zarvelo::core {

struct WindowBounds
{
    std::optional<QSizeF> size;
    std::optional<QPointF> position;
};

// Typed access to the settings store. Every reader gives the value of its key or the
// key's default; a value of the wrong type (a hand-edited file, say) reads as the default
// and logs a WARNING. Every writer's task ends once the store holds the change, or fails
// with StoreWriteError when the store cannot be written, leaving the old value in place.
// The disk is written off the event loop; a writer returns at once.
class PersistenceService
{
public:
    PersistenceService(std::shared_ptr<KeyValueStore> store, QString defaultReceiveFolder);

    KeyValueStore &store() { return *m_store; }

    // The receive folder when the user has not chosen one: "Inbox" in the application
    // data folder.
    const QString &defaultReceiveFolder() const { return m_defaultReceiveFolder; }

    bool contains(const QString &key) const { return m_store->contains(key); }

    // None when the key is absent or holds another type (the latter with a WARNING).
    std::optional<qint64> readInt(const QString &key) const;
    std::optional<bool> readBool(const QString &key) const;
    std::optional<QString> readText(const QString &key) const;
    // Integers are accepted too: a hand-written 800 means 800.0.
    std::optional<double> readDouble(const QString &key) const;
    // Entries that are not texts are left out, each with a WARNING.
    std::optional<QStringList> readTextList(const QString &key) const;

    QCoro::Task<> writeInt(const QString &key, qint64 value);
    QCoro::Task<> writeBool(const QString &key, bool value);
    QCoro::Task<> writeText(const QString &key, const QString &value);
    QCoro::Task<> writeDouble(const QString &key, double value);
    QCoro::Task<> writeTextList(const QString &key, const QStringList &value);
    QCoro::Task<> remove(const QString &key);
    // Several changes in one durable write: all of them or none.
    QCoro::Task<> apply(std::vector<StoreChange> changes);
    // The same, blocking until written; only for the program's exit (see KeyValueStore).
    void applyBlocking(std::vector<StoreChange> changes);

    // Removes every key, after the writes already asked for have landed, and from then on
    // refuses every write with StoreWriteError until the program starts again: the
    // running program still holds the old values in memory, and a later write of one of
    // them (a history flush, a pairing, the window bounds at exit) would bring back part
    // of what the user chose to wipe.
    QCoro::Task<> eraseAllAndSeal();
    bool sealed() const { return m_sealed; }

    // One reader per setting; the defaults are those of a default-made SettingsState.
    QString getAlias() const;
    qint64 getPort() const;
    bool getMulticastScan() const;
    bool getMdnsScan() const;
    QString getMulticastGroup() const;
    std::optional<qint64> getMulticastPort() const;
    bool getFullNetScan() const;
    std::optional<QString> getScanIpRange() const;
    ThemeMode getThemeMode() const;
    std::optional<ArgbColor> getPrimaryColor() const;
    std::optional<AppLocale> getLocale() const;
    bool getAutostart() const;
    bool getCloseToTray() const;
    std::optional<QString> getPasswordHash() const;
    bool getPasswordNum() const;
    bool getFilePreviews() const;
    bool getGridView() const;
    bool getUploadGridView() const;
    bool getDeleteSaved() const;
    bool getOverwriteExisting() const;
    bool getUploadInfo() const;
    bool getBlockUnpaired() const;
    bool getHideUnpaired() const;
    qint64 getHideDeviceTypes() const;
    double getSplitSize() const;

    bool isWelcomeCompleted() const;
    QCoro::Task<> markWelcomeCompleted();

    // The identity under "key", "cert" and "fingerprint". Throws SecurityError when one
    // of them is absent or not a text (loadSettings makes sure all three exist).
    StoredSecurityContext getSecurityContext() const;

    // The receive history under "files" and the favourites under "devices", in stored
    // order. An entry that does not read as its record is skipped with a WARNING: one
    // damaged entry must not cost the user all the others.
    std::vector<HistoryEntry> getHistory() const;
    std::vector<FavoriteDevice> getFavorites() const;

    // Size when both "window_width" and "window_height" exist, position when both
    // "window_pos_x" and "window_pos_y" exist.
    WindowBounds getWindowBounds() const;

private:
    std::optional<StoreValue> typed(const QString &key, bool (*isType)(const StoreValue &),
                                    const char *typeName) const;

    void refuseIfSealed();

    std::shared_ptr<KeyValueStore> m_store;
    QString m_defaultReceiveFolder;
    bool m_sealed = false;
    bool m_refusalLogged = false;
};

// Supplied at start with the service that loadSettings returns.
inline const Provider<PersistenceService> persistenceProvider{"persistenceProvider", {}};

} // namespace zarvelo::core
