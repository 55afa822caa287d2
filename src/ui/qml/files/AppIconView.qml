import QtQuick
import Zarvelo

// The application icon in a 256 px box, from the rendering that suits the screen.
Item {
    id: view
    implicitWidth: 256
    implicitHeight: 256
    Image {
        objectName: "appIconImage"
        anchors.centerIn: parent
        width: 256
        height: 256
        source: Icons.appIcon(Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
