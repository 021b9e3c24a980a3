import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos

// A screen with a message bar and a row for a locked category, over which
// the PIN dialog opens; the test opens it through the navigator.
FocusScope {
    id: screen
    objectName: "pinScreen"
    property int screenKey: 0
    focus: true
    property QzMessages messages: QzMessages {}
    property string category: "FOR ADULTS"

    FontLoader { source: "qrc:/qt/qml/Qz/Ui/fonts/MaterialIcons-Regular.ttf" }
    Rectangle { anchors.fill: parent; color: Theme.bg }

    Column {
        x: 48
        y: 40
        spacing: 10
        Text { text: I18n.t("live", I18n.lang); color: Theme.text; font.pixelSize: 26 }
        FocusTile {
            objectName: "lockedRow"
            autofocus: true
            width: 460
            height: 64
            action: function() {}
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 14
                ChannelLogo { anchors.verticalCenter: parent.verticalCenter; width: 56; height: 40 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue897" // lock
                    font.family: "Material Icons"
                    font.pixelSize: 20
                    color: Theme.muted
                }
                Text { anchors.verticalCenter: parent.verticalCenter; text: screen.category; color: Theme.text; font.pixelSize: 18 }
            }
        }
    }

    QzMessageBar { messages: screen.messages }
    Keys.onPressed: (event) => { event.accepted = Input.fallback(screen, event.key, event.modifiers) }
}
