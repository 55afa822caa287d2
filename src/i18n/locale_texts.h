#pragma once

#include "i18n/catalogue_texts.h"
#include "i18n/locale_texts_meta.h"

#include <QByteArray>

#include <memory>

namespace zarvelo::i18n {

// The catalogue of one UI language: three root texts and the sections, each built on
// its first read. Immutable apart from that; held by shared pointer, so a catalogue
// that the language state replaces stays valid for whoever still holds it.
class LocaleTexts final : public CatalogueSections
{
public:
    LocaleTexts(AppLocale locale, std::optional<PluralRule> cardinalRule,
                std::optional<TextOverrides> overrides);

    const LocaleTextsMeta &meta() const { return *m_meta; }
    AppLocale locale() const { return m_meta->locale; }
};

using LocaleTextsPtr = std::shared_ptr<const LocaleTexts>;

// Builds a catalogue at once, without rule and overrides. Every language's table is
// compiled in, so this cannot fail.
LocaleTextsPtr buildLocaleTextsSync(AppLocale locale);

// The catalogue source of a language, byte for byte, for the export action.
QByteArray catalogueSourceFile(AppLocale locale);

// "en.json", "zh-Hant.json": the name under which a language's source is exported.
QString catalogueSourceFileName(AppLocale locale);

} // namespace zarvelo::i18n
