import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The one focus mark of every focusable control: a 2-pixel accent border over
// an accent tint, fading in over 120 ms. On a control filled with the accent,
// where an accent border would not show, it stands outside the control with a
// 2-pixel gap of whatever lies behind, so it reads in every scheme.
Rectangle {
    id: mark
    objectName: "focusMark"
    property Item control: parent
    property bool outside: false     // the control is filled with the accent
    property real tint: 0.16         // the accent tint inside the border
    property real controlRadius: 8
    property real level: control && control.activeFocus ? 1 : 0

    readonly property real gap: outside ? 2 + border.width : 0
    anchors.fill: parent
    anchors.margins: -gap
    radius: controlRadius + gap
    color: outside ? "transparent" : Theme.alpha(Theme.accent, tint * level)
    border.width: 2
    border.color: Theme.alpha(Theme.accent, level)
    visible: level > 0
    Behavior on level { NumberAnimation { duration: 120 } }
}
