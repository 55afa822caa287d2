#pragma once

#include "i18n/app_locale.h"

#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;

namespace zarvelo::ui {

// The locale under which Qt's own catalogues name a UI language (Chinese by its region,
// as Qt's files do).
QLocale qtLocaleFor(i18n::AppLocale locale);

// Qt's own texts (the file, folder and save dialogs, the text fields' context menus) in
// the UI language, from the catalogues installed beside Qt. Qt has none for a few of the
// UI languages; those keep Qt's English.
class QtTranslations final
{
public:
    // `folder`: where Qt's catalogues lie; empty means Qt's own translations folder.
    explicit QtTranslations(QString folder = {});
    ~QtTranslations();
    QtTranslations(const QtTranslations &) = delete;
    QtTranslations &operator=(const QtTranslations &) = delete;

    // Replaces the catalogue installed before with the language's; false when Qt has none
    // for it (Qt then speaks English).
    bool apply(i18n::AppLocale locale);

private:
    QString m_folder;
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace zarvelo::ui
