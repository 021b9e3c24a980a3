pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Channels
import Qz.Live

// The channels of the chosen group: rows of 76 pixels, made only while in
// view. The arrow keys move between channel rows (passing over separators),
// Page Up / Page Down a page at a time; the focused row stands in the middle
// of the list. Only the current row is a target of the focus moving in from
// elsewhere, so coming back to the list lands where the user left it.
FocusScope {
    id: pane
    required property LiveTabState st
    // The list was shown with no row to take the focus it had.
    signal focusElsewhere()

    readonly property ListView view: list
    readonly property int rowHeight: st.rowHeight
    // Rows a page key moves.
    readonly property int pageRows: Math.max(1, Math.floor(list.height / rowHeight) - 1)

    // What a reset of the rows takes away, to put back after it.
    property real keptY: 0
    property int keptRow: 0
    property bool hadFocus: false

    ListView {
        id: list
        objectName: "channelList"
        anchors.fill: parent
        focus: true
        clip: true
        model: pane.st.channels
        reuseItems: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: pane.rowHeight * 2
        delegate: ChannelRow {
            st: pane.st
            width: list.width
            height: pane.rowHeight
        }

        Keys.onPressed: (event) => {
            if (event.modifiers !== Qt.NoModifier)
                return
            let delta = 0
            if (event.key === Qt.Key_Up) delta = -1
            else if (event.key === Qt.Key_Down) delta = 1
            else if (event.key === Qt.Key_PageUp) delta = -pane.pageRows
            else if (event.key === Qt.Key_PageDown) delta = pane.pageRows
            if (delta === 0)
                return
            const to = pane.st.step(list.currentIndex, delta)
            if (to < 0)
                return // at an end: the focus leaves the list
            event.accepted = true
            pane.goTo(to, true)
        }
    }

    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: pane.st.emptyText !== ""
        text: pane.st.emptyText
        color: Theme.muted
        font.pixelSize: 18
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    NumberAnimation {
        id: scroller
        target: list
        property: "contentY"
        duration: 120
        easing.type: Easing.OutCubic
    }

    function maxY(): real {
        return Math.max(0, list.count * rowHeight - list.height)
    }
    // Row `row` becomes the current one, in the middle of the list, with the focus.
    function goTo(row: int, animate: bool) {
        list.currentIndex = row
        const y = Math.min(Math.max(0, row * rowHeight - (list.height - rowHeight) / 2), maxY())
        scroller.stop()
        if (animate) {
            scroller.to = y
            scroller.start()
        } else {
            list.contentY = y
        }
        focusCurrent()
    }
    // The focus moves into the list: its current row, or false when it has
    // no channel row to take it.
    function enter(): bool {
        if (list.count === 0)
            return false
        list.forceLayout()
        let row = list.currentIndex
        if (row < 0 || pane.st.channels.isSeparator(row))
            row = pane.st.channels.channelRowFrom(Math.max(0, row), 1)
        if (row < 0)
            return false
        list.currentIndex = row
        list.positionViewAtIndex(row, ListView.Contain)
        focusCurrent()
        return true
    }
    function focusCurrent() {
        if (list.currentItem)
            (list.currentItem as ChannelRow).takeFocus()
    }

    Connections {
        target: pane.st.channels
        function onModelAboutToBeReset() {
            pane.keptY = list.contentY
            pane.keptRow = list.currentIndex
            pane.hadFocus = list.activeFocus
        }
    }
    Connections {
        target: pane.st
        function onListShown(first: bool) {
            scroller.stop()
            const n = list.count
            if (pane.st.scrollY >= 0) {
                list.currentIndex = pane.st.focusRow >= 0 ? pane.st.focusRow : (n > 0 ? 0 : -1)
                list.contentY = Math.min(pane.st.scrollY, pane.maxY())
            } else {
                // The same place as before, on the nearest channel row.
                let row = Math.min(pane.keptRow, n - 1)
                if (row >= 0 && pane.st.channels.isSeparator(row))
                    row = Math.max(pane.st.channels.channelRowFrom(row, 1), pane.st.channels.channelRowFrom(row, -1))
                list.currentIndex = row
                list.contentY = Math.min(pane.keptY, pane.maxY())
            }
            if (!first && !pane.hadFocus)
                return
            if (list.currentIndex >= 0 && !pane.st.channels.isSeparator(list.currentIndex))
                pane.focusCurrent()
            else
                pane.focusElsewhere()
        }
    }
}
