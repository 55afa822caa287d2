/*
 * Keeps the settings as one JSON object in memory and rewrites the whole file for every batch of
 * changes. apply hands changes to enqueue, which starts a write on the single writer thread or
 * adds them to the batch waiting behind the current one. The writer passes its job back to the
 * event loop, where finish settles it, starts the waiting batch and resumes the callers. Memory
 * takes over new values in settle, after the file was written, so a failed change does not show up
 * in reads. applyBlocking does the same on the calling thread.
 */
#include "core/json_file_store.h"

#include "core/durable_file.h"
#include "core/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace zarvelo::core {
namespace {

const Logger &log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

// mkpath also succeeds for a folder that already exists, so its mode is narrowed to the owner too.
void makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw StoreOpenError("initializing the settings store failed: cannot create " +
                             folder.toStdString());
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// The stamp counts whole seconds, so further names within one second get a counter: -2, then -3.
QString freeAsideName(const QString &path, const QString &tag = QStringLiteral(".broken-"))
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + tag + stamp;
    // exists follows links and reports false for a dangling one, whose name is still taken; hence
    // the second test.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = path + tag + stamp + QLatin1Char('-') + QString::number(n);
    return candidate;
}

std::string fileText(const StoreValue &values)
{
    // Invalid UTF-8 is replaced on output; the default handler would throw and stop the write.
    return values.dump(2, ' ', false, StoreValue::error_handler_t::replace) + '\n';
}

// The deepest nesting of arrays and objects, counted without building anything: the
// parser itself would cope, but copying or writing such a value recurses once per level.
int nestingDepth(const QByteArray &bytes)
{
    // For {"a":["]"]} the brace gives 1 and the bracket 2; the quoted ] is skipped, so the result
    // is 2.
    int depth = 0;
    int deepest = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inText) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // text.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Moves a file that cannot be used out of the way, so that the user's settings in it
// can still be recovered by hand.
void keepAside(const QString &path, const QString &reason)
{
    const QString aside = freeAsideName(path);
    if (!QFile::rename(path, aside))
        throw StoreOpenError("initializing the settings store failed: " + reason.toStdString() +
                             ", and it could not be moved aside");
    // It may hold the private key; whatever mode it had, only its owner reads it now.
    ::chmod(QFile::encodeName(aside).constData(), 0600);
    log().warning(QStringLiteral("The settings file %1; it was kept as %2 and the settings "
                                 "start from their defaults")
                      .arg(reason, escapeForLog(aside)));
}

} // namespace

// What the callers of one write learn once it ended; touched on the loop only.
struct JsonFileStore::Outcome
{
    bool done = false;
    std::optional<std::string> error;
    std::vector<std::coroutine_handle<>> waiters;
};

// Changes that will be written together, and the outcome their callers wait for.
struct JsonFileStore::Batch
{
    std::vector<StoreChange> changes;
    // Shared by the batch, its job and the waiting callers, because the batch is gone before its
    // write ends.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

// One whole-file write. The writer thread fills in the result; the loop reads it only
// after `finished`, under the mutex.
struct JsonFileStore::Job
{
    Job(QString path, StoreValue values, std::shared_ptr<Outcome> outcome)
        : path(std::move(path))
        , values(std::move(values))
        , outcome(std::move(outcome))
    {}

    // Runs on the writer thread, or on the caller's in applyBlocking. Failures are kept as text
    // because an exception must not escape a thread-pool task.
    void run()
    {
        try {
            try {
                // Repeated for each write, so a folder removed since open is created again.
                makePrivateFolder(QFileInfo(path).absolutePath());
            } catch (const StoreOpenError &error) {
                throw DurableWriteError(error.what());
            }
            const std::string text = fileText(values);
            // fromRawData does not copy, so text must outlive this call.
            folderSynced = replaceFileDurably(
                path, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        } catch (const std::exception &failure) {
            error = failure.what();
        }
    }

    const QString path;
    // The whole store as it is once this write succeeded.
    StoreValue values;
    const std::shared_ptr<Outcome> outcome;
    std::optional<std::string> error;
    bool folderSynced = true;

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

class JsonFileStore::OutcomeAwaiter
{
public:
    explicit OutcomeAwaiter(std::shared_ptr<Outcome> outcome)
        : m_outcome(std::move(outcome))
    {}
    // A caller whose write has already ended must not suspend, since its handle would join a list
    // that was already dealt with.
    bool await_ready() const noexcept { return m_outcome->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_outcome->waiters.push_back(waiter); }
    void await_resume() const
    {
        if (m_outcome->error)
            throw StoreWriteError(*m_outcome->error);
    }

private:
    std::shared_ptr<Outcome> m_outcome;
};

JsonFileStore::JsonFileStore(QString path, StoreValue values)
    : m_path(std::move(path))
    , m_values(std::move(values))
{
    m_writer.setMaxThreadCount(1);
}

JsonFileStore::~JsonFileStore()
{
    // The writer's task uses this, so it must end before the members go.
    m_writer.waitForDone();
    // Settled before the waiting batch is written, because that batch builds on m_values;
    // otherwise the file would lose the changes that just landed.
    if (const auto job = std::exchange(m_inFlight, nullptr))
        settle(*job);
    if (m_waiting) {
        try {
            applyBlocking({});
        } catch (const StoreWriteError &) {
            // Logged as every failed write is; nobody is left to tell.
        }
    }
}

// A missing file gives an empty store and is not created here. An unusable one is moved aside and
// the store starts empty; StoreOpenError follows when the folder cannot be made or the move fails.
std::unique_ptr<JsonFileStore> JsonFileStore::open(const QString &path)
{
    const QFileInfo info(path);
    makePrivateFolder(info.absolutePath());
    StoreValue values = StoreValue::object();
    if (info.exists() || info.isSymLink()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            keepAside(path, QStringLiteral("cannot be read"));
        } else {
            const QByteArray bytes = file.readAll();
            file.close();
            const bool tooDeep = nestingDepth(bytes) > kMaxDepth;
            // Parsing without exceptions gives a discarded value for bad input. An empty file
            // counts as bad too and is kept aside.
            StoreValue parsed = tooDeep
                                    ? StoreValue(StoreValue::value_t::discarded)
                                    : StoreValue::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (tooDeep) {
                keepAside(path, QStringLiteral("is nested too deep"));
            } else if (parsed.is_discarded()) {
                keepAside(path, QStringLiteral("is not valid JSON"));
            } else if (!parsed.is_object()) {
                keepAside(path, QStringLiteral("does not hold a JSON object"));
            } else {
                values = std::move(parsed);
                ::chmod(QFile::encodeName(path).constData(), 0600);
            }
        }
    }
    return std::unique_ptr<JsonFileStore>(new JsonFileStore(path, std::move(values)));
}

// Returns a copy of the settled value; a change still being written is not visible yet.
std::optional<StoreValue> JsonFileStore::value(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

QStringList JsonFileStore::keys() const
{
    QStringList out;
    for (const auto &item : m_values.items())
        out.append(QString::fromStdString(item.key()));
    return out;
}

// QCoro tasks start when called, so the changes are queued even before the caller awaits the
// result. A failed write surfaces as StoreWriteError.
QCoro::Task<> JsonFileStore::apply(std::vector<StoreChange> changes)
{
    OutcomeAwaiter written(enqueue(std::move(changes)));
    co_await written;
}

// If B and C arrive while A is being written, they share one batch: a single write follows A, and
// both succeed or fail together.
std::shared_ptr<JsonFileStore::Outcome> JsonFileStore::enqueue(std::vector<StoreChange> changes)
{
    if (!m_inFlight) {
        Batch batch{std::move(changes)};
        auto outcome = batch.outcome;
        start(std::move(batch));
        return outcome;
    }
    if (!m_waiting)
        m_waiting = std::make_unique<Batch>();
    std::move(changes.begin(), changes.end(), std::back_inserter(m_waiting->changes));
    return m_waiting->outcome;
}

// Expects no write in flight. The job gets its own complete copy of the new content, so the writer
// thread does not touch m_values.
void JsonFileStore::start(Batch batch)
{
    auto job = std::make_shared<Job>(m_path, MemoryKeyValueStore::applied(m_values, batch.changes),
                                     std::move(batch.outcome));
    m_inFlight = job;
    m_writer.start([this, job] {
        job->run();
        {
            // Changed under the mutex so that applyBlocking cannot miss the signal between its
            // check and its wait.
            const std::lock_guard lock(job->mutex);
            job->finished = true;
        }
        job->done.notify_all();
        QMetaObject::invokeMethod(
            &m_context, [this, job] { finish(job); }, Qt::QueuedConnection);
    });
}

void JsonFileStore::finish(const std::shared_ptr<Job> &job)
{
    // A blocking write may have waited for this one and settled it already.
    if (m_inFlight != job)
        return;
    m_inFlight.reset();
    settle(*job);
    auto waiters = std::move(job->outcome->waiters);
    if (m_waiting) {
        // Starts even after a failed write. It builds on the unchanged m_values, so the failed
        // changes are not carried along.
        Batch next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    }
    // Last: a resumed caller may ask for the next write, or end the store's owner.
    for (const auto waiter : waiters)
        waiter.resume();
}

// Only records the result; resuming the waiters is left to finish and applyBlocking.
void JsonFileStore::settle(Job &job)
{
    job.outcome->done = true;
    if (job.error) {
        job.outcome->error = "writing the settings failed: " + *job.error;
        log().warning(QStringLiteral("Writing the settings failed; the settings file keeps its "
                                     "earlier content"),
                      QString::fromStdString(*job.error));
        return;
    }
    // Skipped on failure by the return above, which keeps memory equal to the file.
    m_values = std::move(job.values);
    if (!job.folderSynced)
        log().warning(QStringLiteral("The settings were written, but their folder could not be "
                                     "flushed to the disk; a power loss may undo the change"));
}

// Going through the event loop keeps waiters from running in the middle of applyBlocking.
void JsonFileStore::resumeLater(QObject *context, std::vector<std::coroutine_handle<>> waiters)
{
    if (waiters.empty())
        return;
    QMetaObject::invokeMethod(
        context,
        [waiters = std::move(waiters)] {
            for (const auto waiter : waiters)
                waiter.resume();
        },
        Qt::QueuedConnection);
}

// Blocks until the copy is written. Changes in flight or waiting are not in it, and the settings
// file itself stays untouched.
QString JsonFileStore::keepCopyAside(const QString &reason)
{
    // What is stored is what the file holds: values change only once their write landed.
    const QString aside = freeAsideName(m_path, QStringLiteral(".kept-"));
    const std::string text = fileText(m_values);
    try {
        replaceFileDurably(aside, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    } catch (const DurableWriteError &error) {
        throw StoreWriteError("the settings could not be kept aside: " +
                              std::string(error.what()));
    }
    log().warning(QStringLiteral("The settings were kept as %1 because %2")
                      .arg(escapeForLog(aside), reason));
    return aside;
}

void JsonFileStore::applyBlocking(std::vector<StoreChange> changes)
{
    if (const auto job = m_inFlight) {
        {
            std::unique_lock lock(job->mutex);
            job->done.wait(lock, [&job] { return job->finished; });
        }
        // Once cleared, the finish call still queued for this job finds another m_inFlight and
        // returns, so the job is not settled twice.
        m_inFlight.reset();
        settle(*job);
        resumeLater(&m_context, std::move(job->outcome->waiters));
    }
    // Changes asked for earlier go into this write too, so they cannot land after it.
    Batch batch;
    if (m_waiting) {
        batch = std::move(*m_waiting);
        m_waiting.reset();
    }
    std::move(changes.begin(), changes.end(), std::back_inserter(batch.changes));
    // Reuses the batch's outcome, so callers of the merged earlier changes learn this result too.
    Job job(m_path, MemoryKeyValueStore::applied(m_values, batch.changes), batch.outcome);
    job.run();
    settle(job);
    // Queued before the throw below, so earlier callers are resumed even when the write failed.
    resumeLater(&m_context, std::move(job.outcome->waiters));
    if (job.outcome->error)
        throw StoreWriteError(*job.outcome->error);
}

} // namespace zarvelo::core
