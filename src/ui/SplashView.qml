import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The brand picture and name on the background colour: the splash shows it,
// and the home screen covers itself with it while the last channel starts.
// The brand is read from the store each time the view is made.
Rectangle {
    id: view
    property string brandName: Store.brandName()
    property string brandLogo: Store.brandLogo()
    color: Theme.bg

    Column {
        anchors.centerIn: parent
        spacing: 20

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.brandLogo !== "" && logo.status === Image.Ready ? logo.width : tvIcon.width
            height: view.brandLogo !== "" && logo.status !== Image.Error ? 120 : tvIcon.height

            Image {
                id: logo
                objectName: "splashLogo"
                visible: view.brandLogo !== "" && status === Image.Ready
                source: view.brandLogo
                // 120 pixels high, as wide as its proportions make it.
                height: 120
                width: implicitHeight > 0 ? Math.round(implicitWidth * height / implicitHeight) : 0
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            Text {
                id: tvIcon
                objectName: "splashTvIcon"
                visible: view.brandLogo === "" || logo.status === Image.Error
                text: "\ue333" // tv
                font.family: "Material Icons"
                font.pixelSize: 96
                color: Theme.accent
            }
        }
        Text {
            objectName: "splashName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.brandName !== "" ? view.brandName : "DI Rozuzu"
            font.pixelSize: 40
            font.weight: 600
            font.letterSpacing: 1
            color: Theme.text
        }
    }
}
