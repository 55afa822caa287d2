#pragma once

#include "i18n/app_locale.h"

#include <QList>
#include <QObject>

namespace zarvelo::i18n {

// The device's preferred UI languages, in the device's order, and notice when the user
// changes them.
class DeviceLocales : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QList<DeviceLocale> preferredLocales() const = 0;

signals:
    void preferredLocalesChanged(const QList<zarvelo::i18n::DeviceLocale> &locales);
};

// The toolkit's view of the system: its UI languages, and its locale-change event.
class SystemDeviceLocales final : public DeviceLocales
{
    Q_OBJECT

public:
    explicit SystemDeviceLocales(QObject *parent = nullptr);

    QList<DeviceLocale> preferredLocales() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zarvelo::i18n
