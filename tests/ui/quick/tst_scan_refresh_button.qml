import QtQuick
import QtTest
import Zarvelo

// The list header's refresh button: a spinner while a scan runs, and a press always
// starts a scan, also during one.
Item {
    width: 200
    height: 100

    ScanRefreshButton { id: button }
    SignalSpy { id: presses; target: button; signalName: "clicked" }

TestCase {
    name: "ScanRefreshButton"
    when: windowShown

    function test_spinnerReplacesTheIconAndPressesStillScan_data() {
        return [ { tag: "idle", scanning: false }, { tag: "scanning", scanning: true } ]
    }

    function test_spinnerReplacesTheIconAndPressesStillScan(data) {
        presses.clear()
        button.scanning = data.scanning
        waitForRendering(button)
        compare(findChild(button, "scanRefreshSpinner").visible, data.scanning)
        mouseClick(button)
        compare(presses.count, 1)
    }
}
}
