/*
 * Runs the catalogue generator in its check-only mode on a temporary copy of the translation
 * sources in which one file was altered, and judges it by exit code and error output. Each case
 * goes through checkSources, which copies, alters, runs and hands back an Outcome. The shipped
 * sources are never written to, so cases cannot affect each other.
 */
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Json = nlohmann::ordered_json;

QString sourcesDir()
{
    return QStringLiteral(ZARVELO_CATALOGUE_SOURCES);
}

// A file that cannot be opened reads as empty bytes, which Json::parse then rejects with an
// exception.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the enclosing function, which therefore has to be void; the caller
// carries on with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A copy of the real sources with one file changed.
struct Change
{
    const char *file;
    // Takes precedence over rawBytes when both are set.
    std::function<void(Json &)> edit;
    // For content that an edit of parsed JSON cannot produce, such as invalid UTF-8. Null means
    // that no bytes are written.
    QByteArray rawBytes = {};
};

struct Outcome
{
    int exitCode;
    QString errors;
};

Outcome checkSources(const Change &change)
{
    const QString dir = zarvelo::test::makeTempDir(QStringLiteral("catalogue"));
    for (const QString &name : QDir(sourcesDir()).entryList({QStringLiteral("*.json")}))
        QFile::copy(sourcesDir() + QLatin1Char('/') + name, dir + QLatin1Char('/') + name);
    // The name need not be among the copied sources: "xx.json" is created here, which is how a
    // file of no UI language gets in.
    const QString target = dir + QLatin1Char('/') + QString::fromLatin1(change.file);
    if (change.edit) {
        // The ordered JSON type keeps the keys in their written order, so the dump differs from
        // the source in the edit and in formatting only.
        Json json = Json::parse(readFile(target).toStdString());
        change.edit(json);
        writeFile(target, QByteArray::fromStdString(json.dump(2)));
    } else if (!change.rawBytes.isNull()) {
        writeFile(target, change.rawBytes);
    }
    QProcess process;
    process.start(QStringLiteral(ZARVELO_PYTHON),
                  {QStringLiteral(ZARVELO_CATALOGUE_GENERATOR), QStringLiteral("--check-only"),
                   QStringLiteral("--sources"), dir});
    // The exit code and error output are read after this wait, which allows the script up to 60
    // seconds.
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(CatalogueGenerator, RejectsSourcesThatDoNotAnswerEnglishKeyForKey)
{
    // A plural form may leave out its count but no other parameter, hence the two Spanish cases:
    // "1 archivo subido" lacks the device and fails, while "{device}: 1 archivo subido" passes. In
    // the invalid UTF-8 case the text before the stray byte takes up bytes 0 to 19, so the error
    // names byte 20.
    const struct
    {
        const char *what;
        Change change;
        // Null means that the sources must be accepted.
        const char *error;
    } cases[] = {
        {"the shipped sources", {"en.json", [](Json &) {}}, nullptr},
        {"a missing key",
         {"de.json", [](Json &j) { j["notices"].erase("uploadStarted"); }},
         R"(de.json: missing key "notices.uploadStarted")"},
        {"an extra key",
         {"fr.json", [](Json &j) { j["settingsPage"]["themeModes"]["neon"] = "x"; }},
         R"(fr.json: extra key "settingsPage.themeModes.neon")"},
        {"a renamed placeholder",
         {"it.json", [](Json &j) { j["notices"]["uploadStarted"] = "{name}: avviato"; }},
         R"(placeholder "{name}" is not a parameter of this key)"},
        {"a parameter used twice",
         {"nl.json",
          [](Json &j) { j["errors"]["pairingFailedWithError"] = "{device} {device} #{code}"; }},
         R"(parameter "{device}" is used 2 times)"},
        {"a parameter left out",
         {"ja.json", [](Json &j) { j["durations"]["hoursMinutesSeconds"] = "{h}h {m}m"; }},
         R"(parameter "{s}" is used 0 times)"},
        {"a plural form that drops a parameter other than the count",
         {"es.json", [](Json &j) { j["notices"]["uploadedFiles"]["one"] = "1 archivo subido"; }},
         R"(parameter "{device}" is used 0 times)"},
        {"a plural form that leaves out only its count",
         {"es.json",
          [](Json &j) { j["notices"]["uploadedFiles"]["one"] = "{device}: 1 archivo subido"; }},
         nullptr},
        {"a plural key with the wrong form set",
         {"ru.json", [](Json &j) { j["uploadResults"]["uploadedCount"].erase("many"); }},
         "writes forms ['one', 'few', 'other'], the language writes ['one', 'few', 'many', "
         "'other']"},
        {"a plural key without other",
         {"sv.json", [](Json &j) { j["progress"]["hoursRemaining"].erase("other"); }},
         R"(lacks the "other" form)"},
        {"an English text with an undeclared placeholder",
         {"en.json", [](Json &j) { j["common"]["ok"] = "OK {n}"; }},
         R"(placeholder "{n}" is not a parameter of this key)"},
        {"a short device label list",
         {"ar.json", [](Json &j) { j["deviceTypeLabels"].erase(0); }},
         "must be a list of 7 texts"},
        {"invalid UTF-8",
         {"cs.json", nullptr, QByteArray("{\"appName\": \"Zarvelo\xC3\"}")},
         "cs.json: invalid UTF-8 at byte 20"},
        {"a file of no UI language",
         {"xx.json", nullptr, QByteArray("{}")},
         "xx.json: is not the file of a UI language"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = checkSources(c.change);
        if (!c.error) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.toStdString();
            continue;
        }
        EXPECT_NE(outcome.exitCode, 0);
        // Only a part of the output is compared, so the script may print more around the expected
        // message.
        EXPECT_TRUE(outcome.errors.contains(QString::fromUtf8(c.error)))
            << outcome.errors.toStdString();
    }
}
