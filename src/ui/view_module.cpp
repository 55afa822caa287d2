#include "ui/view_module.h"

#include "i18n/catalogue_view_texts.h"
#include "i18n/current_texts.h"
#include "ui/common/language_rules.h"
#include "ui/common/layout_rules.h"
#include "ui/theme/app_theme.h"
#include "ui/files/file_views_object.h"
#include "ui/qt_translations.h"
#include "ui/theme/theme_registration.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

namespace zarvelo::ui {

namespace {

void followLanguageDirection()
{
    // Lives as long as the application, like the connection that switches it.
    static QtTranslations qtTexts;
    const auto apply = [](i18n::AppLocale locale) {
        qtTexts.apply(locale);
        QGuiApplication::setLayoutDirection(locale == i18n::AppLocale::ar ? Qt::RightToLeft
                                                                          : Qt::LeftToRight);
        // The controls' own texts (buttons, menus, tooltips) follow the language's family
        // like the theme's text styles do; where the platform names none, the default stays.
        const QString family = theme::fontFamilyFor(locale, theme::ThemePlatform::current());
        if (!family.isEmpty()) {
            QFont font = QGuiApplication::font();
            font.setFamilies({family});
            QGuiApplication::setFont(font);
        }
    };
    apply(i18n::currentLocale());
    QObject::connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::currentLocaleChanged,
                     qApp, apply);
}

void registerOnce()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Control behaviour comes from Material; every colour from the theme on top.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qmlRegisterSingletonType<i18n::CatalogueViewTexts>(
        "Zarvelo", 1, 0, "Texts",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new i18n::CatalogueViewTexts; });
    qmlRegisterSingletonType<LayoutRules>(
        "Zarvelo", 1, 0, "LayoutRules",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new LayoutRules; });
    qmlRegisterSingletonType<LanguageList>(
        "Zarvelo", 1, 0, "Languages",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new LanguageList; });
    theme::registerThemeTypes();
    followLanguageDirection();
}

} // namespace

void prepareViewEngine(QQmlEngine &engine)
{
    registerOnce();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    files::registerFileViews(engine);
}

} // namespace zarvelo::ui
