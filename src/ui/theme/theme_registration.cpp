/*
 * Puts the theme and icon singletons into the QML module "Zarvelo" 1.0, with a function-local flag
 * that makes repeat calls return at once.
 */
#include "ui/theme/theme_registration.h"

#include "ui/icons/icon_fonts.h"
#include "ui/icons/icons_object.h"
#include "ui/theme/app_theme_object.h"

#include <QQmlEngine>

namespace zarvelo::ui::theme {

void registerThemeTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    icons::registerIconFonts();
    // Each QML engine runs the factory on first use and owns the object it returns.
    qmlRegisterSingletonType<AppThemeObject>(
        "Zarvelo", 1, 0, "AppTheme",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new AppThemeObject; });
    qmlRegisterSingletonType<icons::IconsObject>(
        "Zarvelo", 1, 0, "Icons",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new icons::IconsObject; });
}

} // namespace zarvelo::ui::theme
