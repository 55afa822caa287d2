#pragma once

#include "i18n/catalogue_source.h"
#include "i18n/device_locales.h"

#include <QObject>
#include <QSet>

#include <QCoro/QCoroSignal>

namespace zarvelo::test {

// A catalogue source whose loads can be held open and made to fail.
class FakeCatalogueSource : public QObject, public i18n::CatalogueSource
{
    Q_OBJECT

public:
    QList<i18n::AppLocale> requests;
    QSet<i18n::AppLocale> failing;
    bool held = false;

    QCoro::Task<> makeAvailable(i18n::AppLocale locale) override
    {
        requests.append(locale);
        if (held)
            co_await qCoro(this, &FakeCatalogueSource::released);
        if (failing.contains(locale))
            throw i18n::CatalogueLoadError("the catalogue part is missing");
    }

    void release()
    {
        held = false;
        emit released();
    }

signals:
    void released();
};

class FakeDeviceLocales : public i18n::DeviceLocales
{
    Q_OBJECT

public:
    QList<i18n::DeviceLocale> locales;

    QList<i18n::DeviceLocale> preferredLocales() const override { return locales; }

    void change(QList<i18n::DeviceLocale> next)
    {
        locales = std::move(next);
        emit preferredLocalesChanged(locales);
    }
};

// The failure text of a finished task, empty when it succeeded. QCoro::waitFor never
// returns from a task that throws, so failures are caught inside a coroutine.
template <typename T> QCoro::Task<QString> failureOf(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const std::exception &failure) {
        co_return QString::fromUtf8(failure.what());
    }
    co_return QString();
}

inline i18n::DeviceLocale deviceLocale(const char *language, const char *region = nullptr)
{
    i18n::DeviceLocale locale{QString::fromLatin1(language), std::nullopt, std::nullopt};
    if (region)
        locale.region = QString::fromLatin1(region);
    return locale;
}

} // namespace zarvelo::test
