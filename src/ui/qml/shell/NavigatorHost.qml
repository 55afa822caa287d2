import QtQuick
import Zarvelo

// Shows the navigator's open routes over the home page: pages fill the window, sheets sit
// at the bottom edge and dialogs in the middle, both over a dim barrier that closes them
// with nothing when tapped. Each view reports its result through `finished`.
Item {
    id: host
    property QtObject navigator: null
    readonly property int depth: navigator ? navigator.depth : 0

    Component.onCompleted: if (navigator) navigator.mounted = true
    Component.onDestruction: if (navigator) navigator.mounted = false
    onNavigatorChanged: if (navigator) navigator.mounted = true

    Repeater {
        model: host.navigator
        delegate: Item {
            id: route
            required property int routeId
            required property string kind
            required property url source
            required property var routeProperties
            required property int transition
            anchors.fill: parent
            objectName: "route_" + kind

            function close(result) { host.navigator.closeRoute(routeId, result) }

            Rectangle {
                objectName: "routeBarrier"
                anchors.fill: parent
                visible: route.kind !== "page"
                color: Qt.alpha(AppTheme.scrim, 0.32)
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (route.routeProperties.dismissible !== false) route.close(undefined)
                }
            }
            Rectangle {
                anchors.fill: parent
                visible: route.kind === "page"
                color: AppTheme.surface
                MouseArea { anchors.fill: parent }
            }

            Loader {
                id: loader
                width: route.kind === "page" ? parent.width
                       : route.kind === "sheet" ? Math.min(parent.width, 440)
                       : Math.min(parent.width - 2 * (item ? item.insetHorizontal : 40),
                                  item ? item.implicitWidth : 0)
                height: route.kind === "page" ? parent.height : (item ? item.implicitHeight : 0)
                x: (parent.width - width) / 2
                y: route.kind === "page" ? 0
                   : route.kind === "sheet" ? parent.height - height
                   : (parent.height - height) / 2
                focus: true
                Component.onCompleted: {
                    var props = Object.assign({}, route.routeProperties)
                    if (route.kind !== "page")
                        props.availableHeight = route.height
                    setSource(route.source, props)
                }
                onLoaded: if (item) item.forceActiveFocus()
                Connections {
                    target: loader.item
                    ignoreUnknownSignals: true
                    function onFinished(result) { route.close(result) }
                }
            }

            // Pages slide in from the trailing edge (fade for pairing requests); sheets rise.
            Translate { id: shift }
            Component.onCompleted: loader.transform = [shift]
            NumberAnimation {
                running: route.kind === "page" && route.transition === 2
                target: shift; property: "x"; duration: 250; easing.type: Easing.OutCubic
                from: route.LayoutMirroring.enabled ? -route.width : route.width; to: 0
            }
            NumberAnimation {
                running: route.kind === "page" && route.transition === 0
                target: route; property: "opacity"; duration: 300; from: 0; to: 1
            }
            NumberAnimation {
                running: route.kind === "sheet"
                target: shift; property: "y"; duration: 250; easing.type: Easing.OutCubic
                from: route.height; to: 0
            }
        }
    }

    Keys.onEscapePressed: if (navigator) navigator.popRoute()
}
