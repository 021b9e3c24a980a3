import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The title line of a dialog: white, 20 pixels, centred.
Text {
    width: parent ? parent.width : implicitWidth
    color: "white"
    font.pixelSize: 20
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
}
