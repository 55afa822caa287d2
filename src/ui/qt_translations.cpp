/*
 * Loads Qt's own catalogue for a UI language and installs it on the application, with at most one
 * installed per object.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zarvelo::ui {

QLocale qtLocaleFor(i18n::AppLocale locale)
{
    switch (locale) {
    case i18n::AppLocale::zhHans:
        // The region leads to the file name: qt_zh_CN here, qt_zh_TW for the traditional script.
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case i18n::AppLocale::zhHant:
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    default:
        return QLocale(i18n::languageTag(locale));
    }
}

QtTranslations::QtTranslations(QString folder)
    : m_folder(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                : std::move(folder))
{}

QtTranslations::~QtTranslations()
{
    // The application may be gone already when this outlives it.
    if (m_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator.get());
}

bool QtTranslations::apply(i18n::AppLocale locale)
{
    // Removed before the new one is tried, so a failed load doesn't leave the previous language
    // behind.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    // Qt's source texts are English already, so no catalogue is needed and this counts as success.
    if (locale == i18n::AppLocale::en)
        return true;
    // "qt" is Qt's meta catalogue: it pulls in the catalogues of each of Qt's modules.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(qtLocaleFor(locale), QStringLiteral("qt"), QStringLiteral("_"), m_folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // The application doesn't own an installed translator; this member must keep it alive until it
    // is removed.
    m_translator = std::move(translator);
    return true;
}

} // namespace zarvelo::ui
