import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The dialog button: white 16-pixel label, padded 22 × 9, radius 6, 8 pixels of
// space on either side. Focused: accent tint at 25 % and a 2-pixel accent border.
// filled: the accent-filled variant (label in onAccent), e.g. the Retry button,
// whose focus border stands just outside it.
Item {
    id: btn
    property string text: ""
    property bool autofocus: false
    property bool filled: false
    signal clicked()

    // Called by the root key map (OK, Enter, Space, Select, game-pad A).
    function activate() { btn.clicked() }

    activeFocusOnTab: true
    // Whole pixels, so the edges and the focus border stay sharp.
    implicitWidth: Math.ceil(label.implicitWidth) + 2 * 22 + 2 * 8
    implicitHeight: Math.ceil(label.implicitHeight) + 2 * 9
    opacity: enabled ? 1 : 0.5

    Rectangle {
        id: face
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 6
        color: btn.filled ? Theme.accent : btn.activeFocus ? "transparent" : "#1FFFFFFF"

        QzFocusMark {
            control: btn
            outside: btn.filled
            tint: 0.25
            controlRadius: 6
        }
    }
    Text {
        id: label
        anchors.centerIn: face
        text: btn.text
        color: btn.filled ? Theme.onAccent : "white"
        font.pixelSize: 16
    }
    MouseArea {
        anchors.fill: face
        onClicked: {
            btn.forceActiveFocus(Qt.MouseFocusReason)
            btn.clicked()
        }
    }
    Component.onCompleted: if (autofocus) forceActiveFocus()
}
