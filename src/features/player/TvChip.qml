import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// A small label in a tinted frame (the picture size, audio details).
Rectangle {
    id: chip
    property string text: ""
    property color colour: "#B0BEC5"
    property bool active: false
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    radius: 5
    color: Theme.alpha(colour, active ? 0.15 : 0.06)
    border.width: 1
    border.color: Theme.alpha(colour, active ? 1 : 0.35)
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.colour
        opacity: chip.active ? 1 : 0.8
        font.pixelSize: 14
        font.bold: chip.active
    }
}
