/*
 * Shows the program in the system tray and passes clicks on the icon and its menu to one handler,
 * which isn't owned and may be null. The icon is created by the first setter that needs it, and
 * again by the next one after remove(). Icon and menu have no parent, so this class deletes them
 * itself.
 */
#include "ui/qt_tray_icon.h"

#include <stdexcept>

namespace zarvelo::ui {

QtTrayIcon::QtTrayIcon(QObject *parent)
    : QObject(parent)
{}

QtTrayIcon::~QtTrayIcon()
{
    delete m_icon.data();
    delete m_menu.data();
}

bool QtTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon &QtTrayIcon::icon()
{
    if (!m_icon) {
        m_icon = new QSystemTrayIcon;
        connect(m_icon, &QSystemTrayIcon::activated, this, &QtTrayIcon::onActivated);
        if (m_menu)
            m_icon->setContextMenu(m_menu);
    }
    return *m_icon;
}

void QtTrayIcon::setIcon(const QString &path, bool isTemplate)
{
    QIcon image(QStringLiteral(":/") + path);
    // An icon made from a path isn't null even when the file is missing; the empty size list
    // reveals that.
    if (image.isNull() || image.availableSizes().isEmpty())
        throw std::runtime_error("no tray image " + path.toStdString());
    // Where the platform supports it, as macOS does, a mask image is recolored to suit the bar.
    image.setIsMask(isTemplate);
    icon().setIcon(image);
    icon().show();
}

void QtTrayIcon::setMenu(const QList<core::TrayMenuEntry> &entries)
{
    auto *menu = new QMenu;
    for (const core::TrayMenuEntry &entry : entries) {
        QAction *action = menu->addAction(entry.label);
        action->setData(entry.key);
        action->setEnabled(entry.enabled);
        // The key is copied because the entry may be gone by the time of the click. The handler is
        // looked up at the click, so one set after the menu works too.
        connect(action, &QAction::triggered, this, [this, key = entry.key] {
            if (m_handler)
                m_handler->onTrayMenuItemClick(key);
        });
    }
    icon().setContextMenu(menu);
    // The old menu goes only after the icon let go of it.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = menu;
}

void QtTrayIcon::setToolTip(const QString &toolTip)
{
    icon().setToolTip(toolTip);
}

void QtTrayIcon::remove()
{
    if (m_icon) {
        m_icon->hide();
        m_icon->disconnect(this);
        m_icon->deleteLater();
    }
    if (m_menu)
        m_menu->deleteLater();
    // Cleared at once, though the deletion is deferred, so the next icon() call builds a new icon.
    m_icon = nullptr;
    m_menu = nullptr;
}

void QtTrayIcon::popUpMenu()
{
    // The system opens the attached menu on a right click; opening it here again would
    // show it twice.
}

void QtTrayIcon::setEventHandler(core::TrayEventHandler *handler)
{
    m_handler = handler;
}

void QtTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_handler)
        return;
    // Trigger is a plain click; double and middle clicks are dropped.
    if (reason == QSystemTrayIcon::Trigger)
        m_handler->onTrayIconClick();
    else if (reason == QSystemTrayIcon::Context)
        m_handler->onTrayIconRightClick();
}

} // namespace zarvelo::ui
