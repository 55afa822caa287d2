#pragma once

#include "core/platform/tray_icon.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace zarvelo::ui {

// The tray icon on QSystemTrayIcon. The icon paths name images in the program's
// resources (":/assets/img/..."). The menu is attached to the icon, so the system opens
// it on a right click by itself.
class QtTrayIcon final : public QObject, public core::TrayIcon
{
    Q_OBJECT

public:
    explicit QtTrayIcon(QObject *parent = nullptr);
    ~QtTrayIcon() override;

    bool isAvailable() const override;
    void setIcon(const QString &path, bool isTemplate) override;
    void setMenu(const QList<core::TrayMenuEntry> &entries) override;
    void setToolTip(const QString &toolTip) override;
    void remove() override;
    void popUpMenu() override;
    void setEventHandler(core::TrayEventHandler *handler) override;

    // For tests: the icon as shown now (null when removed) and its menu.
    QSystemTrayIcon *systemTrayIcon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }

private:
    QSystemTrayIcon &icon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    // Released with deleteLater: a menu entry may remove the icon from inside its own
    // signal.
    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
    core::TrayEventHandler *m_handler = nullptr;
};

} // namespace zarvelo::ui
