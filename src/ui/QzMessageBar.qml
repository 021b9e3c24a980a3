import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// A screen's message bar: shows the latest message of messages for 4 seconds,
// at the bottom of its parent.
Rectangle {
    id: bar
    property QzMessages messages: null
    readonly property bool shown: messages !== null && messages.shown

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    width: Math.min(label.implicitWidth + 48, parent ? parent.width - 48 : 600)
    height: label.implicitHeight + 24
    radius: 8
    color: Theme.raised
    border.width: 1
    border.color: Theme.alpha(Theme.accent, 0.5)
    z: 900
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Text {
        id: label
        objectName: "qzMessage"
        anchors.centerIn: parent
        width: parent.width - 48
        text: bar.messages ? bar.messages.text : ""
        color: Theme.text
        font.pixelSize: 15
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
