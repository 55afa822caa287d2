#pragma once

#include "core/logger.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace zarvelo::core {

// The program's entry in the desktop's list of programs started at login. Calls throw
// when the entry cannot be read or written.
class AutostartEntry
{
public:
    virtual ~AutostartEntry() = default;
    virtual bool exists() const = 0;
    virtual void create() = 0;
    virtual void remove() = 0;
};

// An XDG autostart file, "<config home>/autostart/<name>.desktop", that starts the
// program hidden in the tray ("/startup").
class XdgAutostartEntry final : public AutostartEntry
{
public:
    // `configHome` empty: $XDG_CONFIG_HOME, or ~/.config when that is unset or relative.
    XdgAutostartEntry(QString appName, QString executablePath, QString configHome = {});

    QString filePath() const { return m_filePath; }

    bool exists() const override;
    void create() override;
    void remove() override;

private:
    QString m_appName;
    QString m_executablePath;
    QString m_filePath;
};

// The text of the desktop file: its Exec line holds the quoted executable path and
// "/startup", escaped so that any path (spaces, quotes, backslashes, "%", "$") reaches
// the program unchanged.
QString autostartDesktopFile(const QString &appName, const QString &executablePath);
QString desktopExecValue(const QStringList &arguments);

// Brings the entry in line with `enable`, on a worker thread: an entry that exists is
// removed when disabled and left untouched when enabled; a missing one is created when
// enabled. True when the state now matches; false, with a WARNING on "AutoStartHelper"
// (logged on the caller's thread), when it failed.
QCoro::Task<bool> setAutostart(std::shared_ptr<AutostartEntry> entry, bool enable);

} // namespace zarvelo::core

#include "core/state_container.h"

namespace zarvelo::core {

// The entry for this program: its name and the path of its running executable.
extern const Provider<AutostartEntry> autostartEntryProvider;

// Brings the entry in line with the autostart setting; the result is not looked at
// (a failure is logged).
QCoro::Task<void> applyAutostartSetting(StateContainer &container);

} // namespace zarvelo::core
