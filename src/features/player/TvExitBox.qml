pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Player

// The exit question over the dimmed player: "Exit" (0) and "Cancel" (1),
// the focused one marked as focused controls are.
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
        width: Math.max(420, buttons.implicitWidth + 64)
        height: question.implicitHeight + buttons.implicitHeight + 88
        radius: 14
        color: Theme.panel
        border.width: 1
        border.color: Theme.alpha(Theme.accent, 0.4)

        Text {
            id: question
            objectName: "tvExitQuestion"
            anchors { top: parent.top; topMargin: 32; horizontalCenter: parent.horizontalCenter }
            text: I18n.t("exit_q", I18n.lang)
            color: Theme.text
            font.pixelSize: 24
            font.bold: true
        }

        Row {
            id: buttons
            anchors { bottom: parent.bottom; bottomMargin: 28; horizontalCenter: parent.horizontalCenter }
            spacing: 20
            Repeater {
                model: [I18n.t("exit", I18n.lang), I18n.t("cancel", I18n.lang)]
                delegate: Rectangle {
                    id: button
                    required property int index
                    required property string modelData
                    readonly property bool focusedButton: box.tv.exitSel === index
                    objectName: index === 0 ? "tvExitYes" : "tvExitNo"
                    width: Math.max(140, label.implicitWidth + 48)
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
                        onClicked: box.tv.tapExit(button.index)
                    }
                }
            }
        }
    }
}
