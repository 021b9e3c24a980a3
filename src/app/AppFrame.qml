import QtQuick
import QtQuick.Controls
import Qz
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback
import Qz.Signin
import Qz.Diagnostics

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
        initialItem: Splash {
            onDecided: (screen, profile) => frame.fadeIn(stack.replace(null, screen === "home" ? homeScreen : loginScreen,
                                                                        { profile: profile }, StackView.Immediate), 400)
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

    // Opens a screen on top of the current one.
    function pushScreen(component: var, properties: var): var {
        return fadeIn(stack.push(component, properties || {}, StackView.Immediate), 150)
    }

    // Closes a screen together with whatever lies above it.
    function popScreen(item: var) {
        for (let i = stack.depth - 1; i > 0; --i) {
            if (stack.get(i, StackView.DontLoad) === item) {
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

    Component { id: loginScreen; LoginScreen {} }
    Component { id: homeScreen; HomeScreen {} }

    Keys.onPressed: (event) => { event.accepted = Input.fallback(frame, event.key, event.modifiers) }
}
