/*
 * Completes without suspending for any language and never fails.
 */
#include "i18n/catalogue_source.h"

namespace zarvelo::i18n {

QCoro::Task<> BuiltInCatalogueSource::makeAvailable(AppLocale)
{
    co_return;
}

} // namespace zarvelo::i18n
