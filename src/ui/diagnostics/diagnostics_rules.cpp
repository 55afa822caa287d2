/*
 * Turns log entries, settings and system details into plain text. The functions keep no state and
 * take their data as arguments, so gathering it and showing the text are up to the caller. The
 * separate values can then be given titles and joined into one text by diagnosticsText().
 */
#include "ui/diagnostics/diagnostics_rules.h"

#include <nlohmann/json.hpp>

namespace zarvelo::ui {

namespace {

// Six dots whatever the length: the hash is a secret, and so is its length.
constexpr const char16_t *kPasswordMask = u"••••••";

using Json = nlohmann::ordered_json;

Json pointJson(const QPointF &point)
{
    Json out = Json::object();
    out["x"] = point.x();
    out["y"] = point.y();
    return out;
}

Json sizeJson(const QSizeF &size)
{
    // ordered_json writes keys in the order they were added; plain nlohmann::json would sort them
    // and put height first.
    Json out = Json::object();
    out["width"] = size.width();
    out["height"] = size.height();
    return out;
}

} // namespace

// The time is in the local zone and has no date: an entry stamped 12:05:09 UTC gives "[14:05:09] "
// in a zone two hours ahead.
QString logLinePrefix(const core::LogEntry &entry)
{
    return QStringLiteral("[") + entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
           + QStringLiteral("] ");
}

QString formatLogLine(const core::LogEntry &entry)
{
    return logLinePrefix(entry) + entry.log;
}

QString networkLogText(const QList<core::LogEntry> &entries)
{
    QStringList lines;
    for (const core::LogEntry &entry : entries)
        lines.append(formatLogLine(entry));
    return lines.join(QLatin1Char('\n'));
}

QString settingsDump(const core::SettingsState &settings)
{
    // The mask goes into a copy, so the caller's settings keep their hash.
    core::SettingsState shown = settings;
    // An unset hash is left unset, so the dump still tells whether there is one.
    if (shown.passwordHash)
        shown.passwordHash = QString::fromUtf16(kPasswordMask);
    // recordText, not toText: the mask above replaces the one toText would write.
    const QString text = core::recordText(shown);
    // Cuts off the type name with the one character after it, and the last character, then puts
    // braces around the rest. With the name "Abc" and the text "Abc(x: 1)", the prefix is 4 and
    // the size 9, so mid(4, 4) gives "x: 1" and the result is "{x: 1}".
    const qsizetype prefix = qsizetype(qstrlen(core::SettingsState::typeName)) + 1;
    return QLatin1Char('{') + text.mid(prefix, text.size() - prefix - 1) + QLatin1Char('}');
}

QString ipBlockText(const QStringList &localIps)
{
    return localIps.isEmpty() ? QStringLiteral("-") : localIps.join(QLatin1Char('\n'));
}

QString osBlockText(const OsInfo &os)
{
    return os.name + QLatin1Char('\n') + os.version + QLatin1Char('\n') + os.localeName;
}

QString commandLineText(const QString &programPath, const QStringList &arguments)
{
    if (arguments.isEmpty())
        return programPath;
    return programPath + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

QString mapText(const QVariantMap &map)
{
    if (map.isEmpty())
        return QStringLiteral("-");
    QStringList parts;
    // QVariantMap iterates in key order, so b = 2 inserted before a = 1 still gives "{a: 1, b:
    // 2}".
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts.append(it.key() + QStringLiteral(": ") + it.value().toString());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString displaysText(const std::vector<DisplayInfo> &displays, const QString &fallback)
{
    if (displays.empty())
        return fallback;
    QStringList lines;
    for (const DisplayInfo &d : displays) {
        Json object = Json::object();
        // toStdString() gives UTF-8, which dump() needs; by default it throws on invalid UTF-8.
        object["id"] = d.id.toStdString();
        object["name"] = d.name.toStdString();
        object["size"] = sizeJson(d.size);
        object["visiblePosition"] = pointJson(d.visiblePosition);
        object["visibleSize"] = sizeJson(d.visibleSize);
        object["scaleFactor"] = d.scaleFactor;
        // Without an indent dump() writes no line breaks, so each display takes exactly one line.
        lines.append(QString::fromStdString(object.dump()));
    }
    return lines.join(QLatin1Char('\n'));
}

QString diagnosticsText(const std::vector<InfoBlockText> &blocks)
{
    QStringList parts;
    for (const InfoBlockText &block : blocks)
        parts.append(block.title + QLatin1Char('\n') + block.value);
    // Values may hold several lines themselves, as the address and system texts do, so a blank
    // line marks where a block ends.
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace zarvelo::ui
