#include "ui/icons/icon_fonts.h"
#include "ui/icons/icon_table.h"
#include "ui/icons/icons_object.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QPainterPath>
#include <QRawFont>

#include <map>
#include <set>

using namespace zarvelo::ui::icons;
using zarvelo::core::DeviceType;
using zarvelo::core::HomeTab;

namespace {

const QRawFont &rawFont(IconFont font)
{
    static std::map<IconFont, QRawFont> fonts;
    auto it = fonts.find(font);
    if (it == fonts.end()) {
        QFile file(iconFontResource(font));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << iconFontResource(font).toStdString();
        it = fonts.emplace(font, QRawFont(file.readAll(), 24)).first;
        EXPECT_TRUE(it->second.isValid()) << iconFontResource(font).toStdString();
    }
    return it->second;
}

bool drawable(const IconGlyph &g)
{
    const QRawFont &font = rawFont(g.font);
    if (!font.supportsCharacter(uint(g.glyph)))
        return false;
    // A glyph the font maps but leaves empty would draw nothing.
    const QString text = glyphText(g.glyph);
    const auto indexes = font.glyphIndexesForString(text);
    return indexes.size() == 1 && !font.pathForGlyph(indexes[0]).isEmpty();
}

} // namespace

TEST(IconTable, EveryIconTheViewsNameDrawsFromAShippedFont)
{
    ASSERT_TRUE(registerIconFonts());
    EXPECT_EQ(iconTable().size(), 73u);
    std::set<char32_t> seen;
    for (const IconEntry &e : iconTable()) {
        EXPECT_TRUE(seen.insert(e.codePoint).second) << std::hex << uint(e.codePoint);
        EXPECT_TRUE(drawable(e.glyph)) << e.name << " 0x" << std::hex << uint(e.glyph.glyph);
        EXPECT_EQ(iconFor(e.codePoint), e.glyph);
    }
    // The check itself tells a missing glyph: Regular has none of the community icons
    // and the Outlined font none of the new-style code points.
    EXPECT_FALSE(drawable({IconFont::material, 0xF1274}));
    EXPECT_FALSE(drawable({IconFont::materialOutlined, 0xF128}));
    EXPECT_FALSE(iconFor(0xE000).has_value());
    EXPECT_FALSE(iconFor(0x10FFFF).has_value());
}

// The style rows draw from the style's font, not from Regular; a few spot checks of
// the rows whose base icon differs from the ligature a Regular lookup would give.
TEST(IconTable, StyleVariantsUseTheirOwnFont)
{
    const std::pair<char32_t, IconGlyph> cases[] = {
        {0xF128, {IconFont::materialOutlined, 0xE88E}}, // info, outlined
        {0xEF48, {IconFont::materialOutlined, 0xE86C}}, // check_circle, outlined
        {0xEF53, {IconFont::materialOutlined, 0xEF4A}}, // circle, outlined
        {0xF02A1, {IconFont::materialRound, 0xE002}},   // warning, round
        {0xF1274, {IconFont::community, 0xF1274}},      // inbox-outline
        {0xE57F, {IconFont::material, 0xE8B8}},         // settings
    };
    for (const auto &[codePoint, glyph] : cases)
        EXPECT_EQ(iconFor(codePoint), glyph) << std::hex << uint(codePoint);
}

TEST(IconTable, TabAndDeviceIconsDraw)
{
    for (HomeTab tab : {HomeTab::inbox, HomeTab::send, HomeTab::devices, HomeTab::settings, HomeTab::about}) {
        EXPECT_TRUE(drawable(tabIcon(tab, false))) << int(tab);
        EXPECT_TRUE(drawable(tabIcon(tab, true))) << int(tab);
        EXPECT_NE(tabIcon(tab, false), tabIcon(tab, true));
    }
    std::set<std::pair<int, char32_t>> distinct;
    for (int i = 0; i <= int(DeviceType::thisDevice); ++i) {
        const IconGlyph g = deviceTypeIcon(DeviceType(i));
        EXPECT_TRUE(drawable(g)) << i;
        distinct.insert({int(g.font), g.glyph});
    }
    EXPECT_EQ(distinct.size(), 7u);
}

TEST(IconTable, QmlLookups)
{
    ASSERT_TRUE(registerIconFonts());
    const QStringList families = QFontDatabase::families();
    for (IconFont f : {IconFont::material, IconFont::materialOutlined, IconFont::materialRound, IconFont::community})
        EXPECT_TRUE(families.contains(iconFontFamily(f))) << iconFontFamily(f).toStdString();
    // Outlined and Round must not be taken for Regular by family matching.
    EXPECT_NE(iconFontFamily(IconFont::material), iconFontFamily(IconFont::materialOutlined));
    EXPECT_NE(iconFontFamily(IconFont::material), iconFontFamily(IconFont::materialRound));

    IconsObject icons;
    const QVariantMap info = icons.icon(0xF128);
    EXPECT_EQ(info.value(QStringLiteral("text")).toString(), QString(QChar(0xE88E)));
    EXPECT_EQ(info.value(QStringLiteral("family")).toString(), iconFontFamily(IconFont::materialOutlined));
    EXPECT_EQ(icons.glyph(0xF1274), QString::fromUcs4(U"\U000F1274"));
    EXPECT_EQ(icons.family(0xF1274), iconFontFamily(IconFont::community));
    EXPECT_TRUE(icons.glyph(0x41).isEmpty());
    EXPECT_TRUE(icons.tabIcon(9, true).value(QStringLiteral("text")).toString().isEmpty());
    EXPECT_EQ(icons.deviceTypeIcon(int(DeviceType::linux)).value(QStringLiteral("family")).toString(),
              iconFontFamily(IconFont::community));
}
