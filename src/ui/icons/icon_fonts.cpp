/*
 * Loads the bundled icon fonts and remembers the family name Qt reports for each. Registration
 * fills a static array indexed by IconFont, and iconFontFamily reads it, falling back to the name
 * listed in kFonts while a slot is empty. The array has no lock, so registration must not run
 * alongside lookups on another thread.
 */
#include "ui/icons/icon_fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <QtDebug>

#include <array>

namespace zarvelo::ui::icons {
namespace {

struct FontFile
{
    IconFont font;
    const char *resource;
    const char *family; // the family name inside the file
};

// Rows must stay in the order of the IconFont enumerators, because fileOf uses the enum value as
// the index: community is 3 and so has to be the fourth row.
constexpr std::array<FontFile, 4> kFonts = {{
    {IconFont::material, ":/zarvelo/fonts/MaterialIcons-Regular.ttf", "Material Icons"},
    {IconFont::materialOutlined, ":/zarvelo/fonts/MaterialIconsOutlined-Regular.woff",
     "Material Icons Outlined"},
    {IconFont::materialRound, ":/zarvelo/fonts/MaterialIconsRound-Regular.woff",
     "Material Icons Round"},
    {IconFont::community, ":/zarvelo/fonts/MaterialDesignIcons-7.4.47.woff",
     "Material Design Icons"},
}};

const FontFile &fileOf(IconFont font) { return kFonts[std::size_t(font)]; }

// An empty string marks a font that is not loaded yet.
std::array<QString, 4> &registeredFamilies()
{
    static std::array<QString, 4> families;
    return families;
}

} // namespace

QString iconFontResource(IconFont font) { return QString::fromLatin1(fileOf(font).resource); }

bool registerIconFonts()
{
    bool all = true;
    for (const FontFile &file : kFonts) {
        QString &family = registeredFamilies()[std::size_t(file.font)];
        // Makes a repeated call harmless: loaded fonts are not added again, while those that
        // failed before get another try.
        if (!family.isEmpty())
            continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file.resource));
        // addApplicationFont returns -1 on failure, so a failed load and a file without families
        // both end up as an empty list.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning().noquote() << "Failed to load icon font" << file.resource;
            all = false;
            // One bad font only turns the result false; the remaining ones are still loaded.
            continue;
        }
        family = families.first();
    }
    return all;
}

QString iconFontFamily(IconFont font)
{
    const QString &family = registeredFamilies()[std::size_t(font)];
    return family.isEmpty() ? QString::fromLatin1(fileOf(font).family) : family;
}

} // namespace zarvelo::ui::icons
