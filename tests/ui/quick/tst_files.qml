import QtQuick
import QtTest
import Zarvelo

// The file views: previews decoded small, labels when a preview cannot or may not show.
Item {
    id: window
    width: 600
    height: 400

    Row {
        id: row
        FileThumbnail { id: photo; size: 40; fileType: "image" }
        FileThumbnail { id: damaged; size: 40; fileType: "image" }
        FileThumbnail { id: labelled; size: 40; fileType: "image" }
        FileGridCard { id: card; width: 120; height: 150 }
    }

    TestCase {
        name: "Files"
        when: windowShown

        function find(parent, name) {
            var item = null
            tryVerify(function() { item = findChild(parent, name); return item !== null })
            return item
        }

        function test_aPhotoShowsItsPreviewDecodedSmall() {
            photo.path = fixture.writeSampleImage("beach.png", 2400, 1600)
            var image = find(photo, "thumbnailImage")
            tryCompare(image, "status", Image.Ready, 5000)
            // 128 logical px at least, never the photo's own 2400.
            verify(image.sourceSize.width <= Math.ceil(128 * Screen.devicePixelRatio))
            compare(image.sourceSize.width, photo.decodeWidth)
            compare(findChild(photo, "thumbnailLabel"), null)
        }

        function test_aDamagedImageShowsTheErrorIcon() {
            damaged.path = fixture.writeSampleFile("broken.jpg", "not a picture")
            var image = find(damaged, "thumbnailImage")
            tryCompare(image, "status", Image.Error, 5000)
            verify(find(damaged, "thumbnailError").visible)
        }

        function test_withoutPreviewsEveryFileShowsItsLabel_data() {
            return [
                { tag: "previews off", previews: false, path: fixture.writeSampleImage("sun.jpeg", 50, 50), label: "JPEG" },
                { tag: "no path", previews: true, path: undefined, label: "FILE" },
            ]
        }
        function test_withoutPreviewsEveryFileShowsItsLabel(data) {
            labelled.filePreviews = data.previews
            labelled.path = data.path
            compare(find(labelled, "thumbnailLabelText").text, data.label)
            tryVerify(function() { return findChild(labelled, "thumbnailImage") === null })
        }

        function test_aGridCardShowsTheNameSizeAndLabelAndReportsATap() {
            card.tile.name = "notes.markdown"
            card.tile.sizeText = "12 KB"
            compare(find(card, "gridTileLabel").text, "MARKDOWN")
            compare(find(card, "gridTileSize").text, "12 KB")
            var taps = 0
            card.tapped.connect(function() { taps += 1 })
            mouseClick(find(card, "fileGridCardTouch"))
            compare(taps, 1)
        }
    }
}
