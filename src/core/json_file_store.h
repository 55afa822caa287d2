#pragma once

#include "core/key_value_store.h"

#include <QObject>
#include <QThreadPool>

#include <coroutine>
#include <memory>

namespace zarvelo::core {

class StoreOpenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The settings store as one JSON object in a file. Every change rewrites the whole file
// through a temporary file that is flushed and renamed over the old one, so a crash or a
// full disk leaves either the old or the new file, never a torn or empty one. The file
// holds the private key and the password hash: it is readable by its owner only (0600) in
// a folder that only its owner can enter (0700).
//
// Writes run on a thread of their own, never on the event loop, and their outcome comes
// back on the loop. One write is under way at a time; changes asked for meanwhile wait
// together as one next write, which carries every change stored before it, so an older
// whole file can never replace a newer one. Every caller of a shared write gets its
// outcome.
class JsonFileStore final : public KeyValueStore
{
public:
    // A settings file nested deeper than this is unusable: copying or writing it again
    // would overflow the stack. Real settings are two levels deep.
    static constexpr int kMaxDepth = 64;

    // Opens the store at `path`, making its folder when missing. A file that cannot be
    // read, is not a JSON object or is nested too deep is kept under a new name beside it
    // (never deleted) and the store starts empty. Throws StoreOpenError when the folder
    // cannot be made or a broken file cannot be moved out of the way.
    static std::unique_ptr<JsonFileStore> open(const QString &path);
    // Waits for the write under way; changes still waiting are written at once.
    ~JsonFileStore() override;

    const QString &path() const { return m_path; }

    std::optional<StoreValue> value(const QString &key) const override;
    QStringList keys() const override;
    QCoro::Task<> apply(std::vector<StoreChange> changes) override;
    void applyBlocking(std::vector<StoreChange> changes) override;
    // Copies the file as it stands under a new name beside it (".kept-<time>").
    QString keepCopyAside(const QString &reason) override;

private:
    struct Outcome;
    struct Batch;
    struct Job;
    class OutcomeAwaiter;

    JsonFileStore(QString path, StoreValue values);

    std::shared_ptr<Outcome> enqueue(std::vector<StoreChange> changes);
    void start(Batch batch);
    void finish(const std::shared_ptr<Job> &job);
    void settle(Job &job);
    static void resumeLater(QObject *context, std::vector<std::coroutine_handle<>> waiters);

    QString m_path;
    StoreValue m_values;
    std::shared_ptr<Job> m_inFlight;
    std::unique_ptr<Batch> m_waiting;
    // Completions are delivered through this object, so none arrives after the store.
    QObject m_context;
    QThreadPool m_writer;
};

} // namespace zarvelo::core
