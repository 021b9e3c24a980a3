pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Channels
import Qz.Live

// The group column of the wide layout: All, Favourites and the categories,
// a lock before the locked ones, the chosen one in the accent colour. Moving
// the focus onto an unlocked group chooses it at once; a locked one asks for
// the PIN on OK. The focus coming in lands on the chosen group.
Rectangle {
    id: column
    required property LiveTabState st
    readonly property ListView view: groups
    readonly property int rowHeight: 48
    // Right from a group: the channel list decides where the focus lands.
    signal rightWanted()

    color: Theme.alpha(Theme.panel, 0.5)

    function takeFocus() {
        goTo(Math.max(0, st.groups.selectedIndex), false)
    }
    function goTo(row: int, animate: bool) {
        groups.currentIndex = row
        const y = Math.min(Math.max(0, row * rowHeight - (groups.height - rowHeight) / 2),
                           Math.max(0, groups.count * rowHeight - groups.height))
        scroller.stop()
        if (animate) {
            scroller.to = y
            scroller.start()
        } else {
            groups.contentY = y
        }
        if (groups.currentItem)
            groups.currentItem.forceActiveFocus(Qt.OtherFocusReason)
    }

    ListView {
        id: groups
        objectName: "groupColumn"
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        clip: true
        model: column.st.groups
        reuseItems: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: Math.max(0, column.st.groups.selectedIndex)

        delegate: FocusTile {
            id: tile
            implicitWidth: 0 // sized from outside: its content fills it
            implicitHeight: 0
            required property int index
            required property string label
            required property bool locked
            required property bool selected
            objectName: "groupRow"
            x: 8
            width: groups.width - 16
            height: column.rowHeight
            centreOnFocus: false
            activeFocusOnTab: ListView.isCurrentItem || activeFocus
            action: function() { column.st.chooseGroup(tile.index) }
            focusChange: function(focused) {
                if (!focused)
                    return
                groups.currentIndex = tile.index
                column.st.focusGroup(tile.index)
            }
            Row {
                x: 14
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    id: lock
                    objectName: "groupLock"
                    visible: tile.locked
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue897" // lock
                    font.family: "Material Icons"
                    font.pixelSize: 16
                    color: Theme.muted
                }
                Text {
                    objectName: "groupLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (lock.visible ? lock.width + parent.spacing : 0)
                    text: tile.label
                    color: tile.selected ? Theme.accent : Theme.text
                    font.pixelSize: 16
                    font.weight: tile.selected ? Font.DemiBold : Font.Normal
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        Keys.onPressed: (event) => {
            if (event.modifiers !== Qt.NoModifier)
                return
            if (event.key === Qt.Key_Right) {
                // The list's current row, not whichever control is nearest:
                // after a group change its rows may not be laid out yet.
                event.accepted = true
                column.rightWanted()
                return
            }
            let to = -1
            if (event.key === Qt.Key_Up) to = groups.currentIndex - 1
            else if (event.key === Qt.Key_Down) to = groups.currentIndex + 1
            else if (event.key === Qt.Key_PageUp) to = Math.max(0, groups.currentIndex - 8)
            else if (event.key === Qt.Key_PageDown) to = Math.min(groups.count - 1, groups.currentIndex + 8)
            else return
            event.accepted = true // the column's ends keep the focus
            if (to >= 0 && to < groups.count && to !== groups.currentIndex)
                column.goTo(to, true)
        }
    }

    NumberAnimation {
        id: scroller
        target: groups
        property: "contentY"
        duration: 120
        easing.type: Easing.OutCubic
    }

    // The chosen group changed elsewhere (the automatic start, a PIN).
    Connections {
        target: column.st.groups
        function onSelectedChanged() {
            if (!groups.activeFocus)
                groups.currentIndex = Math.max(0, column.st.groups.selectedIndex)
        }
    }
}
