pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Home

// The side rail of the wide home screen: one tile per section on offer,
// icon above label, the current section in the accent colour. The rail
// itself never holds the focus; entering it lands on the current section's
// tile, and it sees the keys of its tiles first.
FocusScope {
    id: rail
    objectName: "homeRail"
    required property HomeScreenState screenState
    property string focusedTile: ""
    activeFocusOnTab: false

    function tileOf(section: string): Item {
        return tiles.itemAt(HomeSections.ids.indexOf(section))
    }

    // The focus that came in settles first; then it moves on to the tile
    // of the current section.
    onActiveFocusChanged: if (activeFocus) Qt.callLater(rail.focusCurrent)
    function focusCurrent() {
        const tile = tileOf(screenState.current)
        if (activeFocus && tile && tile.visible && !tile.activeFocus)
            tile.forceActiveFocus()
    }
    Keys.onPressed: (event) => {
        event.accepted = rail.screenState.railKey(event.key, rail.focusedTile)
    }

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Theme.alpha(Theme.panel, 0.95)
        border.width: 1
        border.color: "#33A8B8C0"
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 4 }
        spacing: 4

        Repeater {
            id: tiles
            model: HomeSections.ids
            FocusTile {
                id: tile
                required property string modelData
                required property int index
                objectName: "railTile_" + modelData
                readonly property bool current: rail.screenState.current === modelData
                visible: rail.screenState.sections.indexOf(modelData) >= 0
                width: parent.width
                height: 58
                action: function() { rail.screenState.select(tile.modelData) }
                focusChange: function(on) { if (on) rail.focusedTile = tile.modelData }

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 6
                    spacing: 3
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: HomeSections.icons[tile.index]
                        font.family: "Material Icons"
                        font.pixelSize: 20
                        color: tile.current ? Theme.accent : "#E6EAEE"
                    }
                    Text {
                        objectName: "railLabel"
                        width: parent.width
                        text: I18n.t(tile.modelData, I18n.lang)
                        font.pixelSize: 11
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: tile.current ? Theme.accent : "#E6EAEE"
                    }
                }
            }
        }
    }
}
