#pragma once

#include "i18n/locale_texts.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace zarvelo::i18n {

class LocaleSettings;

// The catalogue that the views beneath it were built with. Views watch `textsChanged`
// and read their texts again; the scope follows every language switch, once the new
// language's catalogue is loaded.
class TranslationScope : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString languageTag READ languageTag NOTIFY textsChanged)
    Q_PROPERTY(int revision READ revision NOTIFY textsChanged)

public:
    explicit TranslationScope(LocaleSettings &settings, QObject *parent = nullptr);

    // Never null: a scope made before its language loaded publishes English.
    LocaleTextsPtr texts() const { return m_texts; }
    AppLocale locale() const { return m_texts->locale(); }
    QString languageTag() const;
    // Counts the published changes, so a binding can depend on the language.
    int revision() const { return m_revision; }

    QCoro::Task<> updateProviderLocale(AppLocale locale);

signals:
    void textsChanged();

private:
    LocaleSettings &m_settings;
    LocaleTextsPtr m_texts;
    int m_revision = 0;
};

} // namespace zarvelo::i18n
