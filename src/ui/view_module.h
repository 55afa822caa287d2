#pragma once

class QQmlEngine;

namespace zarvelo::ui {

// Makes `engine` find the view module "Zarvelo" (the QML files compiled into the program)
// with its C++ singletons: Texts (the catalogue in the current language) and LayoutRules.
// Also sets the controls' style and keeps the layout direction in step with the UI
// language. Call before the engine loads its first view.
void prepareViewEngine(QQmlEngine &engine);

} // namespace zarvelo::ui
