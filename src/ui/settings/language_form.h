#pragma once

#include "core/app_locale.h"
#include "ui/settings/settings_actions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace zarvelo::core {
class SettingsNotifier;
}

namespace zarvelo::ui {

class Navigator;

// One opening of the language dialog: the 23 rows (the system's language, then every UI
// language under its own name once its catalogue is built), the choice and the export of
// a translation source.
class LanguageForm final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY labelsChanged)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)

public:
    LanguageForm(std::shared_ptr<core::SettingsNotifier> settings, Navigator *navigator,
                 SettingsActions actions, QObject *parent = nullptr);

    QStringList labels() const;
    int selectedIndex() const;
    bool desktop() const { return m_actions.desktop; }

    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void exportTranslation();

    QCoro::Task<void> chooseLanguage(std::optional<core::AppLocale> locale);
    QCoro::Task<void> exportTranslationFile();

Q_SIGNALS:
    void labelsChanged();
    // The dialog closes.
    void done();

private:
    void showError(const QString &text);

    std::shared_ptr<core::SettingsNotifier> m_settings;
    QPointer<Navigator> m_navigator;
    SettingsActions m_actions;
    bool m_choosing = false;
};

} // namespace zarvelo::ui
