/*
 * Answers each text request of the media picker by asking the language settings for the current
 * catalogue and reading one entry of its picker section. Nothing is cached here, so two reads on
 * either side of a language switch can come from different catalogues. The settings are held by
 * reference and must outlive this object.
 */
#include "i18n/picker_texts.h"

#include "i18n/locale_settings.h"

namespace zarvelo::i18n {

QString PickerTexts::languageCode() const
{
    // Taken from the chosen locale, not from the catalogue. While the chosen language is not
    // loaded, this already names it although the texts below still come out in English.
    return i18n::languageCode(m_settings.currentLocale());
}

QString PickerTexts::limitedAccessTitle() const
{
    // The shared pointer returned here is a temporary that lives to the end of the statement, so
    // the catalogue cannot go away before the text is copied into the result, even if the settings
    // replace it. The getters below rely on the same thing.
    return m_settings.currentTexts()->picker().limitedAccessTitle();
}

QString PickerTexts::selectHint() const
{
    return m_settings.currentTexts()->picker().selectHint();
}

QString PickerTexts::accessibleFilesAlbum() const
{
    // The catalogue's entry names differ from the picker's in places, as here and in the label
    // getters, so match them by the call and not by the method name.
    return m_settings.currentTexts()->picker().accessibleFiles();
}

QString PickerTexts::selectLabel() const
{
    return m_settings.currentTexts()->picker().select();
}

QString PickerTexts::limitedAccessInfo() const
{
    return m_settings.currentTexts()->picker().limitedAccessInfo();
}

QString PickerTexts::otherMediaLabel() const
{
    return m_settings.currentTexts()->picker().otherMedia();
}

QString PickerTexts::videoLabel() const
{
    return m_settings.currentTexts()->picker().videoLabel();
}

QString PickerTexts::imageLabel() const
{
    return m_settings.currentTexts()->picker().imageLabel();
}

QString PickerTexts::unsupportedHeic() const
{
    return m_settings.currentTexts()->picker().unsupportedHeic();
}

QString PickerTexts::limitedAccessText() const
{
    return m_settings.currentTexts()->picker().limitedAccessText();
}

QString PickerTexts::durationLabel() const
{
    return m_settings.currentTexts()->picker().durationLabel();
}

QString PickerTexts::updateAccessibleMedia() const
{
    return m_settings.currentTexts()->picker().updateAccessibleMedia();
}

QString PickerTexts::previewHint() const
{
    return m_settings.currentTexts()->picker().previewHint();
}

QString PickerTexts::changePathLabel() const
{
    return m_settings.currentTexts()->picker().changePath();
}

QString PickerTexts::openSystemSettings() const
{
    return m_settings.currentTexts()->picker().openSystemSettings();
}

QString PickerTexts::countLabel() const
{
    return m_settings.currentTexts()->picker().countLabel();
}

QString PickerTexts::gifBadge() const
{
    return m_settings.currentTexts()->picker().gif();
}

QString PickerTexts::loadFailed() const
{
    return m_settings.currentTexts()->picker().loadFailed();
}

QString PickerTexts::playHint() const
{
    return m_settings.currentTexts()->picker().playHint();
}

QString PickerTexts::continueWithLimitedAccess() const
{
    return m_settings.currentTexts()->picker().continueWithLimitedAccess();
}

QString PickerTexts::audioLabel() const
{
    return m_settings.currentTexts()->picker().audioLabel();
}

QString PickerTexts::confirmLabel() const
{
    return m_settings.currentTexts()->picker().confirm();
}

QString PickerTexts::emptyList() const
{
    return m_settings.currentTexts()->picker().emptyList();
}

} // namespace zarvelo::i18n
