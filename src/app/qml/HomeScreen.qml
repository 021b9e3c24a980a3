import QtQuick
import QtQuick.Controls
import Qz

// Home screen (placeholder until the browsing screens exist).
FocusScope {
    objectName: "qzHomeScreen"
    property var profile: ({})
    Rectangle { anchors.fill: parent; color: "#0E1116" }
    Text {
        anchors.centerIn: parent
        text: "Home – " + (profile.user || "") + " @ " + (profile.server || "")
        color: "#E8EAED"
        font.pixelSize: 32
    }
}
