import QtQuick
import QtQuick.Controls
import Qz

// Sign-in screen (placeholder until the sign-in screens exist).
FocusScope {
    objectName: "qzLoginScreen"
    property var profile: ({})
    Rectangle { anchors.fill: parent; color: "#0E1116" }
    Text {
        anchors.centerIn: parent
        text: "Sign in"
        color: "#E8EAED"
        font.pixelSize: 32
    }
}
