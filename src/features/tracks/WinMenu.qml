pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Tracks

// The side menu of the players over the whole player area: a panel 380
// pixels wide at the right edge, 30 pixels from the top, right and bottom,
// as tall as its rows of 44 pixels (scrolling when they do not fit). It takes
// the keyboard focus after its first frame and consumes every key while it
// has it. The caller sets menu (a new one at every opening) and takes the
// focus back when the menu's close operation runs.
FocusScope {
    id: root
    objectName: "winMenu"
    property WinMenuState menu: null
    readonly property bool shown: menu !== null && !menu.closed
    property bool focusPending: false

    visible: shown
    onMenuChanged: {
        list.contentY = 0
        focusPending = menu !== null
    }

    // The focus once the menu has been drawn.
    Connections {
        target: root.Window.window
        enabled: root.focusPending
        function onFrameSwapped() {
            if (!root.focusPending)
                return
            root.focusPending = false
            if (root.shown)
                root.forceActiveFocus()
        }
    }

    Keys.onPressed: (event) => { event.accepted = root.menu ? root.menu.key(event.key, event.isAutoRepeat) : true }
    Keys.onReleased: (event) => { event.accepted = true }

    Rectangle {
        id: panel
        objectName: "winMenuPanel"
        anchors.right: parent.right
        anchors.rightMargin: 30
        y: 30
        width: 380
        height: Math.min(list.contentHeight + 20, root.height - 60)
        color: Theme.th(0xF0161A20, Theme.scheme)
        border.width: 1
        border.color: "#33FFFFFF"
        radius: 8

        // Clicks on the panel stay with the rows; beside it they reach the
        // player, which closes the menu.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => { wheel.accepted = true } }

        ListView {
            id: list
            objectName: "winMenuList"
            anchors.fill: parent
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            clip: true
            model: root.menu
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height

            NumberAnimation {
                id: scroll
                target: list
                property: "contentY"
                duration: WinMenuState.ScrollMs
                easing.type: Easing.OutCubic
            }

            delegate: Item {
                id: row
                required property int index
                required property string label
                required property string icon
                required property color colour
                required property bool header
                required property bool selected
                readonly property bool current: root.menu !== null && root.menu.sel === index
                objectName: "winMenuRow" + index
                width: ListView.view.width
                height: WinMenuState.RowHeight

                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.topMargin: 2
                    anchors.bottomMargin: 2
                    visible: row.current && !row.header
                    radius: 5
                    color: Theme.alpha(Theme.accent, 0.2)
                    border.width: 1.5
                    border.color: Theme.accent
                }

                Row {
                    visible: row.header
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.icon
                        font.family: "Material Icons"
                        font.pixelSize: 20
                        color: row.colour
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.label
                        font.pixelSize: 14
                        font.bold: true
                        color: row.colour
                    }
                }

                Text {
                    id: mark
                    visible: !row.header
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    // Rows without an icon of their own show a radio mark.
                    text: row.icon !== "" ? row.icon : row.selected ? "\ue837" : "\ue836"
                    font.family: "Material Icons"
                    font.pixelSize: 18
                    color: row.icon !== "" || row.selected ? row.colour : "#FF8A97A3"
                }
                Text {
                    objectName: "winMenuLabel"
                    visible: !row.header
                    anchors.left: mark.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    color: row.selected ? row.colour : "white"
                }

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: root.menu.hover(row.index)
                    onPositionChanged: root.menu.hover(row.index)
                    onClicked: root.menu.click(row.index)
                }
            }
        }
    }

    Connections {
        target: root.menu
        function onMoved() {
            const to = root.menu.scrollFor(root.menu.sel, list.contentY, list.height, list.contentHeight)
            if (to < 0 || to === list.contentY)
                return
            scroll.stop()
            scroll.to = to
            scroll.start()
        }
    }
}
