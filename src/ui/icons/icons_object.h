#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The icon table for the QML views. An icon is a text of one glyph in a font family:
//
//     Text {
//         readonly property var icon: icons.icon(0xE57F)   // settings
//         text: icon.text; font.family: icon.family; font.pixelSize: 24
//     }
//
// glyph()/family() give the two halves for views that bind them separately. An unknown
// code point gives an empty text (and a log line), so a mistyped icon shows as a gap.
namespace zarvelo::ui::icons {

class IconsObject : public QObject
{
    Q_OBJECT

public:
    explicit IconsObject(QObject *parent = nullptr);

    // {"text": glyph, "family": font family} of a code point the views name.
    Q_INVOKABLE QVariantMap icon(int codePoint) const;
    Q_INVOKABLE QString glyph(int codePoint) const;
    Q_INVOKABLE QString family(int codePoint) const;
    // A tab's navigation icon by HomeTab index (0 inbox, 1 send, 2 devices, 3 settings,
    // 4 about), filled when selected.
    Q_INVOKABLE QVariantMap tabIcon(int tab, bool selected) const;
    // A device kind's icon by DeviceType index (android, ios, mac, windows, linux,
    // unknown, thisDevice).
    Q_INVOKABLE QVariantMap deviceTypeIcon(int type) const;
    // The application icon's image for a 256-pixel view at that device pixel ratio,
    // as a URL for Image.source.
    Q_INVOKABLE QString appIcon(qreal devicePixelRatio) const;
};

} // namespace zarvelo::ui::icons
