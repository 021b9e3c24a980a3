import QtQuick
import QtQuick.Controls
import Qz
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback
import Qz.Signin
import Qz.Diagnostics
import Qz.Parental
import Qz.Logos

// The application frame of one generation: one StackView that owns the
// screens, and the root key map for keys that no focused control took.
FocusScope {
    id: frame
    objectName: "qzAppFrame"

    Rectangle {
        anchors.fill: parent
        color: Theme.bg
    }

    StackView {
        id: stack
        objectName: "qzStack"
        anchors.fill: parent
        focus: true
        initialItem: Splash {}
    }

    // The navigator decides, the stack carries it out. Every screen is pushed
    // with its key (screenKey) among its properties.
    Connections {
        target: Navigator
        function onPushed(key: int, id: string, view: url, props: var) {
            frame.fadeIn(stack.push(view, props, StackView.Immediate), 150)
        }
        function onPopped(key: int) { frame.popScreen(key) }
        function onReplaced(key: int, id: string, view: url, props: var) {
            frame.fadeIn(stack.replace(null, view, props, StackView.Immediate), 400)
        }
        function onAsked(key: int, props: var) {
            if (!QzDialogs.ask(frame, props.title, props.options, props.body, props.firstFocus,
                               (index) => Navigator.answer(key, index)))
                Navigator.answer(key, -1)
        }
        function onDialogOpened(key: int, view: url, props: var) {
            if (!QzDialogs.open(frame, view, props, (result) => Navigator.answerDialog(key, result)))
                Navigator.answerDialog(key, undefined)
        }
    }

    // The stack changes at once; a new screen fades in by this animation of
    // its own, which a later change completes instead of leaving the screen
    // half faded (as an interrupted stack transition would).
    NumberAnimation {
        id: fade
        property: "opacity"
        from: 0
        to: 1
    }
    function fadeIn(item: var, ms: int): var {
        fade.complete()
        fade.target = item
        fade.duration = ms
        fade.restart()
        return item
    }

    // Closes the screen with this key together with whatever lies above it.
    function popScreen(key: int) {
        for (let i = stack.depth - 1; i > 0; --i) {
            if (stack.get(i, StackView.DontLoad).screenKey === key) {
                stack.pop(stack.get(i - 1, StackView.DontLoad), StackView.Immediate)
                return
            }
        }
    }

    // Settings that did not reach the disk are said over whatever screen is shown.
    QzMessages { id: frameMessages }
    QzMessageBar {
        objectName: "qzFrameMessages"
        messages: frameMessages
    }
    Connections {
        target: Store
        function onSaveFailed() { frameMessages.show(I18n.t("err_save", I18n.lang)) }
    }

    Keys.onPressed: (event) => { event.accepted = Input.fallback(frame, event.key, event.modifiers) }
}
