#pragma once

// Makes the theme and the icons available to the views, in the "Zarvelo" module:
//   AppTheme  singleton AppThemeObject (app_theme_object.h): colour roles, text styles,
//             the page gradient; bind its inputs (seedColor, themeMode, localeTag,
//             rightToLeft) once at the root.
//   Icons     singleton IconsObject (icons_object.h): glyph and font family of an icon.
// Also loads the icon fonts from the resources. Call once, after the QGuiApplication
// exists and before the first QML engine loads a view; later calls do nothing.
namespace zarvelo::ui::theme {

void registerThemeTypes();

} // namespace zarvelo::ui::theme
