import QtQuick
import Qz

// The root of all screens. A new generation (restart) throws the whole frame
// away and builds it again from the splash; refresh leaves it standing.
FocusScope {
    id: root
    focus: true

    FontLoader {
        id: icons
        source: "qrc:/qt/qml/Qz/fonts/MaterialIcons-Regular.ttf"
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
