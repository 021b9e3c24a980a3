import QtQuick
import QtQuick.Controls.Material
import Qz
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback
import Qz.Signin
import Qz.Diagnostics

// The root of all screens. A new generation (restart) throws the whole frame
// away and builds it again from the splash; refresh leaves it standing.
FocusScope {
    id: root
    focus: true

    // The standard controls' theme (qzTheme): dark, accent as primary and
    // accent, fading to a new scheme over 200 ms.
    property color ctlAccent: Theme.accent
    property color ctlBg: Theme.bg
    property color ctlText: Theme.text
    Behavior on ctlAccent { ColorAnimation { duration: Theme.fadeMs; easing.type: Easing.Linear } }
    Behavior on ctlBg { ColorAnimation { duration: Theme.fadeMs; easing.type: Easing.Linear } }
    Behavior on ctlText { ColorAnimation { duration: Theme.fadeMs; easing.type: Easing.Linear } }
    Material.theme: Material.Dark
    Material.primary: ctlAccent
    Material.accent: ctlAccent
    Material.background: ctlBg
    Material.foreground: ctlText

    FontLoader {
        id: icons
        source: "qrc:/qt/qml/Qz/Ui/fonts/MaterialIcons-Regular.ttf"
    }

    Loader {
        id: frame
        objectName: "qzFrame"
        anchors.fill: parent
        focus: true
        property int generation: QZApp.generation
        sourceComponent: AppFrame { focus: true }
        onGenerationChanged: {
            active = false
            active = true
        }
    }
}
