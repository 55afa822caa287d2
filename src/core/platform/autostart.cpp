#include "core/platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <optional>
#include <stdexcept>

namespace zarvelo::core {
namespace {

QString configHomeFromEnvironment()
{
    const QString fromEnv = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!fromEnv.isEmpty() && QDir::isAbsolutePath(fromEnv))
        return fromEnv;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Inside a double-quoted Exec argument these four need a backslash.
QString quoteExecArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

bool needsQuoting(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

// The desktop file's string escapes apply on top of the Exec quoting, so a backslash
// written by the quoting is doubled again here.
QString escapeStringValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString desktopExecValue(const QStringList &arguments)
{
    QStringList parts;
    for (int i = 0; i < arguments.size(); ++i) {
        // The program path is always quoted; other arguments only when they must be.
        QString part =
            i == 0 || needsQuoting(arguments[i]) ? quoteExecArgument(arguments[i]) : arguments[i];
        // "%" starts a field code; a literal one is written twice.
        part.replace(u'%', QStringLiteral("%%"));
        parts << part;
    }
    return escapeStringValue(parts.join(u' '));
}

QString autostartDesktopFile(const QString &appName, const QString &executablePath)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
        .arg(escapeStringValue(appName),
             desktopExecValue({executablePath, QStringLiteral("/startup")}));
}

XdgAutostartEntry::XdgAutostartEntry(QString appName, QString executablePath, QString configHome)
    : m_appName(std::move(appName))
    , m_executablePath(std::move(executablePath))
{
    if (configHome.isEmpty())
        configHome = configHomeFromEnvironment();
    // The name is ours, but a separator in it would still lead the file elsewhere.
    QString fileName = m_appName;
    fileName.replace(u'/', u'_');
    m_filePath = configHome + QStringLiteral("/autostart/") + fileName + QStringLiteral(".desktop");
}

bool XdgAutostartEntry::exists() const
{
    return QFileInfo(m_filePath).isFile();
}

void XdgAutostartEntry::create()
{
    const QString dir = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(dir))
        throw std::runtime_error("cannot create " + dir.toStdString());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    file.write(autostartDesktopFile(m_appName, m_executablePath).toUtf8());
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

void XdgAutostartEntry::remove()
{
    QFile file(m_filePath);
    if (!file.remove())
        throw std::runtime_error(file.errorString().toStdString());
}

QCoro::Task<bool> setAutostart(std::shared_ptr<AutostartEntry> entry, bool enable)
{
    // Writing the entry flushes it to the disk, which waits behind whatever else is being
    // written back (a transfer's gigabytes, say): never on the event loop.
    QFuture<std::optional<QString>> changing =
        QtConcurrent::run([entry = std::move(entry), enable]() -> std::optional<QString> {
            try {
                const bool exists = entry->exists();
                if (exists && !enable)
                    entry->remove();
                else if (!exists && enable)
                    entry->create();
                return std::nullopt;
            } catch (const std::exception &e) {
                return QString::fromStdString(e.what());
            }
        });
    const std::optional<QString> failure = co_await changing;
    if (failure) {
        Logger(QStringLiteral("AutoStartHelper"))
            .warning(QStringLiteral("Failed to save auto start entry"), *failure);
        co_return false;
    }
    co_return true;
}

} // namespace zarvelo::core

#include "core/app_info.h"
#include "core/settings_notifier.h"

#include <QCoreApplication>

namespace zarvelo::core {

const Provider<AutostartEntry> autostartEntryProvider{
    "autostartEntryProvider", [](StateContainer &) -> std::shared_ptr<AutostartEntry> {
        return std::make_shared<XdgAutostartEntry>(applicationName(),
                                                   QCoreApplication::applicationFilePath());
    }};

QCoro::Task<void> applyAutostartSetting(StateContainer &container)
{
    const bool enable = container.read(settingsProvider).state().autostart;
    co_await setAutostart(container.readShared(autostartEntryProvider), enable);
}

} // namespace zarvelo::core
