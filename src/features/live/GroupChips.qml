pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Channels
import Qz.Live

// The groups of the narrow layout: a strip of chips, the chosen one filled.
// Choosing a chip (OK, a click) chooses its group; a locked one asks for the
// PIN first. Left and right move along the strip.
Item {
    id: strip
    required property LiveTabState st

    function takeFocus() {
        goTo(Math.max(0, st.groups.selectedIndex))
    }
    function goTo(i: int) {
        chips.currentIndex = i
        chips.positionViewAtIndex(i, ListView.Contain)
        if (chips.currentItem)
            chips.currentItem.forceActiveFocus(Qt.OtherFocusReason)
    }

    ListView {
        id: chips
        objectName: "groupChips"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        model: strip.st.groups
        reuseItems: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: Math.max(0, strip.st.groups.selectedIndex)

        delegate: FocusTile {
            id: chip
            implicitWidth: 0 // sized from outside: its content fills it
            implicitHeight: 0
            required property int index
            required property string label
            required property bool locked
            required property bool selected
            objectName: "groupChip"
            width: content.implicitWidth + 28
            height: chips.height
            centreOnFocus: false
            activeFocusOnTab: ListView.isCurrentItem || activeFocus
            action: function() { strip.st.chooseGroup(chip.index) }
            focusChange: function(focused) {
                if (focused)
                    chips.currentIndex = chip.index
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 4
                radius: height / 2
                color: chip.selected ? Theme.accent : "transparent"
                border.width: chip.selected ? 0 : 1
                border.color: Theme.chipBorder
            }
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 6
                Text {
                    visible: chip.locked
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue897" // lock
                    font.family: "Material Icons"
                    font.pixelSize: 16
                    color: chip.selected ? Theme.onAccent : Theme.muted
                }
                Text {
                    objectName: "chipLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.label
                    color: chip.selected ? Theme.onAccent : Theme.text
                    font.pixelSize: 15
                    font.weight: chip.selected ? Font.DemiBold : Font.Normal
                }
            }
        }

        Keys.onPressed: (event) => {
            if (event.modifiers !== Qt.NoModifier)
                return
            let to = -1
            if (event.key === Qt.Key_Left) to = chips.currentIndex - 1
            else if (event.key === Qt.Key_Right) to = chips.currentIndex + 1
            else return
            if (to < 0 || to >= chips.count)
                return
            event.accepted = true
            strip.goTo(to)
        }
    }

    // The chosen group changed elsewhere (the automatic start, a PIN).
    Connections {
        target: strip.st.groups
        function onSelectedChanged() {
            if (!chips.activeFocus)
                chips.currentIndex = Math.max(0, strip.st.groups.selectedIndex)
        }
    }
}
