import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The frame of a dialog: centred, at most 560 pixels wide, padded 24, radius 8,
// panel colour at 94 %, a 1-pixel accent border; contents in one centred column.
// Give contents width: parent.width (texts centre themselves) or centre them.
Rectangle {
    id: card
    default property alias contents: column.data
    // The width the contents would like (unwrapped); the card never exceeds 560.
    property real contentWidth: 512
    property alias spacing: column.spacing

    anchors.centerIn: parent
    width: Math.min(560, contentWidth + 48, parent ? parent.width - 32 : 560)
    height: column.implicitHeight + 48
    radius: 8
    color: Theme.th(0xF0161A20, Theme.scheme)
    border.width: 1
    border.color: Theme.accent

    Column {
        id: column
        x: 24
        y: 24
        width: card.width - 48
    }
}
