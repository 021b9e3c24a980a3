import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// A focusable, activatable frame around any content. Focused: a 2-pixel accent
// border over an accent tint of 16 % (radius 8, animated over 120 ms), and the
// nearest scroll area scrolls it into its middle. OK / Enter / a click calls
// action; holding OK or a long mouse press calls longAction. Without either
// the tile is disabled and the focus passes it by.
Item {
    id: tile
    default property alias content: holder.data
    property var action: null      // function(), on OK, Enter or a click
    property var longAction: null  // function(), on holding OK or a long mouse press
    property bool autofocus: false // takes the focus when first shown
    property var focusChange: null // function(bool), told of every focus change
    property bool centreOnFocus: true
    property alias holdMs: press.holdMs
    readonly property bool pressed: press.down
    signal activated()
    signal longPressed()

    readonly property bool actionable: typeof action === "function" || typeof longAction === "function"
    enabled: actionable
    activeFocusOnTab: true
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // Called by the root key map (OK, Enter, Space, Select, game-pad A).
    function activate() {
        if (typeof action === "function")
            action()
        activated()
    }
    function longPress() {
        if (typeof longAction === "function")
            longAction()
        longPressed()
    }
    function isOk(key) {
        return key === Qt.Key_Return || key === Qt.Key_Enter || key === Qt.Key_Space || key === Qt.Key_Select
    }

    QzPress {
        id: press
        longEnabled: typeof tile.longAction === "function"
        onActivated: tile.activate()
        onLongPressed: tile.longPress()
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    // The focus mark lies over the content so it shows on any content.
    QzFocusMark {
        control: tile
        tint: 0.16
        controlRadius: 8
    }

    MouseArea {
        anchors.fill: parent
        onPressed: {
            tile.forceActiveFocus(Qt.MouseFocusReason)
            press.press()
        }
        onReleased: press.release()
        onCanceled: press.cancel()
    }

    // With a long action the tile reads OK itself (press and release); without
    // one the root key map activates it.
    Keys.onPressed: (event) => {
        if (!press.longEnabled || !isOk(event.key))
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            press.press()
    }
    Keys.onReleased: (event) => {
        if (!press.longEnabled || !isOk(event.key))
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            press.release()
    }

    onActiveFocusChanged: {
        if (activeFocus && centreOnFocus)
            QzFocus.centre(tile)
        if (!activeFocus)
            press.cancel()
        if (typeof focusChange === "function")
            focusChange(activeFocus)
    }
    Component.onCompleted: if (autofocus && actionable) forceActiveFocus()
}
