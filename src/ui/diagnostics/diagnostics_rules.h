#pragma once

#include "core/log_entry.h"
#include "core/settings_state.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace zarvelo::ui {

// "[HH:mm:ss] " in local time: the bold prefix of a log line.
QString logLinePrefix(const core::LogEntry &entry);
// The prefix followed by the line.
QString formatLogLine(const core::LogEntry &entry);
// Every line, oldest first, one per line (no break after the last).
QString networkLogText(const QList<core::LogEntry> &entries);

// The settings as "{deviceName: …, port: …, …}": every field in its order; a stored
// password hash shows as dots, an absent one as the text form's absent value.
QString settingsDump(const core::SettingsState &settings);

// The local addresses one per line, "-" without any.
QString ipBlockText(const QStringList &localIps);

// The operating system as it reports itself.
struct OsInfo
{
    QString name;
    QString version;
    QString localeName;
};
QString osBlockText(const OsInfo &os);

// The program's path, then the launch arguments when there are any.
QString commandLineText(const QString &programPath, const QStringList &arguments);

// "{key: value, …}", the text form of a key-value map; "-" while there is none.
QString mapText(const QVariantMap &map);

// One display as the information tab shows it.
struct DisplayInfo
{
    QString id;
    QString name;
    QSizeF size;
    QPointF visiblePosition;
    QSizeF visibleSize;
    qreal scaleFactor = 1;
};
// One JSON object per display, one per line; `fallback` (the window's metrics) when
// there is no display.
QString displaysText(const std::vector<DisplayInfo> &displays, const QString &fallback);

// One titled block of the information tab.
struct InfoBlockText
{
    QString title;
    QString value;
};
// The blocks as the copy puts them on the clipboard: title, line break, value; an empty
// line between blocks.
QString diagnosticsText(const std::vector<InfoBlockText> &blocks);

} // namespace zarvelo::ui
