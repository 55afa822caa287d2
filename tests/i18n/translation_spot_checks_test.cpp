/*
 * Loads the built-in catalogues for each test and compares their texts with wording written out in
 * tables. The fixture binds the start-up plural rules, loads the other languages and then hands
 * out catalogues by locale. One test reads messages that take names, sizes and counts. Another
 * goes through the locales to check that a count variant is the plain text behind a number in
 * parentheses. The last compares names, device labels and pairs of similar keys, first by whether
 * they agree and then by their exact words.
 */
#include "i18n/locale_settings.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

using namespace zarvelo::i18n;

namespace {

// The expected texts hold Arabic, Greek, Cyrillic and East Asian letters as UTF-8 bytes; reading
// them as Latin-1 would turn each byte into a character of its own.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Every catalogue as the program holds it after start-up: the languages that start-up
// binds a rule to carry it, the others read their built-in rule.
class TranslatedCatalogues : public ::testing::Test
{
protected:
    // Runs before each test on a new fixture, so the catalogues are built again each time and no
    // test sees changes made by another.
    void SetUp() override
    {
        // There is no device to follow here: the tests name each language themselves, so the
        // second argument is null.
        m_settings = std::make_unique<LocaleSettings>(std::make_shared<BuiltInCatalogueSource>(),
                                                      nullptr);
        // Binding alone leaves languages such as Russian and German unloaded, so the full load has
        // to follow.
        QCoro::waitFor(m_settings->bindStartupPluralRules());
        // Has to be finished before a test body runs, because loadedTexts gives null for a
        // language that is not loaded and texts() dereferences the result.
        QCoro::waitFor(m_settings->loadAllLocales());
    }

    // The locale must be loaded. The reference points into a catalogue held by m_settings, so it
    // is meant for use within one test while no rule is changed; setPluralRule would put a rebuilt
    // catalogue in its place.
    const LocaleTexts &texts(AppLocale locale) const { return *m_settings->loadedTexts(locale); }

    // Empty until SetUp has run. It keeps the catalogues alive that texts() refers to.
    std::unique_ptr<LocaleSettings> m_settings;
};

// One text to look up and its wording. The lookup is stored as a function and runs in the test
// loop, so a single table can mix languages and methods.
struct SpotCheck
{
    AppLocale locale;
    // Gets the catalogue of the locale above, so the function itself does not need to know the
    // fixture.
    std::function<QString(const LocaleTexts &)> read;
    const char *expected;
};

// The same name goes into each language unchanged, so the expected text shows where it lands: in
// front in "Laptop: Hochladen gestartet", but inside the sentence in "Hochladen nach Laptop
// fehlgeschlagen".
const QString kDevice = QStringLiteral("Laptop");
// The size goes in as finished text, so these checks depend on the plural form and the separator
// but not on how sizes are formatted.
const QString kSize = QStringLiteral("1 MB");

} // namespace

TEST_F(TranslatedCatalogues, ParameterisedAndPluralTextsReadAsEachLanguageWritesThem)
{
    using L = AppLocale;
    using T = const LocaleTexts &;
    // A count text proves two things, the number shown and the form chosen. Polish 12 reads
    // "plików" but 22 reads "pliki", so a rule looking at the last digit alone would fail. Russian
    // 21 takes the singular "файл", and Romanian puts "de" before the noun at 20 but not at 2.
    // Zero differs too: French writes "0 fichier" in the singular, German "0 Dateien" in the
    // plural. For swapped arguments, receivingFiles(3, 10) prints 10 before 3 in Japanese.
    const std::vector<SpotCheck> checks = {
        // Where the device goes, and the colon each language writes.
        {L::de, [](T t) { return t.notices().uploadStarted(kDevice); }, "Laptop: Hochladen gestartet"},
        {L::fr, [](T t) { return t.notices().uploadStarted(kDevice); }, "Laptop : Téléversement commencé"},
        {L::zhHans, [](T t) { return t.notices().uploadStarted(kDevice); }, "Laptop：上传已开始"},
        {L::zhHant, [](T t) { return t.notices().uploadCanceledBy(kDevice); }, "Laptop：上傳已取消"},
        {L::ar, [](T t) { return t.errors().pairingRequestDeclined(kDevice); }, "Laptop: تم رفض طلب الاقتران"},
        {L::fi, [](T t) { return t.errors().busyWithAnotherRequest(kDevice); }, "Laptop on toisen pyynnön varaama"},
        {L::ko, [](T t) { return t.errors().deviceOffline(kDevice); }, "Laptop이(가) 오프라인 상태입니다"},
        {L::ja, [](T t) { return t.errors().pairingFailedWithError(kDevice, -1); }, "Laptop: エラー #-1 でペアリングに失敗しました"},
        {L::cs, [](T t) { return t.errors().pairingFailedWithError(kDevice, 403); }, "Laptop: Párování selhalo s chybou č. 403"},
        {L::pl, [](T t) { return t.errors().pairingFailedWithError(kDevice, 403); }, "Laptop: Parowanie nie powiodło się (błąd #403)"},
        {L::zhHans, [](T t) { return t.errors().pairingFailedInvalidResponse(kDevice); }, "Laptop：配对失败（无效响应）"},
        {L::zhHant, [](T t) { return t.errors().pairingFailedInvalidResponse(kDevice); }, "Laptop：配對失敗 (無效的回應)"},
        {L::tr, [](T t) { return t.notices().uploadedTo(kDevice); }, "Laptop adlı cihaza yüklendi"},
        {L::zhHans, [](T t) { return t.notices().pairedWith(kDevice); }, "与 Laptop 配对"},
        {L::de, [](T t) { return t.errors().uploadFailedTo(kDevice); }, "Hochladen nach Laptop fehlgeschlagen"},
        // Count variants: the count in plain parentheses always comes first.
        {L::ar, [](T t) { return t.notices().uploadedToCount(3, kDevice); }, "(3) تم الرفع إلى Laptop"},
        {L::ja, [](T t) { return t.notices().uploadedToCount(3, kDevice); }, "(3) Laptop にアップロードしました"},
        {L::ko, [](T t) { return t.errors().uploadFailedToCount(3, kDevice); }, "(3) Laptop에 업로드 실패"},
        {L::zhHant, [](T t) { return t.notices().savedToGalleryCount(3); }, "(3) 已儲存至相簿"},
        {L::it, [](T t) { return t.notices().savedToCount(2, QStringLiteral("/x")); }, "(2) Salvati in /x"},
        {L::it, [](T t) { return t.notices().savedTo(QStringLiteral("/x")); }, "Salvato in /x"},
        {L::sv, [](T t) { return t.notices().markedAsReadCount(2); }, "(2) Markerades som lästa"},
        // Arguments in another order than English.
        {L::ja, [](T t) { return t.progress().receivingFiles(3, 10); }, "10 個中 3 個のファイルを受信中"},
        {L::ko, [](T t) { return t.progress().receivingFiles(3, 10); }, "10개 중 3개 파일 수신 중"},
        {L::ko, [](T t) { return t.progress().countOf(u("A"), u("B")); }, "B 중 A"},
        {L::fr, [](T t) { return t.progress().uploadingFiles(3, 10); }, "Envoi de 3 fichiers sur 10"},
        {L::ar, [](T t) { return t.durations().hoursMinutesSeconds(1, 5, 7); }, "1 س 5 د 7 ث"},
        {L::zhHant, [](T t) { return t.aboutPage().version(u("1.2.3")); }, "版本：1.2.3"},
        {L::fr, [](T t) { return t.aboutPage().version(u("1.2.3")); }, "Version : 1.2.3"},
        {L::fi, [](T t) { return t.durations().seconds(5); }, "5 s"},
        {L::zhHans, [](T t) { return t.durations().milliseconds(250); }, "250 毫秒"},
        // Uploaded files: Spanish writes the digit into its one form, zero takes other.
        {L::es, [](T t) { return t.notices().uploadedFiles(1, kDevice); }, "Laptop: 1 archivo subido"},
        {L::es, [](T t) { return t.notices().uploadedFiles(3, kDevice); }, "Laptop: 3 archivos subidos"},
        {L::es, [](T t) { return t.notices().uploadedFiles(0, kDevice); }, "Laptop: 0 archivos subidos"},
        {L::fr, [](T t) { return t.notices().uploadedFiles(0, kDevice); }, "Laptop : 0 fichier téléversé"},
        {L::ar, [](T t) { return t.notices().uploadedFiles(0, kDevice); }, "Laptop: تم رفع 0 ملف"},
        {L::pl, [](T t) { return t.notices().uploadedFiles(0, kDevice); }, "Laptop: Przesłano 0 plików"},
        // File summary: zero, few and many by each language's rule; Greek separates with " - ".
        {L::fr, [](T t) { return t.sendPage().filesSummary(0, u("0 B")); }, "0 fichier • 0 B"},
        {L::de, [](T t) { return t.sendPage().filesSummary(0, u("0 B")); }, "0 Dateien • 0 B"},
        {L::el, [](T t) { return t.sendPage().filesSummary(2, kSize); }, "2 αρχεία - 1 MB"},
        {L::cs, [](T t) { return t.sendPage().filesSummary(4, kSize); }, "4 soubory • 1 MB"},
        {L::cs, [](T t) { return t.sendPage().filesSummary(5, kSize); }, "5 souborů • 1 MB"},
        {L::ru, [](T t) { return t.sendPage().filesSummary(21, kSize); }, "21 файл • 1 MB"},
        {L::ru, [](T t) { return t.sendPage().filesSummary(22, kSize); }, "22 файла • 1 MB"},
        {L::ru, [](T t) { return t.sendPage().filesSummary(11, kSize); }, "11 файлов • 1 MB"},
        {L::ru, [](T t) { return t.sendPage().filesSummary(25, kSize); }, "25 файлов • 1 MB"},
        {L::ru, [](T t) { return t.sendPage().filesSummary(0, kSize); }, "0 файлов • 1 MB"},
        {L::pl, [](T t) { return t.sendPage().filesSummary(1, kSize); }, "1 plik • 1 MB"},
        {L::pl, [](T t) { return t.sendPage().filesSummary(3, kSize); }, "3 pliki • 1 MB"},
        {L::pl, [](T t) { return t.sendPage().filesSummary(5, kSize); }, "5 plików • 1 MB"},
        {L::pl, [](T t) { return t.sendPage().filesSummary(12, kSize); }, "12 plików • 1 MB"},
        {L::pl, [](T t) { return t.sendPage().filesSummary(22, kSize); }, "22 pliki • 1 MB"},
        {L::uk, [](T t) { return t.sendPage().filesSummary(3, kSize); }, "3 файли • 1 MB"},
        {L::uk, [](T t) { return t.sendPage().filesSummary(5, kSize); }, "5 файлів • 1 MB"},
        {L::ro, [](T t) { return t.sendPage().filesSummary(1, kSize); }, "1 fișier • 1 MB"},
        {L::ro, [](T t) { return t.sendPage().filesSummary(2, kSize); }, "2 fișiere • 1 MB"},
        {L::ro, [](T t) { return t.sendPage().filesSummary(20, kSize); }, "20 de fișiere • 1 MB"},
        {L::ar, [](T t) { return t.sendPage().filesSummary(3, kSize); }, "3 ملفات • 1 MB"},
        {L::ar, [](T t) { return t.sendPage().filesSummary(11, kSize); }, "11 ملفًا • 1 MB"},
        {L::ar, [](T t) { return t.sendPage().filesSummary(100, kSize); }, "100 ملف • 1 MB"},
        // Results of a finished send and the time left.
        {L::en, [](T t) { return t.uploadResults().uploadedCount(0); }, "0 files uploaded successfully"},
        {L::fr, [](T t) { return t.uploadResults().uploadedCount(0); }, "0 fichier téléversé avec succès"},
        {L::ru, [](T t) { return t.uploadResults().uploadedCount(1); }, "1 файл успешно загружен"},
        {L::ru, [](T t) { return t.uploadResults().uploadedCount(21); }, "21 файл успешно загружен"},
        {L::ru, [](T t) { return t.uploadResults().uploadedCount(22); }, "22 файла успешно загружено"},
        {L::ru, [](T t) { return t.uploadResults().uploadedCount(11); }, "11 файлов успешно загружено"},
        {L::cs, [](T t) { return t.uploadResults().uploadedCount(3); }, "3 soubory byly úspěšně nahrány"},
        {L::cs, [](T t) { return t.uploadResults().uploadedCount(5); }, "5 souborů bylo úspěšně nahráno"},
        {L::pl, [](T t) { return t.uploadResults().uploadedCount(2); }, "Pomyślnie przesłano 2 pliki"},
        {L::pl, [](T t) { return t.uploadResults().uploadedCount(5); }, "Pomyślnie przesłano 5 plików"},
        {L::uk, [](T t) { return t.uploadResults().uploadedCount(3); }, "3 файли успішно завантажено"},
        {L::uk, [](T t) { return t.progress().hoursRemaining(1); }, "~1г залишилась"},
        {L::uk, [](T t) { return t.progress().hoursRemaining(2); }, "~2г залишилось"},
        {L::ro, [](T t) { return t.uploadResults().uploadedCount(2); }, "2 fișiere încărcate cu succes"},
        {L::ro, [](T t) { return t.uploadResults().failedCount(20); }, "20 de fișiere nu au putut fi încărcate"},
        {L::ar, [](T t) { return t.uploadResults().uploadedCount(0); }, "0 ملف تم رفعه بنجاح"},
        {L::ar, [](T t) { return t.uploadResults().uploadedCount(3); }, "3 ملفات تم رفعها بنجاح"},
        {L::ar, [](T t) { return t.progress().secondsRemaining(5); }, "~5 ثوانٍ متبقية"},
    };

    for (const SpotCheck &check : checks) {
        // EXPECT lets the loop go on after a mismatch, so one run reports each wrong text. The tag
        // is added because the rows have no name of their own.
        EXPECT_EQ(check.read(texts(check.locale)), u(check.expected))
            << languageTag(check.locale).toStdString();
    }
}

TEST_F(TranslatedCatalogues, EveryCountVariantIsTheCountInParenthesesAheadOfItsPlainText)
{
    // The path holds no digit, so the 7 used below can come from the count alone.
    const QString path = QStringLiteral("/home/me/Downloads");
    // Takes its languages from the program's own list, so a language added there is checked
    // without a change here.
    for (AppLocale locale : allAppLocales()) {
        const LocaleTexts &t = texts(locale);
        // Each pair holds the count variant first and the plain text second, both made with the
        // same device or path, so the leading number should be all that sets them apart.
        const std::vector<std::pair<QString, QString>> pairs = {
            {t.notices().uploadedToCount(7, kDevice), t.notices().uploadedTo(kDevice)},
            {t.notices().savedToCount(7, path), t.notices().savedTo(path)},
            {t.notices().savedToGalleryCount(7), t.notices().savedToGallery()},
            {t.notices().markedAsReadCount(7), t.notices().markedAsRead()},
            {t.notices().deletedPermanentlyCount(7), t.notices().deletedPermanently()},
            {t.errors().uploadFailedToCount(7, kDevice), t.errors().uploadFailedTo(kDevice)},
        };
        // Italian and Swedish put the participle into the plural in some of them.
        const bool pluralParticiple = locale == AppLocale::it || locale == AppLocale::sv;
        for (const auto &[counted, plain] : pairs) {
            // Asked of Italian and Swedish as well, since the number stands in front there too;
            // the space after the parenthesis is part of the prefix.
            EXPECT_TRUE(counted.startsWith(QStringLiteral("(7) ")))
                << languageTag(locale).toStdString() << ": " << counted.toStdString();
            // Full equality cannot hold for these two: Italian has "Salvato in /x" for one file
            // but "(2) Salvati in /x" for two, so the prefix check above is what remains for them.
            if (!pluralParticiple) {
                EXPECT_EQ(counted, QStringLiteral("(7) ") + plain) << languageTag(locale).toStdString();
            }
        }
    }
}

TEST_F(TranslatedCatalogues, RootTextsAndTwinKeysDifferOnlyWhereALanguageSetsThemApart)
{
    // English is left out on purpose of the checks below, which require labels to differ from the
    // English ones; English compared with itself would fail.
    const std::map<AppLocale, const char *> ownNames = {
        {AppLocale::ar, "العربية"},   {AppLocale::cs, "Čeština"},    {AppLocale::de, "Deutsch"},
        {AppLocale::el, "Ελληνικά"},  {AppLocale::es, "Español"},    {AppLocale::fi, "Suomi"},
        {AppLocale::fr, "Français"},  {AppLocale::id, "Bahasa Indonesia"},
        {AppLocale::it, "Italiano"},  {AppLocale::ja, "日本語"},      {AppLocale::ko, "한국어"},
        {AppLocale::nl, "Nederlands"}, {AppLocale::pl, "Polski"},    {AppLocale::pt, "Português"},
        {AppLocale::ro, "Română"},    {AppLocale::ru, "Русский"},    {AppLocale::sv, "Svenska"},
        {AppLocale::tr, "Türkçe"},    {AppLocale::uk, "Українська"}, {AppLocale::zhHans, "简体中文"},
        {AppLocale::zhHant, "繁體中文"},
    };
    // These names are the same in each language, and their order must match the first five device
    // labels.
    const QStringList platforms = {u("Android"), u("iOS"), u("Mac"), u("Windows"), u("Linux")};
    // Fetched once as the yardstick for finding labels that were left in English.
    const QStringList englishLabels = texts(AppLocale::en).deviceTypeLabels();

    for (const auto &[locale, ownName] : ownNames) {
        const LocaleTexts &t = texts(locale);
        const std::string tag = languageTag(locale).toStdString();
        EXPECT_EQ(t.appName(), u("Zarvelo")) << tag;
        // The name comes from the language's own catalogue, so it is written in that language and
        // script, not in English.
        EXPECT_EQ(t.languageName(), u(ownName)) << tag;
        const QStringList labels = t.deviceTypeLabels();
        // Comparing the first five as one list checks their order along with their words.
        EXPECT_EQ(labels.mid(0, 5), platforms) << tag;
        // Positions 5 and 6 hold the labels that need translating, in German "Unbekannt" and
        // "Dieses Gerät". Reading them requires a list of at least seven entries.
        EXPECT_NE(labels[5], englishLabels[5]) << tag;
        EXPECT_NE(labels[6], englishLabels[6]) << tag;
        // Compares two yes-or-no values: whether the texts agree, and whether they should. For
        // Russian the texts differ and the right side is false too, so the check passes; for any
        // other language in the map a difference fails it.
        EXPECT_EQ(t.settingsPage().languageChoice().system() == t.settingsPage().themeModes().system(),
                  locale != AppLocale::ru)
            << tag;
        // The same scheme with Swedish as the exception, where the two delete texts are different
        // words.
        EXPECT_EQ(t.selection().delete_() == t.common().delete_(), locale != AppLocale::sv) << tag;
    }

    // The loop above shows that the Russian and Swedish pairs differ, but not which key has which
    // word; a swap would pass there and fails here. The rows also pin texts that may coincide, as
    // the Japanese file badge and files entry do, and the joined German row fixes all seven device
    // labels with their order.
    const std::vector<SpotCheck> apart = {
        {AppLocale::ru, [](const LocaleTexts &t) { return t.settingsPage().languageChoice().system(); }, "Системный"},
        {AppLocale::ru, [](const LocaleTexts &t) { return t.settingsPage().themeModes().system(); }, "Системная"},
        {AppLocale::sv, [](const LocaleTexts &t) { return t.selection().delete_(); }, "Ta bort"},
        {AppLocale::sv, [](const LocaleTexts &t) { return t.common().delete_(); }, "Radera"},
        {AppLocale::de, [](const LocaleTexts &t) { return t.fileSources().fileBadge(); }, "DATEI"},
        {AppLocale::ja, [](const LocaleTexts &t) { return t.fileSources().fileBadge(); }, "ファイル"},
        {AppLocale::ja, [](const LocaleTexts &t) { return t.fileSources().files(); }, "ファイル"},
        {AppLocale::fi, [](const LocaleTexts &t) { return t.diagnostics().ip(); }, "IP-osoite"},
        {AppLocale::de, [](const LocaleTexts &t) { return t.deviceTypeLabels().join(u("|")); },
         "Android|iOS|Mac|Windows|Linux|Unbekannt|Dieses Gerät"},
    };
    // Works like the loop of the first test: each row picks its own catalogue, and a mismatch does
    // not stop the rows after it.
    for (const SpotCheck &check : apart) {
        EXPECT_EQ(check.read(texts(check.locale)), u(check.expected))
            << languageTag(check.locale).toStdString();
    }
}
