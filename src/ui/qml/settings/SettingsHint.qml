import QtQuick
import QtQuick.Controls
import Zarvelo

// The information icon at the end of a field; its text shows while it is hovered or
// pressed.
AppIcon {
    id: hint
    property string hintText: ""
    codePoint: 0xF128
    size: 20
    color: AppTheme.onSurfaceVariant
    HoverHandler { id: hover }
    TapHandler { id: tap }
    ToolTip.visible: hover.hovered || tap.pressed
    ToolTip.text: hint.hintText
    ToolTip.delay: 300
}
