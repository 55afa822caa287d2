#pragma once

#include "i18n/app_locale.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace zarvelo::i18n {

class CatalogueLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Makes a translated language's catalogue available before it is built. Every table is
// compiled into the program, so the built-in source is ready at once; the seam lets
// tests stand in a source that is slow or fails.
class CatalogueSource
{
public:
    virtual ~CatalogueSource() = default;

    // Completes once the language can be built; throws CatalogueLoadError when it cannot.
    virtual QCoro::Task<> makeAvailable(AppLocale locale) = 0;
};

class BuiltInCatalogueSource final : public CatalogueSource
{
public:
    QCoro::Task<> makeAvailable(AppLocale locale) override;
};

} // namespace zarvelo::i18n
