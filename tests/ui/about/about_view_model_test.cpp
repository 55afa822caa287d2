/*
 * Checks the about page's model and its free helpers with lambdas passed to the constructor: one
 * supplies the local date and another receives the address to open, so the tests neither depend on
 * the real clock nor start a browser.
 */
#include "ui/about/about_view_model.h"

#include <gtest/gtest.h>

using namespace zarvelo::ui;

namespace {

TEST(AboutViewModel, TheCopyrightFollowsTheLocalDateAndANewYearShowsAtOnce)
{
    QDate today(2026, 12, 31);
    AboutViewModel model(QStringLiteral("1.4.0"), [&] { return today; },
                         [](const QUrl &) { return true; });
    EXPECT_EQ(model.copyright(), QStringLiteral("© 2026 Zarvelo"));
    today = QDate(2027, 1, 1);
    EXPECT_EQ(model.copyright(), QStringLiteral("© 2027 Zarvelo"));
}

TEST(AboutViewModel, TheVersionLineShowsOnlyAKnownVersion)
{
    EXPECT_EQ(aboutVersionLine(QStringLiteral("1.4.0")), QStringLiteral("Version: 1.4.0"));
    EXPECT_EQ(aboutVersionLine(QString()), std::nullopt);
}

TEST(AboutViewModel, OutsideApplesSystemsThePageListsTheSupportedPlatforms)
{
    EXPECT_EQ(aboutPlatformLine(false),
              QStringLiteral("Supported platforms: Android, iOS, Mac and Windows."));
    AboutViewModel model(QString(), [] { return QDate(2026, 1, 1); },
                         [](const QUrl &) { return true; });
    EXPECT_EQ(model.platformLine(), aboutPlatformLine(false));
}

TEST(AboutViewModel, EachLinkOpensItsAddressAndAFailureChangesNothing)
{
    QList<QUrl> opened;
    AboutViewModel model(QString(), [] { return QDate(2026, 1, 1); }, [&](const QUrl &url) {
        opened << url;
        // Reports the opening as failed, yet the two later calls must still reach the opener.
        return false;
    });
    model.openHomePage();
    model.openTermsOfUse();
    model.openPrivacyPolicy();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].host(), model.hostName());
    EXPECT_NE(opened[1], opened[2]);
}

TEST(AboutViewModel, TheLicencePageNamesEveryShippedFontAndLinkedLibrary)
{
    QStringList names;
    for (const LicenseEntry &entry : programLicenses()) {
        EXPECT_FALSE(entry.license.isEmpty()) << entry.name.toStdString();
        names << entry.name;
    }
    // Joined into one string, so a needle such as "Noto" also matches as part of a longer entry
    // name.
    const QString all = names.join(QLatin1Char('|'));
    for (const char *needed : {"Qt 6", "QCoro", "OpenSSL", "Avahi", "Material Icons",
                               "Material Design Icons", "Noto"})
        EXPECT_TRUE(all.contains(QLatin1String(needed))) << needed;
}

} // namespace
