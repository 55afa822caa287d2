#include "core/settings_state.h"

#include <QStringList>

namespace zarvelo::core {
namespace {

QString text(const QString &value)
{
    return value;
}
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(qint64 value)
{
    return QString::number(value);
}
QString text(double value)
{
    // Whole numbers keep one decimal so that a double never reads like an integer.
    QString out = QString::number(value, 'g', 17);
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e'))
        && !out.contains(QLatin1Char('n')) && !out.contains(QLatin1Char('i')))
        out += QStringLiteral(".0");
    return out;
}
QString text(ThemeMode value)
{
    return toString(value);
}
QString text(ArgbColor value)
{
    return toString(value);
}
QString text(AppLocale value)
{
    return toString(value);
}
template <typename T>
QString text(const std::optional<T> &value)
{
    return value ? text(*value) : QStringLiteral("null");
}

void combine(std::size_t &seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
std::size_t hashOf(const T &value)
{
    if constexpr (std::is_same_v<T, QString>)
        return qHash(value);
    else if constexpr (std::is_enum_v<T>)
        return std::hash<int>{}(static_cast<int>(value));
    else if constexpr (std::is_same_v<T, ArgbColor>)
        return std::hash<quint32>{}(value.value);
    else if constexpr (std::is_same_v<T, double>)
        return value == 0.0 ? 0 : std::hash<double>{}(value); // 0.0 and -0.0 are equal
    else
        return std::hash<T>{}(value);
}

template <typename T>
std::size_t hashOf(const std::optional<T> &value)
{
    return value ? hashOf(*value) : std::size_t(0x5bd1e995);
}

} // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

QString toString(ThemeMode mode)
{
    return QStringLiteral("ThemeMode.") + themeModeName(mode);
}

QString toString(const SettingsState &s)
{
    const QString hidden = QStringLiteral("<hidden>");
    const QStringList fields{
        QStringLiteral("deviceName: ") + text(s.deviceName),
        QStringLiteral("port: ") + text(s.port),
        QStringLiteral("multicastScan: ") + text(s.multicastScan),
        QStringLiteral("mdnsScan: ") + text(s.mdnsScan),
        QStringLiteral("multicastGroup: ") + text(s.multicastGroup),
        QStringLiteral("multicastPort: ") + text(s.multicastPort),
        QStringLiteral("fullNetScan: ") + text(s.fullNetScan),
        QStringLiteral("scanIpRange: ") + text(s.scanIpRange),
        QStringLiteral("themeMode: ") + text(s.themeMode),
        QStringLiteral("primaryColor: ") + text(s.primaryColor),
        QStringLiteral("locale: ") + text(s.locale),
        QStringLiteral("autostart: ") + text(s.autostart),
        QStringLiteral("closeToTray: ") + text(s.closeToTray),
        QStringLiteral("passwordHash: ") + (s.passwordHash ? hidden : QStringLiteral("null")),
        QStringLiteral("passwordNum: ") + text(s.passwordNum),
        QStringLiteral("filePreviews: ") + text(s.filePreviews),
        QStringLiteral("gridView: ") + text(s.gridView),
        QStringLiteral("uploadGridView: ") + text(s.uploadGridView),
        QStringLiteral("deleteSaved: ") + text(s.deleteSaved),
        QStringLiteral("overwriteExisting: ") + text(s.overwriteExisting),
        QStringLiteral("uploadInfo: ") + text(s.uploadInfo),
        QStringLiteral("blockUnpaired: ") + text(s.blockUnpaired),
        QStringLiteral("hideUnpaired: ") + text(s.hideUnpaired),
        QStringLiteral("hideDeviceTypes: ") + text(s.hideDeviceTypes),
        QStringLiteral("splitSize: ") + text(s.splitSize),
    };
    return QStringLiteral("SettingsState(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::size_t hashValue(const SettingsState &s)
{
    std::size_t seed = 0;
    const auto add = [&seed](std::size_t h) { combine(seed, h); };
    add(hashOf(s.deviceName));
    add(hashOf(s.port));
    add(hashOf(s.multicastScan));
    add(hashOf(s.mdnsScan));
    add(hashOf(s.multicastGroup));
    add(hashOf(s.multicastPort));
    add(hashOf(s.fullNetScan));
    add(hashOf(s.scanIpRange));
    add(hashOf(s.themeMode));
    add(hashOf(s.primaryColor));
    add(hashOf(s.locale));
    add(hashOf(s.autostart));
    add(hashOf(s.closeToTray));
    add(hashOf(s.passwordHash));
    add(hashOf(s.passwordNum));
    add(hashOf(s.filePreviews));
    add(hashOf(s.gridView));
    add(hashOf(s.uploadGridView));
    add(hashOf(s.deleteSaved));
    add(hashOf(s.overwriteExisting));
    add(hashOf(s.uploadInfo));
    add(hashOf(s.blockUnpaired));
    add(hashOf(s.hideUnpaired));
    add(hashOf(s.hideDeviceTypes));
    add(hashOf(s.splitSize));
    return seed;
}

} // namespace zarvelo::core
