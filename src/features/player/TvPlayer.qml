pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback
import Qz.Logos
import Qz.Tracks
import Qz.Player

// The live TV player: the picture, and over it, as the player's state says,
// the loading spinner, the error text, the channel number being typed, the
// info bar, the channel list overlay, a toast and the exit box. Keys, taps and
// the wheel go to the controller, which decides everything.
FocusScope {
    id: screen
    objectName: "tvPlayer"
    property int screenKey: 0
    property var request
    readonly property alias state: tv

    TvState {
        id: tv
        screenKey: screen.screenKey
        request: screen.request
    }

    Component.onCompleted: {
        tv.open()
        screen.forceActiveFocus()
    }
    Connections {
        target: tv
        // The keys come back to the player itself, not to a menu it held.
        function onFocusWanted() {
            menuLayer.focus = false
            screen.forceActiveFocus()
        }
    }
    // The overlay asked for at opening waits for the first frame.
    property bool framed: false
    Connections {
        target: screen.Window.window
        enabled: !screen.framed
        function onFrameSwapped() {
            screen.framed = true
            tv.firstFrame()
        }
    }

    Keys.onPressed: (event) => { event.accepted = tv.key(event.key, event.modifiers, event.isAutoRepeat) }

    Rectangle { anchors.fill: parent; color: "black" }

    VideoView {
        id: video
        objectName: "tvVideo"
        anchors.fill: parent
        engine: tv.engine
        fitMode: tv.fit
        subtitleStyle: tv.subtitleStyle
        visible: !tv.channelRadio
    }

    // A radio station shows its song, cover and logo instead of a picture.
    TvRadioView {
        objectName: "tvRadioView"
        anchors.fill: parent
        tv: tv
        visible: tv.channelRadio
    }

    // Taps and the wheel on the picture.
    Item {
        anchors.fill: parent
        TapHandler {
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onSingleTapped: (point, button) => {
                if (button === Qt.RightButton)
                    tv.secondaryTapPicture()
                else
                    tv.tapPicture()
            }
            onDoubleTapped: (point, button) => {
                if (button === Qt.LeftButton)
                    tv.doubleTapPicture()
            }
        }
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                if (event.angleDelta.y !== 0)
                    tv.wheel(-event.angleDelta.y)
            }
        }
    }

    // Loading.
    Item {
        objectName: "tvSpinner"
        anchors.centerIn: parent
        width: 48
        height: 48
        visible: tv.spinnerOn
        Canvas {
            id: arc
            anchors.fill: parent
            onPaint: {
                const g = getContext("2d")
                g.reset()
                g.lineWidth = 4
                g.lineCap = "round"
                g.strokeStyle = Theme.accent
                g.beginPath()
                g.arc(width / 2, height / 2, width / 2 - 3, 0, Math.PI * 1.5)
                g.stroke()
            }
            Connections {
                target: Theme
                function onChanged() { arc.requestPaint() }
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: tv.spinnerOn
        }
    }

    // The channel does not start.
    Rectangle {
        objectName: "tvError"
        anchors.centerIn: parent
        visible: tv.failed
        width: errorText.implicitWidth + 48
        height: errorText.implicitHeight + 32
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.72)
        Text {
            id: errorText
            anchors.centerIn: parent
            text: I18n.t("play_err", I18n.lang)
            color: "white"
            font.pixelSize: 22
        }
    }

    // The channel number being typed.
    Text {
        objectName: "tvDigits"
        anchors { top: parent.top; right: parent.right; topMargin: 28; rightMargin: 40 }
        visible: tv.digits !== ""
        text: tv.digits
        color: "#FFC857"
        font.pixelSize: 72
        font.bold: true
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.6)
    }

    TvInfoBar {
        objectName: "tvInfoBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 32; rightMargin: 32; bottomMargin: 28 }
        tv: tv
        visible: tv.infoOn && !tv.fanOn && tv.hasChannel
    }

    // Off the live edge: how far behind the picture is.
    Row {
        objectName: "tvRec"
        anchors { top: parent.top; right: parent.right; rightMargin: 40; topMargin: tv.digits !== "" ? 120 : 28 }
        visible: tv.recText !== ""
        spacing: 0
        Text {
            text: tv.recText.substring(0, 2)
            color: "#FF8A1E"
            font.pixelSize: 20
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.5)
        }
        Text {
            objectName: "tvRecText"
            text: tv.recText.substring(2)
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 20
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.5)
        }
    }

    TvThumbBox {
        objectName: "tvThumb"
        anchors { bottom: parent.bottom; bottomMargin: 190; horizontalCenter: parent.horizontalCenter }
        cellW: Math.max(200, Math.min(420, screen.width / 5))
        tv: tv
        visible: tv.thumbOn
    }

    TvFan {
        objectName: "tvFan"
        anchors.fill: parent
        tv: tv
        visible: tv.fanOn
    }

    Rectangle {
        objectName: "tvToast"
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; topMargin: 28 }
        visible: tv.toast !== ""
        width: toastText.implicitWidth + 40
        height: toastText.implicitHeight + 20
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.78)
        border.width: 1
        border.color: Theme.alpha(Theme.accent, 0.5)
        Text {
            id: toastText
            anchors.centerIn: parent
            text: tv.toast
            color: "white"
            font.pixelSize: 20
        }
    }

    // The track and picture menu (menuOn); its entries come from the
    // controller, which takes the focus back when it closes.
    WinMenu {
        id: menuLayer
        objectName: "tvMenuLayer"
        anchors.fill: parent
        menu: tv.menu
    }

    TvAskBox {
        objectName: "tvAskBox"
        anchors.fill: parent
        tv: tv
        visible: tv.askOn
    }

    TvExitBox {
        objectName: "tvExitBox"
        anchors.fill: parent
        tv: tv
        visible: tv.exitOn
    }
}
