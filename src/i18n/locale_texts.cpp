/*
 * Builds a language's catalogue from its compiled-in table and a meta record holding the locale,
 * the overrides and the optional plural rule. The synchronous builder passes neither rule nor
 * overrides. The export helpers take the source bytes from the same table and the file name from
 * the language tag.
 */
#include "i18n/locale_texts.h"

namespace zarvelo::i18n {

namespace {

std::shared_ptr<const LocaleTextsMeta> makeMeta(AppLocale locale,
                                                std::optional<PluralRule> cardinalRule,
                                                std::optional<TextOverrides> overrides)
{
    auto meta = std::make_shared<LocaleTextsMeta>();
    meta->locale = locale;
    meta->overrides = overrides.value_or(TextOverrides{});
    meta->cardinalRule = std::move(cardinalRule);
    return meta;
}

} // namespace

LocaleTexts::LocaleTexts(AppLocale locale, std::optional<PluralRule> cardinalRule,
                         std::optional<TextOverrides> overrides)
    : CatalogueSections(&data::languageTable(locale),
                        makeMeta(locale, std::move(cardinalRule), std::move(overrides)))
{}

LocaleTextsPtr buildLocaleTextsSync(AppLocale locale)
{
    return std::make_shared<const LocaleTexts>(locale, std::nullopt, std::nullopt);
}

QByteArray catalogueSourceFile(AppLocale locale)
{
    const data::LanguageTable &table = data::languageTable(locale);
    // The array points at the table's own bytes and copies nothing, so it relies on the table
    // staying in place for as long as the array is used.
    return QByteArray::fromRawData(table.source, qsizetype(table.sourceSize));
}

QString catalogueSourceFileName(AppLocale locale)
{
    return languageTag(locale) + QStringLiteral(".json");
}

} // namespace zarvelo::i18n
