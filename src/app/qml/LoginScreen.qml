import QtQuick
import QtQuick.Controls
import Qz

// Sign-in screen (placeholder until the sign-in screens exist).
FocusScope {
    objectName: "qzLoginScreen"
    property var profile: ({})
    Rectangle { anchors.fill: parent; color: Theme.bg }
    Text {
        anchors.centerIn: parent
        text: I18n.t("login")
        color: Theme.text
        font.pixelSize: 32
    }
}
