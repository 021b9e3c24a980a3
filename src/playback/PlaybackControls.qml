import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback

// The standard on-screen controls of a stream that is not live: play and
// pause, seek bar, position and duration, volume, full screen. Shown while
// the pointer is over them or playback is paused.
Rectangle {
    id: bar
    property MpvEngine engine: null
    height: 56
    color: "#B0000000"
    opacity: hover.hovered || (engine && !engine.playing) ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    HoverHandler { id: hover }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        Button {
            objectName: "playPause"
            flat: true
            text: bar.engine && bar.engine.playing ? "\u275A\u275A" : "\u25B6"
            onClicked: bar.engine.playOrPause()
        }
        Label {
            color: "white"
            text: bar.engine ? bar.engine.clockText(bar.engine.pos) : ""
        }
        Slider {
            objectName: "seekBar"
            Layout.fillWidth: true
            from: 0
            to: bar.engine ? Math.max(1, bar.engine.duration) : 1
            value: bar.engine ? bar.engine.pos : 0
            onMoved: bar.engine.seekTo(value)
        }
        Label {
            color: "white"
            text: bar.engine ? bar.engine.clockText(bar.engine.duration) : ""
        }
        Slider {
            objectName: "volume"
            Layout.preferredWidth: 100
            from: 0
            to: 100
            value: 100
            onMoved: bar.engine.setProp("volume", Math.round(value).toString())
        }
        Button {
            flat: true
            text: "\u26F6"
            onClicked: Host.toggleFullScreen()
        }
    }
}
