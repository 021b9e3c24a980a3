pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Player

// The running programme chosen in the guide: "Live" (0) or "From the
// beginning" (1), the focused one marked as focused controls are.
Item {
    id: box
    required property TvState tv

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(560, Math.max(420, buttons.implicitWidth + 64))
        height: title.implicitHeight + buttons.implicitHeight + 88
        radius: 14
        color: Theme.panel
        border.width: 1
        border.color: Theme.alpha(Theme.accent, 0.4)

        Text {
            id: title
            objectName: "tvAskTitle"
            anchors { top: parent.top; topMargin: 32; left: parent.left; right: parent.right; leftMargin: 28; rightMargin: 28 }
            horizontalAlignment: Text.AlignHCenter
            text: box.tv.askTitle
            color: Theme.text
            font.pixelSize: 24
            font.bold: true
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Row {
            id: buttons
            anchors { bottom: parent.bottom; bottomMargin: 28; horizontalCenter: parent.horizontalCenter }
            spacing: 20
            Repeater {
                model: [I18n.t("live_now", I18n.lang), I18n.t("from_start", I18n.lang)]
                delegate: Rectangle {
                    id: button
                    required property int index
                    required property string modelData
                    readonly property bool focusedButton: box.tv.askSel === index
                    objectName: index === 0 ? "tvAskLive" : "tvAskFromStart"
                    width: Math.max(160, label.implicitWidth + 48)
                    height: 48
                    radius: 8
                    color: focusedButton ? Theme.alpha(Theme.accent, 0.2) : Theme.raised
                    border.width: focusedButton ? 2 : 0
                    border.color: Theme.accent
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: button.modelData
                        color: Theme.text
                        font.pixelSize: 18
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: box.tv._askGo(button.index)
                    }
                }
            }
        }
    }
}
