#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

// The maker's web addresses.
inline constexpr const char *kMakerHomePage = "https://zarvelo.org";
inline constexpr const char *kTermsOfUse = "https://zarvelo.org/terms";
inline constexpr const char *kPrivacyPolicy = "https://zarvelo.org/privacy";

// "© {year} Zarvelo", the year of the given local date.
QString aboutCopyright(const QDate &today);
// The host name the maker's link shows: "zarvelo.org".
QString makerHostName();
// The version line; none while the version is unknown.
std::optional<QString> aboutVersionLine(const QString &version);
// The platform sentence: the App Store hint on Apple systems, else the supported list.
QString aboutPlatformLine(bool applePlatform);

// One component or font that the program ships or links, with its licence.
struct LicenseEntry
{
    QString name;
    QString use;
    QString license;
};
const std::vector<LicenseEntry> &programLicenses();

// The About page: the version, the copyright of the current year, the platform line and
// the links. The year is read when the page is built, from the injected local date.
class AboutViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString copyright READ copyright NOTIFY textsChanged)
    Q_PROPERTY(QString hostName READ hostName CONSTANT)
    Q_PROPERTY(QString platformLine READ platformLine NOTIFY textsChanged)
    // [{name, use, license}]
    Q_PROPERTY(QVariantList licenses READ licenses CONSTANT)

public:
    AboutViewModel(QString version, std::function<QDate()> today,
                   std::function<bool(const QUrl &)> openLink, QObject *parent = nullptr);

    QString version() const { return m_version; }
    QString versionLine() const;
    QString copyright() const { return aboutCopyright(m_today()); }
    QString hostName() const { return makerHostName(); }
    QString platformLine() const;
    QVariantList licenses() const;

    Q_INVOKABLE void openHomePage();
    Q_INVOKABLE void openTermsOfUse();
    Q_INVOKABLE void openPrivacyPolicy();

Q_SIGNALS:
    void textsChanged();

private:
    QString m_version;
    std::function<QDate()> m_today;
    std::function<bool(const QUrl &)> m_openLink;
};

// The page over the program's own version and the local clock.
AboutViewModel *makeAboutViewModel(core::StateContainer &container, QObject *parent);

} // namespace zarvelo::ui
