#pragma once

#include "core/app_locale.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace zarvelo::ui {

// The two-letter code on a language's badge; both Chinese scripts read "ZH".
QString languageShortCode(core::AppLocale locale);

// Short codes fit the badge at the larger size; anything from four characters shrinks.
qreal languageBadgeFontSize(const QString &code);

// The width a language name may take in the picker: the space the picker is given (the
// window's width when that is unbounded, i.e. not positive) less the badge, its gaps and
// the menu's own padding.
qreal languageNameWidth(qreal maxWidth, qreal windowWidth);

// One row of the language picker.
struct LanguageEntry
{
    core::AppLocale locale;
    QString tag;
    QString shortCode;
    // The language's own name once its catalogue is loaded, else its tag.
    QString name;
    bool operator==(const LanguageEntry &) const = default;
};

// Every UI language in its fixed order. `ownName` answers the empty text for a language
// whose catalogue is not loaded yet.
std::vector<LanguageEntry> languageEntries(const std::function<QString(core::AppLocale)> &ownName);

// The row the closed picker shows: the chosen language, else the current UI language.
int languagePickerIndex(std::optional<core::AppLocale> chosen, core::AppLocale current);

// Asks the desktop to open a web address in its default way (the browser for web
// addresses). Answers whether it could; callers that have nothing to do on failure may
// ignore it.
bool openExternalLink(const QUrl &address);

// The language list and the link opener as the views read them ("Languages").
class LanguageList final : public QObject
{
    Q_OBJECT
    // [{tag, shortCode, name}] in language order; names follow the loaded catalogues.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString currentTag READ currentTag NOTIFY entriesChanged)

public:
    explicit LanguageList(QObject *parent = nullptr);

    QVariantList entries() const;
    QString currentTag() const;

    Q_INVOKABLE qreal nameWidth(qreal maxWidth, qreal windowWidth) const
    {
        return languageNameWidth(maxWidth, windowWidth);
    }
    Q_INVOKABLE qreal badgeFontSize(const QString &code) const
    {
        return languageBadgeFontSize(code);
    }
    // The row for a stored tag ("" when none is chosen).
    Q_INVOKABLE int indexOf(const QString &chosenTag) const;
    Q_INVOKABLE bool openLink(const QString &address) const;

Q_SIGNALS:
    void entriesChanged();
};

} // namespace zarvelo::ui
