import QtQuick
import QtQuick.Controls
import Qz

// Home screen (placeholder until the browsing screens exist).
FocusScope {
    objectName: "qzHomeScreen"
    property var profile: ({})
    Rectangle { anchors.fill: parent; color: Theme.bg }
    Text {
        anchors.centerIn: parent
        text: "Home – " + (profile.user || "") + " @ " + (profile.server || "")
        color: Theme.text
        font.pixelSize: 32
    }
}
