import QtQuick
import QtQuick.Controls
import Qz
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback
import Qz.Signin
import Qz.Diagnostics

// Home screen (placeholder until the browsing screens exist).
FocusScope {
    objectName: "qzHomeScreen"
    property int screenKey: 0
    property var profile: ({})
    Rectangle { anchors.fill: parent; color: Theme.bg }
    Text {
        anchors.centerIn: parent
        text: "Home – " + (profile.user || "") + " @ " + (profile.server || "")
        color: Theme.text
        font.pixelSize: 32
    }
}
