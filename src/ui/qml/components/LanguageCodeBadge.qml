import QtQuick
import Zarvelo

// A language's short code in a small primary-coloured square. Codes read left to right
// in every layout and may take two lines, but are never cut.
Rectangle {
    id: badge
    property string code: ""
    objectName: "languageCodeBadge"
    implicitWidth: 32
    implicitHeight: 32
    radius: 10
    color: AppTheme.primary
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Text {
        objectName: "languageCodeText"
        anchors.fill: parent
        text: badge.code
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        lineHeight: 1.0
        font.family: AppTheme.labelLarge.family
        font.pixelSize: Languages.badgeFontSize(badge.code)
        font.weight: Font.Bold
        color: AppTheme.onPrimary
    }
}
