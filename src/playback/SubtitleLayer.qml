import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Playback

// Text subtitles drawn by the app: the engine's subtitle text, centred at the
// bottom inside the style's margins, scaled with the view.
Item {
    id: layer
    property MpvEngine engine: null
    property subtitleStyle subtitleStyle
    readonly property real textScale: engine ? engine.subtitleScale(width, height) : 1
    readonly property string text: engine ? engine.subtitleText : ""

    property real marginLeft: subtitleStyle.marginLeft
    property real marginTop: subtitleStyle.marginTop
    property real marginRight: subtitleStyle.marginRight
    property real marginBottom: subtitleStyle.marginBottom
    Behavior on marginLeft { NumberAnimation { duration: 100 } }
    Behavior on marginTop { NumberAnimation { duration: 100 } }
    Behavior on marginRight { NumberAnimation { duration: 100 } }
    Behavior on marginBottom { NumberAnimation { duration: 100 } }

    Item {
        id: area
        anchors.fill: parent
        anchors.leftMargin: layer.marginLeft
        anchors.topMargin: layer.marginTop
        anchors.rightMargin: layer.marginRight
        anchors.bottomMargin: layer.marginBottom

        Rectangle {
            objectName: "subtitleBox"
            visible: layer.subtitleStyle.visible && layer.text !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: Math.min(parent.width, label.implicitWidth)
            height: label.implicitHeight
            color: layer.subtitleStyle.background

            Text {
                id: label
                objectName: "subtitleText"
                width: Math.min(implicitWidth, area.width)
                text: layer.text
                color: layer.subtitleStyle.color
                font.pixelSize: Math.max(1, layer.subtitleStyle.fontSize * layer.textScale)
                font.weight: layer.subtitleStyle.fontWeight
                font.family: layer.subtitleStyle.fontFamily !== "" ? layer.subtitleStyle.fontFamily : Qt.application.font.family
                lineHeight: layer.subtitleStyle.lineHeight
                horizontalAlignment: layer.subtitleStyle.alignment
                wrapMode: Text.Wrap
                style: layer.subtitleStyle.shadowColor.a > 0 ? Text.Raised : Text.Normal
                styleColor: layer.subtitleStyle.shadowColor
                textFormat: Text.PlainText
            }
        }
    }
}
