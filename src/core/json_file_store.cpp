#include "core/json_file_store.h"

#include "core/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace zarvelo::core {
namespace {

const Logger &log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

void makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw StoreOpenError("initializing the settings store failed: cannot create " +
                             folder.toStdString());
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

QString freeAsideName(const QString &path)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".broken-") + stamp;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate =
            path + QStringLiteral(".broken-") + stamp + QLatin1Char('-') + QString::number(n);
    return candidate;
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

JsonFileStore::JsonFileStore(QString path, StoreValue values)
    : m_path(std::move(path))
    , m_values(std::move(values))
{}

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
            StoreValue parsed = StoreValue::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (parsed.is_discarded()) {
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

std::optional<StoreValue> JsonFileStore::value(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

void JsonFileStore::apply(const std::vector<StoreChange> &changes)
{
    StoreValue next = MemoryKeyValueStore::applied(m_values, changes);
    const std::string text = next.dump(2, ' ', false, StoreValue::error_handler_t::replace) + '\n';

    try {
        makePrivateFolder(QFileInfo(m_path).absolutePath());
    } catch (const StoreOpenError &error) {
        throw StoreWriteError(error.what());
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw StoreWriteError("writing the settings failed: " + file.errorString().toStdString());
    // Restrict the temporary file before the secrets go into it.
    if (::fchmod(file.handle(), 0600) != 0) {
        file.cancelWriting();
        throw StoreWriteError("writing the settings failed: cannot restrict the file's mode");
    }
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw StoreWriteError("writing the settings failed: " + file.errorString().toStdString());
    m_values = std::move(next);
}

} // namespace zarvelo::core
