#pragma once

#include <QString>

namespace zarvelo::i18n {

class LocaleSettings;

// The text set handed to the media picker. Each text is read from the current
// catalogue when the picker asks for it, so the picker follows a language change the
// next time it is built.
class PickerTexts
{
public:
    explicit PickerTexts(const LocaleSettings &settings)
        : m_settings(settings)
    {}

    QString languageCode() const;
    QString limitedAccessTitle() const;
    QString selectHint() const;
    QString accessibleFilesAlbum() const;
    QString selectLabel() const;
    QString limitedAccessInfo() const;
    QString otherMediaLabel() const;
    QString videoLabel() const;
    QString imageLabel() const;
    QString unsupportedHeic() const;
    QString limitedAccessText() const;
    QString durationLabel() const;
    QString updateAccessibleMedia() const;
    QString previewHint() const;
    QString changePathLabel() const;
    QString openSystemSettings() const;
    QString countLabel() const;
    QString gifBadge() const;
    QString loadFailed() const;
    QString playHint() const;
    QString continueWithLimitedAccess() const;
    QString audioLabel() const;
    QString confirmLabel() const;
    QString emptyList() const;

private:
    const LocaleSettings &m_settings;
};

} // namespace zarvelo::i18n
