import QtQuick
import Qz
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback
import Qz.Signin
import Qz.Diagnostics

// The first screen of every generation.
FocusScope {
    id: splash
    objectName: "qzSplash"

    // Replaces itself by the decided screen through the navigator.
    SplashState { id: state }

    SplashView {
        anchors.fill: parent
        brandName: state.brandName
        brandLogo: state.brandLogo
        opacity: 0
        scale: 0.92
        Component.onCompleted: { opacity = 1; scale = 1 }
        Behavior on opacity { NumberAnimation { duration: 600 } }
        Behavior on scale { NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }
    }

    Component.onCompleted: state.start()
}
