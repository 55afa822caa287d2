/*
 * Pins down the exact text that the diagnostics rules produce from plain values: log lines, the
 * settings dump, the information blocks, the display list and the copied whole. Each test calls
 * free functions with literal input and compares strings, so no view model or platform is
 * involved. Empty input gets its own checks, because some functions answer with a dash, some with
 * a fallback and some with nothing.
 */
#include "ui/diagnostics/diagnostics_rules.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;

namespace {

// The entry is already in local time, so the expected hours hold in whatever time zone the test
// runs.
core::LogEntry entryAt(int h, int m, int s, const QString &text)
{
    return {QDateTime(QDate(2026, 3, 1), QTime(h, m, s), Qt::LocalTime), text};
}

TEST(DiagnosticsRules, ALogLineStartsWithItsLocalTimeInBrackets)
{
    EXPECT_EQ(formatLogLine(entryAt(9, 5, 3, QStringLiteral("Quick scan"))),
              QStringLiteral("[09:05:03] Quick scan"));
    // An empty message still leaves the space after the bracket.
    EXPECT_EQ(formatLogLine(entryAt(23, 0, 0, QString())), QStringLiteral("[23:00:00] "));
    // A UTC time must be converted first. The expected text is computed with the same conversion,
    // because a fixed hour would only be right in one time zone.
    const QDateTime utc = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);
    EXPECT_EQ(logLinePrefix({utc, QString()}),
              QStringLiteral("[") + utc.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + "] ");
    // Line breaks stand between entries only, with none after the last; an empty log therefore
    // gives an empty string.
    EXPECT_EQ(networkLogText({entryAt(9, 5, 3, "a"), entryAt(9, 5, 4, "b")}),
              QStringLiteral("[09:05:03] a\n[09:05:04] b"));
    EXPECT_EQ(networkLogText({}), QString());
}

TEST(DiagnosticsRules, TheSettingsDumpListsAll25FieldsAndNeverTheHash)
{
    core::SettingsState settings;
    const QString plain = settingsDump(settings);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("{deviceName: My Device, port: 49284, ")));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("}")));
    // Fields are counted by their ": " separator, so this works only while no default value
    // contains that sequence itself. A new settings field changes the number.
    EXPECT_EQ(plain.count(QStringLiteral(": ")), 25);
    EXPECT_TRUE(plain.contains(QStringLiteral("passwordHash: null,"))) << plain.toStdString();

    // With a hash set, the dump may show that there is one but not its text. Without one it says
    // null, as checked above, so the two states remain distinguishable.
    settings.passwordHash = QStringLiteral("c2GcbvW5VDrke7r=");
    const QString masked = settingsDump(settings);
    EXPECT_FALSE(masked.contains(QStringLiteral("c2VjcmV0")));
    EXPECT_TRUE(masked.contains(QStringLiteral("passwordHash: ••••••,")));
}

TEST(DiagnosticsRules, TheInformationBlocksText)
{
    EXPECT_EQ(ipBlockText({}), QStringLiteral("-"));
    EXPECT_EQ(ipBlockText({"192.168.1.4", "10.0.0.2"}), QStringLiteral("192.168.1.4\n10.0.0.2"));
    // Without arguments there is no trailing space after the program path.
    EXPECT_EQ(commandLineText("/usr/bin/zarvelo", {}), QStringLiteral("/usr/bin/zarvelo"));
    EXPECT_EQ(commandLineText("/usr/bin/zarvelo", {"-startup", "-v"}),
              QStringLiteral("/usr/bin/zarvelo -startup -v"));
    EXPECT_EQ(osBlockText({"Debian GNU/Linux 12 (bookworm)", "linux 6.1.0", "de_DE"}),
              QStringLiteral("Debian GNU/Linux 12 (bookworm)\nlinux 6.1.0\nde_DE"));
    EXPECT_EQ(mapText({}), QStringLiteral("-"));
    // Entries come out sorted by key, not in the order in which they were given.
    EXPECT_EQ(mapText({{"b", 2}, {"a", "x"}}), QStringLiteral("{a: x, b: 2}"));
}

TEST(DiagnosticsRules, DisplaysAreOneJsonObjectPerLineElseTheWindowsMetrics)
{
    // The second argument is used only when the display list is empty.
    EXPECT_EQ(displaysText({}, QStringLiteral("size: 800x600")), QStringLiteral("size: 800x600"));
    const QString text = displaysText(
        {{"1", "DP-1", {2560, 1440}, {0, 0}, {2560, 1400}, 1.0},
         {"2", "HDMI-1", {1920, 1080}, {2560, 0}, {1920, 1080}, 1.5}},
        QString());
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Stops the test here if the count is wrong, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 2);
    // The comparison fixes the key order and the number format: whole numbers keep their decimal,
    // as in 2560.0. The visible height of 1400 differs from the full 1440, so mixing up the two
    // sizes would show.
    EXPECT_EQ(lines[0], QStringLiteral(
                            R"({"id":"1","name":"DP-1","size":{"width":2560.0,"height":1440.0},)"
                            R"("visiblePosition":{"x":0.0,"y":0.0},"visibleSize":{"width":2560.0,)"
                            R"("height":1400.0},"scaleFactor":1.0})"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(R"("scaleFactor":1.5)")));
}

TEST(DiagnosticsRules, TheCopiedTextIsTitledBlocksWithAnEmptyLineBetween)
{
    EXPECT_EQ(diagnosticsText({{"Device name", "Desk"}, {"IP", "-"}, {"Port", "49284"}}),
              QStringLiteral("Device name\nDesk\n\nIP\n-\n\nPort\n49284"));
}

} // namespace
