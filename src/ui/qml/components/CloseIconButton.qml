import QtQuick
import QtQuick.Controls
import Zarvelo

// The round close button; disabled while it has no action.
ToolButton {
    id: button
    // Not "action": the button's own action property is final.
    property var pressAction: null
    enabled: pressAction !== null
    implicitWidth: 48
    implicitHeight: 48
    contentItem: AppIcon { codePoint: 0xE16A; color: AppTheme.onSurfaceVariant }
    ToolTip.visible: hovered
    ToolTip.text: Texts.common.close
    onClicked: if (pressAction) pressAction()
}
