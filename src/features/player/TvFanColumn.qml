pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// One column of the channel list overlay: its width animates to `target`
// while its content keeps its own width and is clipped, so nothing reflows
// during the animation. Above the rows an optional hint row names what the
// arrow keys reach. Rows have one fixed height, so centring a row is plain
// arithmetic.
Item {
    id: col
    property real target: 0
    property real contentWidth: 0
    property int rowHeight: 40
    property bool hints: true
    property string leftHint: ""
    property string rightHint: ""
    property alias model: view.model
    property alias delegate: view.delegate
    property alias list: view
    default property alias extra: content.data

    width: target
    Behavior on width {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }
    clip: true
    visible: width > 0.5

    // Centres the list on a row (at once or over 120 ms), once its rows are laid out.
    function centre(index: int, animated: bool) {
        view.forceLayout()
        const max = Math.max(0, view.count * col.rowHeight - view.height)
        const to = Math.max(0, Math.min(index * col.rowHeight - view.height / 2 + col.rowHeight / 2, max)) + view.originY
        scroll.stop()
        if (animated) {
            scroll.from = view.contentY
            scroll.to = to
            scroll.start()
        } else {
            view.contentY = to
        }
    }
    function toTop() {
        scroll.stop()
        view.positionViewAtBeginning()
    }

    NumberAnimation {
        id: scroll
        target: view
        property: "contentY"
        duration: 120
        easing.type: Easing.OutCubic
    }

    Item {
        id: content
        width: Math.max(col.contentWidth, col.target)
        height: parent.height

        Item {
            id: hintRow
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: col.hints ? 36 : 0
            visible: col.hints
            Text {
                anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                text: col.leftHint
                color: Theme.muted
                font.pixelSize: 13
            }
            Text {
                anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
                text: col.rightHint
                color: Theme.muted
                font.pixelSize: 13
            }
        }

        ListView {
            id: view
            anchors { left: parent.left; right: parent.right; top: hintRow.bottom; bottom: parent.bottom }
            clip: true
            reuseItems: true
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            highlightFollowsCurrentItem: false
            currentIndex: -1
        }
    }
}
