pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos
import Qz.Channels
import Qz.Live

// One row of the channel list. A channel: its logo, "number  name" on one
// line, the programme now on air below it, and a star when it is a
// favourite; OK plays it, holding OK makes it a favourite or not. A
// separator: its heading in capitals above a thin line; the focus passes it by.
Item {
    id: row
    required property int index
    required property string title
    required property string icon
    required property bool radio
    required property bool separator
    required property bool favourite
    required property string now
    property LiveTabState st: null

    objectName: separator ? "separatorRow" : "channelRow"

    function takeFocus() {
        tile.forceActiveFocus(Qt.OtherFocusReason)
    }

    FocusTile {
        id: tile
        implicitWidth: 0 // sized from outside: its content fills it
        implicitHeight: 0
        objectName: "channelTile"
        visible: !row.separator
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        // The list keeps the focused row in view itself.
        centreOnFocus: false
        // Only the current row takes the focus coming in from elsewhere.
        activeFocusOnTab: row.ListView.isCurrentItem || activeFocus
        action: row.separator ? null : function() { row.st.play(row.index) }
        longAction: row.separator ? null : function() { row.st.toggleFavourite(row.index) }
        focusChange: function(focused) {
            if (focused)
                row.ListView.view.currentIndex = row.index
        }

        Logo {
            id: logo
            objectName: "rowLogo"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 56
            height: 40
            source: row.icon
            radio: row.radio
        }
        Column {
            anchors.left: logo.right
            anchors.leftMargin: 14
            anchors.right: star.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "rowTitle"
                width: parent.width
                text: row.title
                color: Theme.text
                font.pixelSize: 17
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "rowNow"
                width: parent.width
                // A single space keeps the line while there is no programme.
                text: row.now !== "" ? row.now : " "
                color: Theme.muted
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Text {
            id: star
            objectName: "rowStar"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            // The glyph is as wide as it is high; its own width would feed back
            // into the text layout.
            width: row.favourite ? font.pixelSize : 0
            visible: row.favourite
            text: "\ue838" // star
            font.family: "Material Icons"
            font.pixelSize: 18
            color: Theme.accent
        }
    }

    // A separator: the heading at the bottom left, over a line.
    Item {
        visible: row.separator
        anchors.fill: parent
        Text {
            objectName: "separatorLabel"
            x: 12
            anchors.bottom: line.top
            anchors.bottomMargin: 6
            width: parent.width - 24
            text: row.title
            color: "#CFD8DC"
            font.pixelSize: 14
            font.bold: true
            font.letterSpacing: 1.2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            id: line
            x: 12
            width: parent.width - 24
            height: 1
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            color: Qt.rgba(1, 1, 1, 0.2)
        }
    }
}
