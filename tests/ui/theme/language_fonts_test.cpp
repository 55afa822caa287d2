#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>

// Every UI language names itself in its own script; the Noto fonts the install script
// adds must cover each, or a language would list as boxes on a fresh machine.
TEST(LanguageFonts, EveryScriptOfTheLanguageNamesHasANotoFont)
{
    const std::pair<QFontDatabase::WritingSystem, const char16_t *> cases[] = {
        {QFontDatabase::Latin, u"Türkçe Română Čeština"},
        {QFontDatabase::Greek, u"Ελληνικά"},
        {QFontDatabase::Cyrillic, u"Українська Русский"},
        {QFontDatabase::Arabic, u"العربية"},
        {QFontDatabase::Japanese, u"日本語"},
        {QFontDatabase::Korean, u"한국어"},
        {QFontDatabase::SimplifiedChinese, u"简体中文"},
        {QFontDatabase::TraditionalChinese, u"繁體中文"},
    };
    for (const auto &[system, sample] : cases) {
        const QString text = QString::fromUtf16(sample);
        bool covered = false;
        for (const QString &family : QFontDatabase::families(system)) {
            if (!family.startsWith(QLatin1String("Noto")))
                continue;
            const QRawFont font = QRawFont::fromFont(QFont(family));
            covered = std::ranges::all_of(text, [&](QChar c) {
                return c.isSpace() || font.supportsCharacter(c);
            });
            if (covered)
                break;
        }
        EXPECT_TRUE(covered) << text.toStdString();
    }
}
