import QtQuick
import Zarvelo

// A hue ring around a saturation/value square. Dragging in the ring turns the hue,
// dragging in the square picks saturation (across) and value (down); every move reports
// the colour through `picked`.
Item {
    id: wheel
    property color color: "#2e9aa5"
    signal picked(color color)

    readonly property real ringWidth: 16
    readonly property real squareSide: (width / 2 - ringWidth - 6) * Math.SQRT2
    property real hue: Math.max(0, color.hsvHue)
    property real saturation: color.hsvSaturation
    property real value: color.hsvValue

    implicitWidth: 216
    implicitHeight: 216

    onColorChanged: {
        // Grey keeps the hue the user turned to instead of jumping to red.
        if (color.hsvHue >= 0 && color.hsvSaturation > 0) wheel.hue = color.hsvHue
        wheel.saturation = color.hsvSaturation
        wheel.value = color.hsvValue
        square.requestPaint()
    }

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var cx = width / 2, cy = height / 2, outer = width / 2 - 1
            var gradient = ctx.createConicalGradient(cx, cy, 0)
            for (var i = 0; i <= 12; ++i)
                gradient.addColorStop(i / 12, Qt.hsva((i % 12) / 12, 1, 1, 1))
            ctx.beginPath()
            ctx.arc(cx, cy, outer, 0, 2 * Math.PI, false)
            ctx.arc(cx, cy, outer - wheel.ringWidth, 0, 2 * Math.PI, true)
            ctx.closePath()
            ctx.fillStyle = gradient
            ctx.fill()
            ctx.lineWidth = 1
            ctx.strokeStyle = AppTheme.outlineVariant
            ctx.beginPath()
            ctx.arc(cx, cy, outer, 0, 2 * Math.PI, false)
            ctx.stroke()
        }
    }

    Canvas {
        id: square
        width: wheel.squareSide
        height: wheel.squareSide
        anchors.centerIn: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 4, 4)
            ctx.closePath()
            ctx.clip()
            var across = ctx.createLinearGradient(0, 0, width, 0)
            across.addColorStop(0, "white")
            across.addColorStop(1, Qt.hsva(wheel.hue, 1, 1, 1))
            ctx.fillStyle = across
            ctx.fillRect(0, 0, width, height)
            var down = ctx.createLinearGradient(0, 0, 0, height)
            down.addColorStop(0, Qt.rgba(0, 0, 0, 0))
            down.addColorStop(1, "black")
            ctx.fillStyle = down
            ctx.fillRect(0, 0, width, height)
        }
    }

    // The marks of the current hue and of the current colour.
    Rectangle {
        readonly property real radius_: wheel.width / 2 - 1 - wheel.ringWidth / 2
        readonly property real angle: -wheel.hue * 2 * Math.PI
        width: 14; height: 14; radius: 7
        color: "transparent"
        border.width: 2
        border.color: "white"
        x: wheel.width / 2 + radius_ * Math.cos(angle) - 7
        y: wheel.height / 2 + radius_ * Math.sin(angle) - 7
    }
    Rectangle {
        width: 12; height: 12; radius: 6
        color: "transparent"
        border.width: 2
        border.color: wheel.value > 0.5 ? "black" : "white"
        x: square.x + wheel.saturation * square.width - 6
        y: square.y + (1 - wheel.value) * square.height - 6
    }

    MouseArea {
        anchors.fill: parent
        property string dragging: ""
        function handle(mouse, start) {
            var dx = mouse.x - wheel.width / 2, dy = mouse.y - wheel.height / 2
            if (start) {
                var distance = Math.sqrt(dx * dx + dy * dy)
                dragging = distance >= wheel.width / 2 - wheel.ringWidth - 2 ? "ring"
                         : (Math.abs(dx) <= square.width / 2 && Math.abs(dy) <= square.height / 2) ? "square" : ""
            }
            if (dragging === "ring") {
                var angle = Math.atan2(-dy, dx) / (2 * Math.PI)
                wheel.hue = angle < 0 ? angle + 1 : angle
                square.requestPaint()
            } else if (dragging === "square") {
                wheel.saturation = Math.min(1, Math.max(0, (mouse.x - square.x) / square.width))
                wheel.value = Math.min(1, Math.max(0, 1 - (mouse.y - square.y) / square.height))
            } else {
                return
            }
            wheel.picked(Qt.hsva(wheel.hue, wheel.saturation, wheel.value, 1))
        }
        onPressed: (mouse) => handle(mouse, true)
        onPositionChanged: (mouse) => handle(mouse, false)
    }
}
