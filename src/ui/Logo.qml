import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The channel logo box: as large as its parent makes it, 56 × 40 when the parent
// sets no size. Shows the logo at source, or the channel's badge (a TV or radio
// symbol on an accent tint) when there is none or it does not load.
Item {
    id: logo
    property string source: ""
    property bool radio: false
    property string name: ""

    implicitWidth: 56
    implicitHeight: 40

    Image {
        id: image
        anchors.fill: parent
        source: logo.source
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        sourceSize.height: Math.max(1, logo.height * 2)
        visible: status === Image.Ready
    }
    Rectangle {
        objectName: "logoBadge"
        anchors.fill: parent
        visible: image.status !== Image.Ready
        radius: Math.min(8, height / 5)
        color: Theme.alpha(Theme.accent, 0.16)
        Text {
            anchors.centerIn: parent
            text: logo.radio ? "\ue03e" : "\ue333" // radio, tv
            font.family: "Material Icons"
            font.pixelSize: Math.max(8, Math.min(parent.height, parent.width) * 0.6)
            color: Theme.accent
        }
    }
}
