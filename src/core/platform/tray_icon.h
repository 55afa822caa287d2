#pragma once

#include <QList>
#include <QString>

namespace zarvelo::core {

struct TrayMenuEntry
{
    QString key;
    QString kind = QStringLiteral("normal");
    QString label;
    bool enabled = true;

    bool operator==(const TrayMenuEntry &) const = default;
};

// What the tray icon reports. Button releases are not reported.
class TrayEventHandler
{
public:
    virtual ~TrayEventHandler() = default;
    virtual void onTrayIconClick() = 0;
    virtual void onTrayIconRightClick() = 0;
    virtual void onTrayMenuItemClick(const QString &key) = 0;
};

// The icon in the system tray with its menu. Any call may throw when the tray refuses it.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;

    // Whether the desktop shows tray icons at all.
    virtual bool isAvailable() const = 0;

    // `path` names an image below the program's assets ("assets/img/..."); a template
    // image is one the system tints to match its panel.
    virtual void setIcon(const QString &path, bool isTemplate) = 0;
    virtual void setMenu(const QList<TrayMenuEntry> &entries) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    // Removes the icon this process set; nothing when there is none.
    virtual void remove() = 0;
    // Opens the menu at the icon without bringing the program to the front.
    virtual void popUpMenu() = 0;

    // Events go to `handler` until it is replaced; null stops them.
    virtual void setEventHandler(TrayEventHandler *handler) = 0;
};

} // namespace zarvelo::core
