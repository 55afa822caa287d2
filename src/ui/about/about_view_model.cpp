/*
 * Supplies the About page with its texts, its licence list and its links. Free functions hold the
 * rules, and the view model's getters call them when a property is read, so a change of language
 * only has to emit textsChanged. The clock and the link opener are handed in as functions;
 * makeAboutViewModel supplies the real ones.
 */
#include "ui/about/about_view_model.h"

#include "core/core_providers.h"
#include "core/platform_checks.h"
#include "i18n/current_texts.h"
#include "i18n/locale_settings.h"
#include "ui/common/language_rules.h"

namespace zarvelo::ui {

QString aboutCopyright(const QDate &today)
{
    return QStringLiteral("© %1 Zarvelo").arg(today.year());
}

QString makerHostName()
{
    // Taken from the link itself, so the shown name cannot differ from the address that
    // openHomePage opens.
    return QUrl(QString::fromLatin1(kMakerHomePage)).host();
}

std::optional<QString> aboutVersionLine(const QString &version)
{
    if (version.isEmpty())
        return std::nullopt;
    return i18n::currentTexts()->aboutPage().version(version);
}

QString aboutPlatformLine(bool applePlatform)
{
    const auto texts = i18n::currentTexts();
    return applePlatform ? texts->aboutPage().appStoreHint()
                         : texts->aboutPage().supportedPlatforms();
}

const std::vector<LicenseEntry> &programLicenses()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<LicenseEntry> entries = {
        {QStringLiteral("Qt 6 (Core, Network, Gui, Widgets, Qml, Quick, Quick Controls)"),
         QStringLiteral("Window, event loop, network and TLS"),
         QStringLiteral("GNU LGPL 3.0")},
        {QStringLiteral("QCoro"), QStringLiteral("Awaited steps on the event loop"),
         QStringLiteral("MIT")},
        {QStringLiteral("Boost.Beast"), QStringLiteral("HTTP parsing"),
         QStringLiteral("Boost Software License 1.0")},
        {QStringLiteral("nlohmann/json"), QStringLiteral("JSON"), QStringLiteral("MIT")},
        {QStringLiteral("OpenSSL 3"), QStringLiteral("Keys, certificates and digests"),
         QStringLiteral("Apache 2.0")},
        {QStringLiteral("Avahi client library"), QStringLiteral("DNS-SD"),
         QStringLiteral("GNU LGPL 2.1")},
        {QStringLiteral("Material Icons"), QStringLiteral("Icons (font, shipped)"),
         QStringLiteral("Apache 2.0")},
        {QStringLiteral("Material Icons Round and Outlined (@fontsource)"),
         QStringLiteral("Icons (fonts, shipped)"), QStringLiteral("SIL Open Font License 1.1")},
        {QStringLiteral("Material Design Icons 7.4.47"),
         QStringLiteral("Icons (font, shipped)"),
         QStringLiteral("Pictogrammers Free License (font: Apache 2.0)")},
        {QStringLiteral("Noto Sans, Noto Sans Arabic, Noto Sans CJK"),
         QStringLiteral("Text in every UI language (system fonts)"),
         QStringLiteral("SIL Open Font License 1.1")},
    };
    return entries;
}

// Both functions are called without a check, so neither may be empty: an empty std::function
// throws when called.
AboutViewModel::AboutViewModel(QString version, std::function<QDate()> today,
                               std::function<bool(const QUrl &)> openLink, QObject *parent)
    : QObject(parent)
    , m_version(std::move(version))
    , m_today(std::move(today))
    , m_openLink(std::move(openLink))
{
    // With this object as the receiver, Qt drops the connection when the view model is destroyed.
    connect(&i18n::localeSettingsInstance(), &i18n::LocaleSettings::currentLocaleChanged, this,
            &AboutViewModel::textsChanged);
}

QString AboutViewModel::versionLine() const
{
    // The view gets an empty string where aboutVersionLine answers none.
    return aboutVersionLine(m_version).value_or(QString());
}

QString AboutViewModel::platformLine() const
{
    return aboutPlatformLine(core::isPlatformIn({core::Platform::ios, core::Platform::macos}));
}

QVariantList AboutViewModel::licenses() const
{
    QVariantList out;
    // Each entry becomes a map because LicenseEntry is a plain struct without properties that QML
    // could read. The views find the values by these key names, so renaming a key breaks them.
    for (const LicenseEntry &entry : programLicenses())
        out.append(QVariantMap{{QStringLiteral("name"), entry.name},
                               {QStringLiteral("use"), entry.use},
                               {QStringLiteral("license"), entry.license}});
    return out;
}

// The page does not change when a link cannot be opened.
void AboutViewModel::openHomePage()
{
    m_openLink(QUrl(QString::fromLatin1(kMakerHomePage)));
}

void AboutViewModel::openTermsOfUse()
{
    m_openLink(QUrl(QString::fromLatin1(kTermsOfUse)));
}

void AboutViewModel::openPrivacyPolicy()
{
    m_openLink(QUrl(QString::fromLatin1(kPrivacyPolicy)));
}

AboutViewModel *makeAboutViewModel(core::StateContainer &container, QObject *parent)
{
    QString version;
    try {
        // Read once: the view model keeps this copy. If the read throws, version stays empty and
        // aboutVersionLine gives no line.
        version = container.read(core::appVersionProvider);
    } catch (...) {
        // An unreadable version leaves its line out.
    }
    return new AboutViewModel(
        version, [] { return QDate::currentDate(); }, &openExternalLink, parent);
}

} // namespace zarvelo::ui
