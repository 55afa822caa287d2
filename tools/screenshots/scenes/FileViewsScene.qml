import QtQuick
import Zarvelo

// The shared file views side by side, for people to look at: thumbnails (a preview, labels,
// a damaged image), grid cards, an info block with its hint and the application icon.
AppSheet {
    id: scene
    property string photo: ""
    property string damaged: ""
    title: "Files"

    Flow {
        width: parent.width
        spacing: 12
        FileThumbnail { size: 50; fileType: "image"; path: scene.photo }
        FileThumbnail { size: 50; fileType: "pdf"; path: "/home/me/report.pdf" }
        FileThumbnail { size: 50; fileType: "text"; path: "/home/me/notes.markdown" }
        FileThumbnail { size: 50; fileType: "other"; path: "/home/me/README" }
        FileThumbnail { size: 50; fileType: "image"; path: scene.damaged }
        FileThumbnail { size: 50; fileType: "image"; path: scene.photo; filePreviews: false }
    }
    Item { width: 1; height: 12 }
    Row {
        spacing: 0
        FileGridCard {
            width: 120; height: 150
            tile.name: "beach.png"; tile.path: scene.photo; tile.fileType: "image"; tile.sizeText: "2.4 MB"
        }
        FileGridCard {
            width: 120; height: 150
            tile.name: "Quarterly report with a long name.pdf"; tile.fileType: "pdf"; tile.sizeText: "812 KB"
        }
        FileGridCard {
            width: 120; height: 150
            tile.name: "broken.jpg"; tile.path: scene.damaged; tile.fileType: "image"; tile.sizeText: "13 B"
        }
    }
    Row {
        width: parent.width
        spacing: 8
        InfoBlock { width: parent.width - 140; title: "Operating system"; value: "Debian GNU/Linux 12 (bookworm)" }
        InfoHintIcon { anchors.bottom: parent.bottom; text: "A hint shown on hover, wrapped at 300 px." }
    }
    AppIconView { anchors.horizontalCenter: parent.horizontalCenter; scale: 0.4; height: 110 }
}
