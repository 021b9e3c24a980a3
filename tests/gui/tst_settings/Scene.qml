import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Settings

// The settings tab as the home screen shows it in its body, on a screen of
// its own: the test opens it through the navigator with the home screen's
// client, account key and back flag.
FocusScope {
    id: screen
    objectName: "settingsScene"
    property int screenKey: 0
    property QtObject client: null
    property string profileKey: ""
    property bool backToPlayer: false
    property int backRequests: 0
    focus: true

    Rectangle { anchors.fill: parent; color: Theme.bg }

    SettingsTab {
        anchors.fill: parent
        focus: true
        client: screen.client
        profileKey: screen.profileKey
        backToPlayer: screen.backToPlayer
        onBackToPlayerRequested: screen.backRequests++
    }

    Keys.onPressed: (event) => { event.accepted = Input.fallback(screen, event.key, event.modifiers) }
}
