import QtQuick
import Qz.Core
import Qz.Ui

// A stand-in for the live player: shows which channel it was asked to play;
// Back closes it without a result.
FocusScope {
    id: player
    objectName: "stubPlayer"
    property int screenKey: 0
    property var request
    focus: true
    Rectangle { anchors.fill: parent; color: "black" }
    Text {
        anchors.centerIn: parent
        text: "player"
        color: "white"
        font.pixelSize: 40
    }
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            Navigator.back(player.screenKey)
        }
    }
}
