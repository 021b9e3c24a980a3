pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback
import Qz.Tracks
import Qz.Vod

// The movie and episode player, the screen "player.vod": the video on black,
// the spinner while loading, the failure box, the pause symbol, the control
// bar and the track and picture menu. VodState holds every rule; this view
// draws it and hands it keys and the pointer.
FocusScope {
    id: player
    objectName: "vodPlayer"
    property int screenKey: 0
    property var request
    readonly property VodState vodState: st

    VodState {
        id: st
        screenKey: player.screenKey
        request: player.request
        onFocusBack: keys.forceActiveFocus()
    }
    Component.onCompleted: {
        keys.forceActiveFocus()
        st.start()
    }

    Rectangle { anchors.fill: parent; color: "black" }

    VideoView {
        anchors.fill: parent
        engine: st.engine
        fitMode: st.fit
        subtitleStyle: st.subtitleStyle
    }

    // Keys and the pointer over the whole picture.
    Item {
        id: keys
        objectName: "vodKeys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { event.accepted = st.key(event.key, event.modifiers, event.isAutoRepeat) }
        Keys.onReleased: (event) => {
            if (!event.isAutoRepeat)
                st.keyReleased()
            event.accepted = false
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (mouse) => {
                if (mouse.button === Qt.RightButton)
                    st.rightClickVideo()
                else
                    st.clickVideo()
            }
            onDoubleClicked: (mouse) => { if (mouse.button === Qt.LeftButton) st.doubleClickVideo() }
            onPositionChanged: st.pointerMoved()
            onWheel: (wheel) => st.wheel(wheel.angleDelta.y)
        }
    }

    BusyIndicator {
        objectName: "vodSpinner"
        anchors.centerIn: parent
        visible: st.loading && !st.failed
        running: visible
        Material.accent: Theme.accent
    }

    Rectangle {
        objectName: "vodFailed"
        anchors.centerIn: parent
        visible: st.failed
        width: failText.implicitWidth + 40
        height: failText.implicitHeight + 40
        color: "#CC000000"
        Text {
            id: failText
            anchors.centerIn: parent
            text: I18n.t("play_err", I18n.lang) + "\n" + I18n.t("play_err_hint", I18n.lang)
            color: "white"
            font.pixelSize: 17
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Text {
        objectName: "vodPauseMark"
        anchors.centerIn: parent
        visible: st.showPause
        text: "\ue034" // pause
        font.family: "Material Icons"
        font.pixelSize: 90
        color: "#AAFFFFFF"
    }

    VodBar {
        objectName: "vodBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 32; rightMargin: 32; bottomMargin: 28 }
        visible: st.barVisible && !st.menuOpen
        vod: st
    }

    WinMenu {
        anchors.fill: parent
        menu: st.menu
    }
}
