/*
 * Checks the rules behind the language picker and the opening of external links. The picker's
 * rules are plain functions: badge text and size, the room left for a name, the list of languages
 * and the index shown when the picker is closed. Link opening is tested through Qt's own URL
 * handler table, where a small receiver takes the address in place of a browser.
 */
#include "ui/common/language_rules.h"

#include <QDesktopServices>

#include <gtest/gtest.h>

#include <limits>

using namespace zarvelo;
using namespace zarvelo::ui;
using core::AppLocale;

namespace {

TEST(LanguageRules, EachLanguageHasItsBadgeCodeAndBothChineseScriptsReadZh)
{
    const std::pair<AppLocale, const char *> cases[] = {
        {AppLocale::en, "EN"},     {AppLocale::ar, "AR"},     {AppLocale::uk, "UK"},
        {AppLocale::zhHans, "ZH"}, {AppLocale::zhHant, "ZH"}, {AppLocale::pt, "PT"},
    };
    for (const auto &[locale, code] : cases)
        EXPECT_EQ(languageShortCode(locale), QString::fromLatin1(code)) << int(locale);
    // All the languages' codes have to get the same font size; the longer text below shows that
    // the size does shrink.
    for (AppLocale locale : core::allAppLocales())
        EXPECT_EQ(languageBadgeFontSize(languageShortCode(locale)), 17.92);
    EXPECT_EQ(languageBadgeFontSize(QStringLiteral("ABCD")), 12.8);
}

TEST(LanguageRules, NamesTakeThePickersWidthLessTheBadgeAndNeverGoBelowZero)
{
    const qreal inf = std::numeric_limits<qreal>::infinity();
    // The badge and its spacing take 92: 300 leaves 208. An infinite or zero first width falls
    // back to the second, so 1000 leaves 908 and 420 leaves 328. A width of 50 would give -42 and
    // is held at 0.
    EXPECT_EQ(languageNameWidth(300, 1000), 208);
    EXPECT_EQ(languageNameWidth(inf, 1000), 908);
    EXPECT_EQ(languageNameWidth(0, 420), 328);
    EXPECT_EQ(languageNameWidth(50, 1000), 0);
}

TEST(LanguageRules, TheListShowsTagsUntilTheCataloguesAreLoadedThenOwnNames)
{
    const auto before = languageEntries([](AppLocale) { return QString(); });
    // An assertion and not an expectation, because the fixed indexes below would read past the end
    // of a shorter list.
    ASSERT_EQ(before.size(), 22u);
    EXPECT_EQ(before[3].name, QStringLiteral("de"));
    EXPECT_EQ(before[20].name, QStringLiteral("zh-Hans"));
    EXPECT_EQ(before[20].tag, QStringLiteral("zh-Hans"));

    const auto after = languageEntries([](AppLocale locale) {
        // An empty name falls back to the tag for that language alone: German gets its own name
        // while the next entry still reads "el".
        return locale == AppLocale::de ? QStringLiteral("Deutsch") : QString();
    });
    EXPECT_EQ(after[3].name, QStringLiteral("Deutsch"));
    EXPECT_EQ(after[3].shortCode, QStringLiteral("DE"));
    EXPECT_EQ(after[4].name, QStringLiteral("el"));
}

TEST(LanguageRules, TheClosedPickerShowsTheChosenLanguageElseTheCurrentOne)
{
    // The index is the numeric value of the locale, and the current language counts only when none
    // was chosen.
    EXPECT_EQ(languagePickerIndex(AppLocale::ja, AppLocale::de), int(AppLocale::ja));
    EXPECT_EQ(languagePickerIndex(std::nullopt, AppLocale::de), int(AppLocale::de));
}

// Stands in for the desktop's URL handler, so no browser is started.
class LinkCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // Qt finds this slot by the name given to setUrlHandler, so renaming it here alone would break
    // the link. That lookup needs Q_OBJECT, and with it the .moc include at the end.
    void open(const QUrl &url) { opened.append(url); }
};

TEST(LanguageRules, ExternalLinksGoToTheDesktopsHandlerAndABadAddressIsRefused)
{
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    EXPECT_TRUE(openExternalLink(QUrl(QStringLiteral("https://zarvelo.example/terms"))));
    EXPECT_FALSE(openExternalLink(QUrl()));
    // The handler is removed before the assertion, which can leave the test early while the
    // catcher is a local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].path(), QStringLiteral("/terms"));
}

} // namespace

#include "language_rules_test.moc"
