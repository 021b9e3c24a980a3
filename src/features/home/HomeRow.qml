pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos
import Qz.Home

// One row of the home tab: its title, then a strip of channel cards that
// scrolls sideways; cards are made only as they come into view.
FocusScope {
    id: row
    required property string title
    required property string group
    required property HomeRowModel rowModel
    required property HomeTabState tabState
    implicitHeight: heading.height + 10 + strip.height

    Text {
        id: heading
        x: 14
        text: row.title
        color: Theme.text
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }

    ListView {
        id: strip
        objectName: "homeStrip"
        anchors { left: parent.left; right: parent.right; top: heading.bottom; topMargin: 10 }
        leftMargin: 8
        rightMargin: 8
        height: 190
        orientation: ListView.Horizontal
        focus: true
        clip: true
        reuseItems: true
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        model: row.rowModel

        delegate: FocusScope {
            id: card
            required property int index
            required property var streamId
            required property string title
            required property string icon
            required property bool radio
            required property string now
            width: 232
            height: 190
            focus: index === 0

            Component.onCompleted: row.tabState.askNow(streamId)
            ListView.onReused: row.tabState.askNow(streamId)

            FocusTile {
                id: tile
                objectName: "homeCard"
                x: 6
                width: 220
                height: parent.height
                focus: true
                action: function() { row.tabState.play(row.group, card.index) }

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: Theme.panel

                    Item {
                        id: inner
                        anchors.fill: parent
                        anchors.margins: 12

                        Logo {
                            anchors { left: parent.left; right: parent.right; top: parent.top }
                            height: inner.height - 8 - name.height - onAir.height
                            source: card.icon
                            radio: card.radio
                        }
                        Text {
                            id: name
                            objectName: "homeCardTitle"
                            anchors { left: parent.left; right: parent.right; bottom: onAir.top }
                            // One line of the same height whatever its characters (emoji are taller).
                            height: 22
                            verticalAlignment: Text.AlignVCenter
                            text: card.title
                            color: Theme.text
                            font.pixelSize: 16
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            id: onAir
                            objectName: "homeCardNow"
                            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                            text: card.now !== "" ? card.now : " "
                            color: Theme.muted
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
