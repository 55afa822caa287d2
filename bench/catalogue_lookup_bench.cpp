// Prints how long catalogue reads take: plain texts (which must not copy), texts with
// arguments and plural texts, and the first read of a catalogue's sections.
#include "i18n/locale_texts.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace zarvelo::i18n;

namespace {

// Divides the whole elapsed time by rounds, so the loop itself and each size() call are part of
// the figure. rounds must be above zero.
template <typename F>
void measure(const char *what, int rounds, F &&read)
{
    // Printing the sum keeps the compiler from dropping the reads as unused.
    qsizetype sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        sink += read(i).size();
    const double ns = double(timer.nsecsElapsed()) / rounds;
    std::printf("%-40s %10.1f ns/read  (%lld chars)\n", what, ns, static_cast<long long>(sink));
}

} // namespace

int main()
{
    const LocaleTextsPtr de = buildLocaleTextsSync(AppLocale::de);
    const LocaleTextsPtr pl = std::make_shared<const LocaleTexts>(
        AppLocale::pl, pluralRuleAtStart(AppLocale::pl), std::nullopt);
    const QString device = QStringLiteral("Laptop");
    measure("plain text", 2000000, [&](int) { return de->common().cancel(); });
    measure("nested plain text", 2000000,
            [&](int) { return de->onboarding().onboardingSteps().pairingStep().title(); });
    measure("text with two arguments", 1000000,
            [&](int i) { return de->notices().uploadedToCount(i, device); });
    // The loop index is the count, so the rounds pass through the plural forms: in Polish 1, 2 and
    // 5 take different ones.
    measure("plural text, four forms", 1000000,
            [&](int i) { return pl->notices().uploadedFiles(i, device); });
    // A catalogue is built in each round, so the figure covers building it as well as the read.
    measure("new catalogue, first section read", 100000,
            [&](int) { return buildLocaleTextsSync(AppLocale::ja)->settingsPage().title(); });
    return 0;
}
