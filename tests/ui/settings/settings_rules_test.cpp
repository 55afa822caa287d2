/*
 * Checks the plain functions that the settings rows and dialogs use to label values, read typed
 * text and decide what to write. They need no store, timers or event loop, so most tests here walk
 * a table of inputs and expected results. The rules are tested apart from the forms that apply
 * them, which makes a wrong rule easy to tell from a wrong write.
 */
#include "core/settings_state.h"
#include "ui/settings/color_swatches.h"
#include "ui/settings/settings_rules.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;
using core::ArgbColor;

namespace {

TEST(SettingsRows, TheAccentRowNamesTheSchemeAndTheSwatchFallsBackToTheSystemThenTheDefault)
{
    const core::SystemColors system{core::ColorScheme{0xFF112233}};
    struct Case
    {
        std::optional<ArgbColor> stored;
        std::optional<core::SystemColors> system;
        AccentScheme scheme;
        quint32 swatch;
    };
    // The scheme depends on the stored colour alone, while the swatch also looks at the system.
    // Only an exact match counts as the default: 2E9AA5 is, and 2E9AA6, one step away in blue, is
    // custom. With nothing stored the swatch takes the system's 112233, or 2E9AA5 when there is no
    // system colour.
    const Case cases[] = {
        {std::nullopt, system, AccentScheme::dynamic, 0xFF112233},
        {std::nullopt, std::nullopt, AccentScheme::dynamic, 0xFF2E9AA5},
        {ArgbColor{0xFF2E9AA5}, system, AccentScheme::defaultScheme, 0xFF2E9AA5},
        {ArgbColor{0xFF2E9AA6}, system, AccentScheme::custom, 0xFF2E9AA6},
        {ArgbColor{0xFF000000}, std::nullopt, AccentScheme::custom, 0xFF000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(accentScheme(c.stored), c.scheme);
        EXPECT_EQ(accentSwatchColor(c.stored, c.system).value, c.swatch);
    }
    EXPECT_EQ(accentSchemeLabel(AccentScheme::dynamic), "Dynamic");
    EXPECT_EQ(accentSchemeLabel(AccentScheme::defaultScheme), "Default");
    EXPECT_EQ(accentSchemeLabel(AccentScheme::custom), "Custom");
}

TEST(SettingsRows, TappingTheThemeRowThreeTimesFromLightPassesSystemAndDarkBackToLight)
{
    core::ThemeMode mode = core::ThemeMode::light;
    std::vector<core::ThemeMode> seen;
    // Feeds each answer back in as the next input, so three steps have to close the cycle.
    for (int i = 0; i < 3; ++i)
        seen.push_back(mode = nextThemeMode(mode));
    EXPECT_EQ(seen, (std::vector{core::ThemeMode::system, core::ThemeMode::dark,
                                 core::ThemeMode::light}));
    EXPECT_EQ(themeModeLabel(core::ThemeMode::dark), "Dark");
}

TEST(SettingsRows, TheDeviceNameIsAppliedUnlessEmptyOrUnchangedWhileTheServerRuns)
{
    struct Case
    {
        std::optional<QString> entered;
        bool serverRunning;
        bool applied;
    };
    const Case cases[] = {
        {std::nullopt, false, false},           {QString(), false, false},
        {QStringLiteral("Desk"), true, false}, // the same name, server up
        {QStringLiteral("Desk"), false, true}, // the same name starts a stopped server
        {QStringLiteral("Laptop"), true, true},
    };
    // The stored name is "Desk" throughout. A null or empty entry is refused even with the server
    // stopped, so emptiness is decided before the server state matters.
    for (const Case &c : cases)
        EXPECT_EQ(shouldApplyDeviceName(c.entered, QStringLiteral("Desk"), c.serverRunning),
                  c.applied)
            << c.entered.value_or("<none>").toStdString() << " server " << c.serverRunning;
}

TEST(SettingsRows, ThePasswordRowShowsSixDotsOrUnlocked)
{
    // The function is told only whether a password is set, so the number of dots says nothing
    // about its length.
    EXPECT_EQ(passwordRowValue(true), QStringLiteral("••••••"));
    EXPECT_EQ(passwordRowValue(false), "Unlocked");
}

TEST(NetworkSettings, TheFieldsAreReadAsTheDialogSavesThem)
{
    struct Case
    {
        QString port;
        QString multicast;
        QString range;
        qint64 expectedPort;
        QString group;
        std::optional<qint64> multicastPort;
        // The expected range; the field without the underscore holds the typed text.
        std::optional<QString> range_;
        bool rejected;
    };
    const QString group = QStringLiteral("224.0.0.192");
    const Case cases[] = {
        {"", group, "", 49284, group, std::nullopt, std::nullopt, false},
        {"0", group, "", 0, group, std::nullopt, std::nullopt, false},
        {"70000", group, "", 49284, group, std::nullopt, std::nullopt, false},
        {" 5000 ", group, "", 5000, group, std::nullopt, std::nullopt, false},
        {"abc", group, "", 49284, group, std::nullopt, std::nullopt, false},
        {"53317", "224.0.0.192:5000", "", 53317, group, 5000, std::nullopt, false},
        {"53317", "224.0.0.192:99999", "", 53317, group, std::nullopt, std::nullopt, false},
        {"53317", " :5000 ", "", 53317, "", 5000, std::nullopt, false},
        {"53317", "224.0.0.192:5000:7", "", 53317, group, 5000, std::nullopt, false},
        {"53317", "", "", 53317, "", std::nullopt, std::nullopt, false},
        {"53317", group, "192.168.0.1-99", 53317, group, std::nullopt, "192.168.0.1-99", false},
        {"53317", group, "  10.0.0.1-10.0.1.5 ", 53317, group, std::nullopt, "10.0.0.1-10.0.1.5",
         false},
        {"53317", group, "192.168.0.50-10", 53317, group, std::nullopt, std::nullopt, true},
        {"53317", group, "192.168.0-5", 53317, group, std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        NetworkSettingsInput input;
        input.portText = c.port;
        input.multicastText = c.multicast;
        input.rangeText = c.range;
        // Only this switch is changed. The multicast one keeps its default, so the two checks at
        // the end expect opposite values and would notice a mix-up.
        input.mdnsScan = false;
        const NetworkSettingsValues values = readNetworkSettings(input);
        // Names the failing row, since the checks below do not print their input.
        SCOPED_TRACE((c.port + " | " + c.multicast + " | " + c.range).toStdString());
        EXPECT_EQ(values.port, c.expectedPort);
        EXPECT_EQ(values.multicastGroup, c.group);
        EXPECT_EQ(values.multicastPort, c.multicastPort);
        EXPECT_EQ(values.range, c.range_);
        // A blank and a rejected range both give no value. Only this flag separates "remove the
        // stored range" from "leave it alone".
        EXPECT_EQ(values.rangeRejected, c.rejected);
        EXPECT_TRUE(values.multicastScan);
        EXPECT_FALSE(values.mdnsScan);
    }
}

TEST(NetworkSettings, TheMulticastFieldStartsWithThePortOnlyWhenOneIsStored)
{
    core::SettingsState settings;
    EXPECT_EQ(multicastAddressText(settings), "224.0.0.192");
    settings.multicastPort = 5000;
    EXPECT_EQ(multicastAddressText(settings), "224.0.0.192:5000");
}

TEST(PasswordDialog, OkIsOfferedOnlyWhenThereIsSomethingToKeepStoreOrRemove)
{
    struct Case
    {
        bool lock;
        QString text;
        bool keep;
        bool canSubmit;
        PasswordWrite write;
    };
    // The keep flag matters only when locking with no text: it turns a refused OK into one that
    // keeps the stored password. Typed text overrides it, and unlocking always removes.
    const Case cases[] = {
        {true, "", true, true, PasswordWrite::keepStored},   // opened with one, OK at once
        {true, "", false, false, PasswordWrite::keepStored}, // "Clear" pressed, nothing typed
        {true, "1234", false, true, PasswordWrite::store},
        {true, " pass ", true, true, PasswordWrite::store},
        {false, "", false, true, PasswordWrite::remove},
        {false, "typed", true, true, PasswordWrite::remove},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(canSubmitPassword(c.lock, c.text, c.keep), c.canSubmit) << c.text.toStdString();
        // The write is defined only for input that may be submitted. It is not given the keep
        // flag, so it cannot tell the first two rows apart, and the second row's write value is
        // not compared.
        if (c.canSubmit)
            EXPECT_EQ(passwordWriteFor(c.lock, c.text), c.write) << c.text.toStdString();
    }
}

TEST(LanguageDialog, ListsTheSystemFirstAndExportsTheChosenLanguagesSource)
{
    const auto entries = languageEntries();
    // Stops the test on a wrong count, because the lines below index into the list and read its
    // ends.
    ASSERT_EQ(entries.size(), 23u);
    EXPECT_FALSE(entries.front().has_value());
    EXPECT_EQ(entries[1], core::AppLocale::en);
    EXPECT_EQ(entries.back(), core::AppLocale::zhHant);

    // The system entry has no source of its own and uses the English one, for the path and for the
    // export name.
    EXPECT_EQ(translationAssetPath(std::nullopt), "assets/i18n/en.json");
    EXPECT_EQ(translationAssetPath(core::AppLocale::zhHans), "assets/i18n/zh-Hans.json");
    EXPECT_EQ(translationExportName("Zarvelo", std::nullopt), "Zarvelo (en).json");
    EXPECT_EQ(translationExportName("Zarvelo", core::AppLocale::de), "Zarvelo (de).json");
}

TEST(ColorPicker, TheBoardHoldsNineteenColoursThenBlackAndWhite)
{
    const auto &swatches = colorSwatches();
    ASSERT_EQ(swatches.size(), 21u);
    // The first nineteen have ten shades. For black and white, the last two, only the first shade
    // is checked.
    for (std::size_t i = 0; i < 19; ++i)
        EXPECT_EQ(swatches[i].shades.size(), 10u) << swatches[i].name.toStdString();
    EXPECT_EQ(swatches[19].shades.front().value, 0xFF000000u);
    EXPECT_EQ(swatches[20].shades.front().value, 0xFFFFFFFFu);
    // Teal 500 is found as the teal swatch's main shade.
    EXPECT_EQ(findSwatch(ArgbColor{0xFF009688}), (std::pair{8, 5}));
    // The default accent is not on the board, so a search for it must come back empty rather than
    // with the nearest shade.
    EXPECT_FALSE(findSwatch(core::kDefaultPrimaryColor).has_value());
}

TEST(ColorPicker, CodesAreCopiedAsSixDigitsAndPastedInTheUsualForms)
{
    // The alpha byte is dropped, and small values keep their leading zeros.
    EXPECT_EQ(colorCode(ArgbColor{0xFF2E9AA5}), "2E9AA5");
    EXPECT_EQ(colorCode(ArgbColor{0xFF00000A}), "00000A");
    struct Case
    {
        QString text;
        std::optional<quint32> color;
    };
    // A leading # or 0x and outer spaces are accepted, as are lower-case digits. Eight digits are
    // read with the alpha first, but the result is opaque: 802E9AA5 becomes FF2E9AA5. Five digits,
    // a non-hex letter or a lone # give nothing.
    const Case cases[] = {
        {"2e9aa5", 0xFF2E9AA5},   {"#2E9AA5", 0xFF2E9AA5}, {" 0x2e9aa5 ", 0xFF2E9AA5},
        {"802E9AA5", 0xFF2E9AA5}, {"2E9AA", std::nullopt}, {"2E9AAG", std::nullopt},
        {"", std::nullopt},       {"#", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = parseColorCode(c.text);
        EXPECT_EQ(parsed ? std::optional(parsed->value) : std::nullopt, c.color)
            << c.text.toStdString();
    }
}

} // namespace
