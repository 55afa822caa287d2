#pragma once

#include "ui/icons/icon_table.h"

#include <QString>

namespace zarvelo::ui::icons {

// Loads the icon fonts from the program's resources into the application's font
// database. Call once after the QGuiApplication exists and before the first view.
// True when all of them loaded; a font that fails is logged and its icons draw as
// blanks.
bool registerIconFonts();

// The family to draw a font's glyphs with (its registered name once loaded).
QString iconFontFamily(IconFont font);

// The resource path of a font's file.
QString iconFontResource(IconFont font);

} // namespace zarvelo::ui::icons
