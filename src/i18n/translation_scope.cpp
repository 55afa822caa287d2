/*
 * Holds the catalogue that a group of views shows, taken from the settings at construction, and
 * swaps it once a language's load has ended.
 */
#include "i18n/translation_scope.h"

#include "i18n/locale_settings.h"

#include <QPointer>

namespace zarvelo::i18n {

TranslationScope::TranslationScope(LocaleSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_texts(settings.currentTexts())
{
    m_settings.addScope(this);
}

QString TranslationScope::languageTag() const
{
    return i18n::languageTag(locale());
}

QCoro::Task<> TranslationScope::updateProviderLocale(AppLocale locale)
{
    // The scope may be destroyed during the wait. The weak pointer reveals that, and the local
    // reference avoids reading a member of a dead scope.
    QPointer<TranslationScope> self(this);
    LocaleSettings &settings = m_settings;
    try {
        co_await settings.loadLocale(locale);
    } catch (const std::exception &) {
        // The language stays unloaded; the scope keeps showing what it shows.
    }
    if (!self)
        co_return;
    LocaleTextsPtr next = settings.loadedTexts(locale);
    if (!next)
        next = settings.currentTexts();
    // Compares pointers, so a rebuilt catalogue of the same language still counts as a change.
    if (next == m_texts)
        co_return;
    m_texts = std::move(next);
    ++m_revision;
    emit textsChanged();
}

} // namespace zarvelo::i18n
