import QtQuick
import QtQuick.Controls
import Qz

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
            onDecided: (screen, profile) => stack.replace(null, screen === "home" ? homeScreen : loginScreen,
                                                          { profile: profile })
        }
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 400 }
        }
        replaceExit: Transition {}
    }

    // Opens a screen on top of the current one.
    function pushScreen(component: var, properties: var): var {
        return stack.push(component, properties || {})
    }

    // Closes a screen together with whatever lies above it.
    function popScreen(item: var) {
        for (let i = stack.depth - 1; i > 0; --i) {
            if (stack.get(i, StackView.DontLoad) === item) {
                stack.pop(stack.get(i - 1, StackView.DontLoad))
                return
            }
        }
    }

    Component { id: loginScreen; LoginScreen {} }
    Component { id: homeScreen; HomeScreen {} }

    Keys.onPressed: (event) => { event.accepted = Input.fallback(frame, event.key, event.modifiers) }
}
