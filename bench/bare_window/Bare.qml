import QtQuick
import QtQuick.Controls.Material

Rectangle {
    color: "#101418"
    Material.theme: Material.Dark

    Column {
        anchors.centerIn: parent
        spacing: 20
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Bare window"
            font.pixelSize: 40
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "OK"
        }
    }
}
