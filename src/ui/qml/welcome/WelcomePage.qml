import QtQuick
import QtQuick.Controls
import Zarvelo

// The welcome pages: a title, the three feature cards to page through, the language
// choice, and a button that leads on ("Next") and at the end finishes ("Get started").
Item {
    id: page
    property QtObject model: null
    // Opened as a route (from the settings): finishing closes it through this.
    signal finished(var result)

    readonly property var content: LayoutRules.contentColumn(width, 0, 0)
    readonly property real fraction: model ? model.viewportFraction(content.width, width) : 0.88
    readonly property real pageWidth: width * fraction
    readonly property real lineHeight: buttonMetrics.height

    PageBackground { anchors.fill: parent }
    // The home page lies underneath: no press goes through to it.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    FontMetrics { id: buttonMetrics; font.pixelSize: AppTheme.titleLarge.pixelSize }

    // The cards' texts laid out at the card width, to make every page as high as the tallest.
    Repeater {
        id: measures
        model: page.model ? page.model.features : []
        Item {
            required property var modelData
            readonly property var texts: Texts.onboarding.onboardingSteps[modelData.section]
            readonly property real titleHeight: titleMeasure.implicitHeight
            readonly property real descriptionHeight: descriptionMeasure.implicitHeight
            visible: false
            Text {
                id: titleMeasure
                width: page.model ? page.model.cardTextWidth(page.content.width) : 0
                text: texts.title
                wrapMode: Text.Wrap
                font.family: AppTheme.headlineSmall.family
                font.pixelSize: AppTheme.headlineSmall.pixelSize
                font.weight: Font.Bold
            }
            Text {
                id: descriptionMeasure
                width: titleMeasure.width
                text: texts.text
                wrapMode: Text.Wrap
                font: AppTheme.bodyLarge
                lineHeight: 1.45
            }
        }
    }
    readonly property int stripHeight: {
        var titles = [], descriptions = []
        for (var i = 0; i < measures.count; ++i) {
            var item = measures.itemAt(i)
            if (!item) continue
            titles.push(item.titleHeight)
            descriptions.push(item.descriptionHeight)
        }
        return model ? model.stripHeight(titles, descriptions) : 0
    }

    Flickable {
        id: outer
        objectName: "welcomeScroll"
        anchors.fill: parent
        contentHeight: Math.max(height, body.implicitHeight + 56)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        readonly property real largestOffset: Math.max(0, contentHeight - height)

        Column {
            id: body
            y: 56
            width: outer.width
            readonly property real freeSpace: Math.max(0, outer.height - 56 - bar.height - 8
                                                       - title.height - 8 - subtitle.height
                                                       - strip.height - dots.height)
            readonly property real gap: freeSpace / 5
            topPadding: gap
            spacing: 0

            Text {
                id: title
                objectName: "welcomeTitle"
                x: page.content.start + 24
                width: page.content.width - 48
                text: Texts.onboarding.tagline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.family: AppTheme.headlineSmall.family
                font.pixelSize: AppTheme.headlineSmall.pixelSize
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
            Item { width: 1; height: 8 }
            Text {
                id: subtitle
                x: title.x
                width: title.width
                text: Texts.onboarding.intro
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: AppTheme.bodyLarge
                lineHeight: 1.45
                color: AppTheme.onSurfaceVariant
            }
            Item { width: 1; height: body.gap }

            ListView {
                id: strip
                objectName: "welcomePages"
                width: outer.width
                height: page.stripHeight
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                preferredHighlightBegin: (width - page.pageWidth) / 2
                preferredHighlightEnd: (width + page.pageWidth) / 2
                highlightMoveDuration: 700
                boundsBehavior: Flickable.StopAtBounds
                model: page.model ? page.model.features : []
                interactive: page.model ? !page.model.pageAnimating : true
                delegate: FeatureCard {
                    required property var modelData
                    readonly property var texts: Texts.onboarding.onboardingSteps[modelData.section]
                    width: page.pageWidth
                    height: strip.height
                    icon: modelData.icon
                    title: texts.title
                    description: texts.text
                }
                onCurrentIndexChanged: if (page.model) page.model.reportPage(currentIndex)

                HoverHandler { id: stripHover }
            }
            Item { width: 1; height: body.gap }

            Row {
                id: dots
                objectName: "welcomeDots"
                anchors.horizontalCenter: parent.horizontalCenter
                height: 8
                Repeater {
                    model: page.model ? page.model.pageCount : 0
                    Rectangle {
                        required property int index
                        readonly property bool current: page.model && page.model.currentPage === index
                        height: 8
                        width: current ? 24 : 8
                        radius: 4
                        x: 4
                        color: current ? AppTheme.primary : Qt.alpha(AppTheme.onSurface, 0.28)
                        Behavior on width { NumberAnimation { duration: 250 } }
                        Behavior on color { ColorAnimation { duration: 250 } }
                    }
                }
                spacing: 8
            }
            Item { width: 1; height: bar.height + 8 }
        }
    }
    // Turns of the wheel page through the cards while the pointer is over them, or always
    // when there is nothing else to scroll. A turn the cards do not claim (past the first
    // or the last) goes on to the page, which scrolls.
    MouseArea {
        objectName: "welcomeWheel"
        anchors.fill: outer
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const outerCanScroll = outer.largestOffset > 0
            if (!page.model || (!stripHover.hovered && outerCanScroll)) {
                wheel.accepted = false
                return
            }
            const answer = page.model.wheel(-wheel.angleDelta.x, -wheel.angleDelta.y,
                                            stripHover.hovered, outerCanScroll)
            wheel.accepted = answer.claim
        }
    }
    NumberAnimation {
        id: outerToEnd
        target: outer; property: "contentY"; duration: 700
        easing.type: Easing.BezierSpline; easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1, 1]
    }

    Connections {
        target: page.model
        function onAnimateToPage(target, scrollToEnd) {
            strip.currentIndex = target
            if (scrollToEnd && Math.abs(outer.contentY - outer.largestOffset) >= 1) {
                outerToEnd.to = outer.largestOffset
                outerToEnd.restart()
            }
            pageMove.restart()
        }
    }
    // The strip's own move runs 700 ms; the next move may start once both are done.
    Timer {
        id: pageMove
        interval: 700
        onTriggered: if (page.model) page.model.pageAnimationDone()
    }

    // The top bar stays put while the content scrolls.
    Rectangle {
        objectName: "welcomeTopBar"
        width: parent.width
        height: 56
        color: Qt.alpha(AppTheme.surface, AppTheme.dark ? 0.93 : 0.95)
        LanguagePicker {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            maxWidth: parent.width - 72
            value: page.model ? page.model.localeTag : ""
            onChosen: (tag) => page.model.chooseLanguage(tag)
        }
        CloseIconButton {
            objectName: "welcomeClose"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            pressAction: page.model && !page.model.finishing ? function() { page.model.finishWelcomePages() } : null
        }
    }

    BottomButtonBar {
        id: bar
        startInset: page.content.start
        endInset: page.content.end
        fadeColor: Qt.alpha(AppTheme.surface, (AppTheme.dark ? 234 : 243) / 255)
        buttonHeight: page.model ? page.model.buttonHeight(page.lineHeight) : 48
        bottomGap: 16
        action: !page.model || page.model.finishing ? null
              : page.model.onLastPage ? function() { page.model.finishWelcomePages() }
              : function() { page.model.next() }
        contentItem: Item {
            implicitHeight: 24
            BusyIndicator {
                anchors.centerIn: parent
                width: 24; height: 24
                running: visible
                visible: opacity > 0
                opacity: page.model && page.model.finishing ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250 } }
            }
            Repeater {
                model: [
                    { key: "welcome_next_page", label: Texts.onboarding.next, shown: page.model && !page.model.finishing && !page.model.onLastPage },
                    { key: "welcome_get_started", label: Texts.onboarding.getStarted, shown: page.model && !page.model.finishing && page.model.onLastPage },
                ]
                Text {
                    required property var modelData
                    objectName: modelData.shown ? modelData.key : modelData.key + "_hidden"
                    anchors.fill: parent
                    text: modelData.label
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: bar.button.fontSize
                    font.weight: Font.Medium
                    color: bar.button.enabled ? bar.button.ink : Qt.alpha(AppTheme.onSurface, 0.38)
                    opacity: modelData.shown ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                }
            }
        }
    }

    Connections {
        target: page.model
        ignoreUnknownSignals: true
        function onCloseRequested() { page.finished(undefined) }
    }
}
