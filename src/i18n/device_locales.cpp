/*
 * Reports the system's UI languages, read anew on each call, and signals the new list when the
 * application receives a locale change.
 */
#include "i18n/device_locales.h"

#include <QCoreApplication>
#include <QEvent>

namespace zarvelo::i18n {

SystemDeviceLocales::SystemDeviceLocales(QObject *parent)
    : DeviceLocales(parent)
{
    // Without an application object no filter is installed, so changes would go unnoticed.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QList<DeviceLocale> SystemDeviceLocales::preferredLocales() const
{
    QList<DeviceLocale> locales;
    for (const QString &tag : QLocale::system().uiLanguages())
        locales.append(deviceLocaleOf(QLocale(tag)));
    return locales;
}

bool SystemDeviceLocales::eventFilter(QObject *watched, QEvent *event)
{
    // An application-wide filter sees other objects' events too; this check ignores their locale
    // changes.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange)
        emit preferredLocalesChanged(preferredLocales());
    return DeviceLocales::eventFilter(watched, event);
}

} // namespace zarvelo::i18n
