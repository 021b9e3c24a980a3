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

    // Replaces itself by the decided screen through the navigator; its view
    // fades in once it is on screen.
    SplashState {
        id: state
        onShown: { view.opacity = 1; view.scale = 1 }
    }

    SplashView {
        id: view
        objectName: "splashView"
        anchors.fill: parent
        brandName: state.brandName
        brandLogo: state.brandLogo
        opacity: 0
        scale: 0.92
        Behavior on opacity { NumberAnimation { duration: 600 } }
        Behavior on scale { NumberAnimation { duration: 600; easing.type: Easing.OutCubic } }
    }

    // The wait, the decision and the fade-in run from the first frame shown.
    Component.onCompleted: state.startWhenShown(splash)
}
