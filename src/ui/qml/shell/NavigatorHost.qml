import QtQuick
import QtQuick.Controls
import Zarvelo

// Shows the navigator's open routes over the home page: pages fill the window, sheets sit
// at the bottom edge and dialogs in the middle, both over a dim barrier that closes them
// with nothing when tapped. Each view reports its result through `finished`. Whatever lies
// under the top route takes no input: the barrier (or the page's backdrop) swallows every
// button, the wheel and the hover, and Tab stays among the top route's controls.
Item {
    id: host
    property QtObject navigator: null
    readonly property int depth: navigator ? navigator.depth : 0

    Component.onCompleted: if (navigator) navigator.mounted = true
    Component.onDestruction: if (navigator) navigator.mounted = false
    onNavigatorChanged: if (navigator) navigator.mounted = true

    Repeater {
        id: routes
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
            // A view may say it cannot be dismissed for a while (its writes run).
            readonly property bool dismissible: !(loader.item && loader.item.dismissible === false)
            onDismissibleChanged: host.navigator.setRouteDismissible(routeId, dismissible)

            Rectangle {
                objectName: "routeBarrier"
                anchors.fill: parent
                visible: route.kind !== "page"
                color: Qt.alpha(AppTheme.scrim, 0.32)
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    onWheel: (wheel) => wheel.accepted = true
                    onClicked: (mouse) => {
                        if (mouse.button === Qt.LeftButton && route.dismissible
                                && route.routeProperties.dismissible !== false)
                            route.close(undefined)
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                visible: route.kind === "page"
                color: AppTheme.surface
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    onWheel: (wheel) => wheel.accepted = true
                }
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
                // The view first (Escape reaches the host from there), then the field a
                // dialog names, so typing goes into it at once.
                onLoaded: {
                    if (!item)
                        return
                    item.forceActiveFocus()
                    if (item.initialFocus)
                        item.initialFocus.forceActiveFocus()
                }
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

    // Tab and Backtab walk the window's whole focus chain, so they would reach the controls
    // under the top route: when the focus leaves it that way, it wraps round inside it.
    property Item focusInTopRoute: null
    Connections {
        target: host.Window
        function onActiveFocusItemChanged() {
            const top = host.depth > 0 ? routes.itemAt(routes.count - 1) : null
            const focused = host.Window.activeFocusItem
            const inside = host.holds(top, focused)
            if (!top || !focused || inside || host.insidePopup(focused)) {
                host.focusInTopRoute = inside ? focused : null
                return
            }
            const from = host.focusInTopRoute
            host.focusInTopRoute = null
            if (!from || !host.holds(top, from))
                return
            const forward = from.nextItemInFocusChain(true) === focused
            const target = host.edgeControl(top, forward)
            if (target)
                target.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        }
    }
    function holds(route, item) {
        if (!route)
            return false
        for (var p = item; p; p = p.parent)
            if (p === route) return true
        return false
    }
    // The first (or last) control of the route that Tab reaches, none when it has none.
    function edgeControl(route, forward) {
        var next = route
        for (var i = 0; i < 1000; ++i) {
            next = next.nextItemInFocusChain(forward)
            if (!next || next === route)
                return null
            if (holds(route, next) && next.activeFocusOnTab && next.visible && next.enabled)
                return next
        }
        return null
    }
    // Popups (menus, lists) of a route are shown in the window's overlay, outside it.
    function insidePopup(item) {
        for (var p = item; p; p = p.parent)
            if (p === host.Overlay.overlay) return true
        return false
    }
}
