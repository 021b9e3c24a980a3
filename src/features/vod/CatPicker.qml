pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Vod

// The category strip: a row 48 pixels high of choice chips, one per category
// in server order, scrolling sideways; a chip shows a lock before its name
// while its category is locked, and the selected category's chip is filled.
// Choosing a chip calls chosen(id, chip).
Flickable {
    id: strip
    objectName: "vodCatPicker"
    property var chips: []        // [{ id, name, locked }]
    property string selected: ""
    signal chosen(string id, Item chip)

    height: 48
    contentWidth: row.width + 16
    contentHeight: height
    clip: true
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds

    Row {
        id: row
        x: 8
        height: strip.height
        spacing: 8

        Repeater {
            model: strip.chips
            FocusTile {
                id: chip
                required property var modelData
                required property int index
                readonly property bool isSelected: modelData.id === strip.selected
                objectName: "vodChip" + index
                y: (strip.height - height) / 2
                height: 36
                width: label.implicitWidth + (lock.visible ? lock.width + 6 : 0) + 28
                action: function() { strip.chosen(chip.modelData.id, chip) }

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: chip.isSelected ? Theme.alpha(Theme.accent, 0.35) : "transparent"
                    border.width: 1
                    border.color: chip.isSelected ? Theme.accent : Theme.chipBorder
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        id: lock
                        objectName: "vodChipLock"
                        visible: chip.modelData.locked
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue897" // lock
                        font.family: "Material Icons"
                        font.pixelSize: 16
                        color: Theme.text
                    }
                    Text {
                        id: label
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.name
                        color: Theme.text
                        font.pixelSize: 15
                        font.weight: chip.isSelected ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }
    }
}
