/*
 * Lists the languages, stores the chosen one and exports a translation to a file. labels,
 * selectedIndex and choose all index into languageEntries(), so a row number means the same in
 * each of them. The slow work runs in coroutines that nobody awaits; they watch the form through a
 * QPointer and take copies of what they need, because the form may be deleted while they are
 * suspended.
 */
#include "ui/settings/language_form.h"

#include "core/error_text.h"
#include "core/logger.h"
#include "core/settings_notifier.h"
#include "i18n/current_texts.h"
#include "ui/common/navigator.h"
#include "ui/settings/settings_rules.h"

#include <QSaveFile>

#include <stdexcept>

namespace zarvelo::ui {

LanguageForm::LanguageForm(std::shared_ptr<core::SettingsNotifier> settings, Navigator *navigator,
                           SettingsActions actions, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_navigator(navigator)
    , m_actions(std::move(actions))
{
    auto &locales = i18n::localeSettingsInstance();
    // A newly stored catalogue can add a language's own name, and a locale change alters the text
    // of the system entry, so both refresh the labels.
    connect(&locales, &i18n::LocaleSettings::catalogueStored, this, &LanguageForm::labelsChanged);
    connect(&locales, &i18n::LocaleSettings::currentLocaleChanged, this,
            &LanguageForm::labelsChanged);
    // Every language is listed under its own name once its catalogue is built.
    [](QPointer<LanguageForm> self) -> QCoro::Task<void> {
        try {
            co_await i18n::localeSettingsInstance().loadAllLocales();
        } catch (...) {
            core::Logger(QStringLiteral("Settings"))
                .warning(QStringLiteral("Loading the languages failed"),
                         core::errorText(std::current_exception()));
        }
        // Also reached after a failure, so the names that did load are shown.
        if (self)
            emit self->labelsChanged();
    }(this);
}

QStringList LanguageForm::labels() const
{
    QStringList labels;
    // The empty entry means following the system and is labelled in the current language.
    for (const auto &entry : languageEntries())
        labels << (entry ? i18n::localeDisplayName(*entry)
                         : i18n::currentTexts()->settingsPage().languageChoice().system());
    return labels;
}

int LanguageForm::selectedIndex() const
{
    const auto entries = languageEntries();
    const auto stored = m_settings->state().locale;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An empty stored locale equals the empty entry; a stored locale that is not listed falls
        // back to the first row.
        if (entries[i] == stored)
            return int(i);
    }
    return 0;
}

void LanguageForm::choose(int index)
{
    const auto entries = languageEntries();
    if (index < 0 || index >= int(entries.size()))
        return;
    // The values go in as parameters because the coroutine keeps its own copies of them, while
    // captures would vanish with the temporary lambda at the first suspension.
    [](QPointer<LanguageForm> self, std::optional<core::AppLocale> locale) -> QCoro::Task<void> {
        co_await self->chooseLanguage(locale);
    }(this, entries[std::size_t(index)]);
}

QCoro::Task<void> LanguageForm::chooseLanguage(std::optional<core::AppLocale> locale)
{
    // A choice made while another is being stored is dropped, not queued, and emits no done().
    if (m_choosing)
        co_return;
    m_choosing = true;
    QPointer<LanguageForm> self(this);
    const auto settings = m_settings;
    const auto initTray = m_actions.initTray;
    try {
        // The catalogue switches with the setting.
        co_await settings->setLocale(locale);
    } catch (...) {
        // The error is shown but the flow goes on, so done() marks the end of the attempt, not its
        // success.
        if (self)
            self->showError(core::errorText(std::current_exception()));
    }
    // Works from the local copy, so it runs even if the form is gone. Its own try block keeps a
    // failure here from leaving m_choosing set, which would block later choices.
    try {
        if (initTray)
            initTray();
    } catch (...) {
        core::Logger(QStringLiteral("TrayHelper"))
            .warning(QStringLiteral("Rebuilding the tray failed"),
                     core::errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    m_choosing = false;
    emit done();
}

void LanguageForm::exportTranslation()
{
    [](QPointer<LanguageForm> self) -> QCoro::Task<void> {
        co_await self->exportTranslationFile();
    }(this);
}

QCoro::Task<void> LanguageForm::exportTranslationFile()
{
    QPointer<LanguageForm> self(this);
    // Read once, so the exported content and the proposed name belong to the same language even if
    // the setting changes while the save dialog is open.
    const std::optional<core::AppLocale> locale = m_settings->state().locale;
    const SettingsActions actions = m_actions;
    QByteArray bytes;
    // Read before the dialog opens, so a failure ends the export before a place is asked for.
    try {
        bytes = actions.readAsset(translationAssetPath(locale));
    } catch (...) {
        // Nothing to offer; the user sees no message for a file the program ships.
        core::Logger(QStringLiteral("Settings"))
            .warning(QStringLiteral("Reading the translation failed"),
                     core::errorText(std::current_exception()));
        co_return;
    }
    const QString proposed = translationExportName(i18n::currentTexts()->appName(), locale);
    const std::optional<QString> path = co_await actions.chooseSaveLocation(proposed);
    if (!path)
        co_return;
    // QSaveFile writes to a temporary file and replaces the target on commit. The chain stops at a
    // failed open or a short write, which leaves an existing file untouched.
    QSaveFile file(*path);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    // The export itself does not need the form; only the message does.
    if (!written && self)
        self->showError(file.errorString());
}

void LanguageForm::showError(const QString &text)
{
    // Without a mounted navigator the message is dropped.
    if (m_navigator && m_navigator->mounted())
        m_navigator->showErrorToast(text);
}

} // namespace zarvelo::ui
