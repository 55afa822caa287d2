/*
 * Gives the QML views their icons as plain values: a glyph text with its font family, or an image
 * URL. Code points pass through one lookup that logs a miss, while tab and device indexes are
 * range-checked and cast to their enums before the icon functions are asked. Both routes end in
 * the helper that turns an optional glyph into a two-key map.
 */
#include "ui/icons/icons_object.h"

#include "ui/icons/app_icon.h"
#include "ui/icons/icon_fonts.h"
#include "ui/icons/icon_table.h"

#include <QtDebug>

namespace zarvelo::ui::icons {
namespace {

QVariantMap entry(const std::optional<IconGlyph> &glyph)
{
    if (!glyph)
        return {{QStringLiteral("text"), QString()}, {QStringLiteral("family"), QString()}};
    return {{QStringLiteral("text"), glyphText(glyph->glyph)},
            {QStringLiteral("family"), iconFontFamily(glyph->font)}};
}

std::optional<IconGlyph> lookUp(int codePoint)
{
    // A negative int would become a huge char32_t, so it counts as a miss before the cast.
    const auto glyph = codePoint < 0 ? std::nullopt : iconFor(char32_t(codePoint));
    if (!glyph)
        qWarning().noquote() << "No icon for code point" << QString::number(codePoint, 16);
    return glyph;
}

} // namespace

IconsObject::IconsObject(QObject *parent)
    : QObject(parent)
{
}

QVariantMap IconsObject::icon(int codePoint) const { return entry(lookUp(codePoint)); }

QString IconsObject::glyph(int codePoint) const
{
    const auto g = lookUp(codePoint);
    return g ? glyphText(g->glyph) : QString();
}

QString IconsObject::family(int codePoint) const
{
    const auto g = lookUp(codePoint);
    return g ? iconFontFamily(g->font) : QString();
}

QVariantMap IconsObject::tabIcon(int tab, bool selected) const
{
    // The bound relies on about being the last HomeTab value: a tab added after it would get the
    // empty entry.
    if (tab < 0 || tab > int(core::HomeTab::about))
        return entry(std::nullopt);
    return entry(icons::tabIcon(core::HomeTab(tab), selected));
}

QVariantMap IconsObject::deviceTypeIcon(int type) const
{
    if (type < 0 || type > int(core::DeviceType::thisDevice))
        return entry(std::nullopt);
    return entry(icons::deviceTypeIcon(core::DeviceType(type)));
}

QString IconsObject::appIcon(qreal devicePixelRatio) const
{
    return QStringLiteral("qrc") + appIconResource(devicePixelRatio);
}

} // namespace zarvelo::ui::icons
