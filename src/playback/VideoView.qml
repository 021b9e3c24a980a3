import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback

// The video picture of an engine: black fill, the picture placed by the fit
// mode, the app's own subtitle layer and, for streams that are not live, the
// on-screen playback controls.
Item {
    id: view
    property MpvEngine engine: null
    property int fitMode: FitMode.Fit
    property subtitleStyle subtitleStyle
    property bool controls: false
    property bool live: true
    readonly property alias video: video

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    MpvVideo {
        id: video
        objectName: "mpvVideo"
        anchors.fill: parent
        engine: view.engine
        fitMode: view.fitMode
    }

    SubtitleLayer {
        anchors.fill: parent
        engine: view.engine
        subtitleStyle: view.subtitleStyle
    }

    PlaybackControls {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: view.controls && !view.live && view.engine !== null
        engine: view.engine
    }
}
