import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Vod

// The Movies or Series section as the home screen shows it, with the
// section's client and account and a message bar; the test opens it through
// the navigator.
FocusScope {
    id: scene
    objectName: "vodScene"
    property int screenKey: 0
    property QtObject client: null
    property string profileKey: ""
    property bool series: false
    property QzMessages messages: QzMessages {}
    focus: true

    Rectangle { anchors.fill: parent; color: Theme.bg }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: scene.series ? seriesTab : moviesTab
    }
    Component {
        id: moviesTab
        MoviesTab { client: scene.client; profileKey: scene.profileKey }
    }
    Component {
        id: seriesTab
        SeriesTab { client: scene.client; profileKey: scene.profileKey }
    }

    QzMessageBar { messages: scene.messages }
}
