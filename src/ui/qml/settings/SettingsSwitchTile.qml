import QtQuick
import QtQuick.Controls
import Zarvelo

// A settings row with a switch at the end: the switch reports its new position, a tap
// anywhere else on the row the opposite of the current value.
SettingsTile {
    id: tile
    property bool switchOn: false
    signal switched(bool value)

    onTapped: tile.switched(!tile.switchOn)

    AppSwitch {
        objectName: tile.objectName + "_switch"
        checked: tile.switchOn
        onToggled: tile.switched(checked)
    }
}
