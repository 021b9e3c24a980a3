import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Live

// A screen that shows the live channel browser as the home screen's body
// does, with a message bar; the test opens it through the navigator.
FocusScope {
    id: screen
    objectName: "liveScreen"
    property int screenKey: 0
    property QtObject client: null
    property string profileKey: ""
    property bool radio: false
    property QzMessages messages: QzMessages {}
    // The last navigation action the tab handed up.
    property string lastAction: ""
    focus: true

    Rectangle { anchors.fill: parent; color: Theme.bg }
    LiveTab {
        objectName: "testLiveTab"
        anchors.fill: parent
        focus: true
        client: screen.client
        profileKey: screen.profileKey
        radio: screen.radio
        onAction: (name) => screen.lastAction = name
    }
    QzMessageBar { messages: screen.messages }
}
