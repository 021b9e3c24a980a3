pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Vod

// The movie player's control bar: the title, the position, the progress bar
// with the buffered range and the duration, and the four buttons.
Rectangle {
    id: bar
    required property VodState vod

    height: column.implicitHeight + 12 + 14
    color: Theme.th(0xE6161A20, Theme.scheme)
    border.width: 1
    border.color: Theme.alpha(Theme.accent, 0.75)
    radius: 6

    // The pointer over the bar does not reach the picture below.
    MouseArea { anchors.fill: parent; hoverEnabled: true; onPositionChanged: bar.vod.pointerMoved() }

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 20; rightMargin: 20; topMargin: 12 }
        spacing: 8

        Text {
            objectName: "vodTitle"
            width: column.width
            text: bar.vod.title
            color: "white"
            font.pixelSize: 19
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Item {
            width: column.width
            height: 22
            Text {
                id: pos
                objectName: "vodPos"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: bar.vod.posText
                color: "white"
                font.pixelSize: 15
            }
            Text {
                id: dur
                objectName: "vodDur"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: bar.vod.durText
                color: "#FF9AA3AD"
                font.pixelSize: 15
            }
            Item {
                id: progress
                objectName: "vodProgress"
                anchors { left: pos.right; right: dur.left; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
                height: 22
                Rectangle {
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    height: 6
                    radius: 3
                    color: "#33FFFFFF"
                    Rectangle {
                        width: parent.width * bar.vod.buffered
                        height: parent.height
                        radius: 3
                        color: "#66FFFFFF"
                    }
                    Rectangle {
                        objectName: "vodPlayed"
                        width: parent.width * bar.vod.played
                        height: parent.height
                        radius: 3
                        color: Theme.accent
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    preventStealing: true
                    property bool moved: false
                    onPressed: moved = false
                    onPositionChanged: (mouse) => {
                        if (!pressed)
                            return
                        moved = true
                        bar.vod.progressDrag(mouse.x, width)
                    }
                    onReleased: (mouse) => {
                        if (moved)
                            bar.vod.progressRelease()
                        else
                            bar.vod.progressClick(mouse.x, width)
                    }
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Repeater {
                model: ["\u00AB  10 s", "", "10 s  \u00BB", ""]
                Rectangle {
                    id: button
                    required property string modelData
                    required property int index
                    readonly property bool focused: bar.vod.focusIndex === index
                    objectName: "vodButton" + index
                    width: label.implicitWidth + 36
                    height: label.implicitHeight + 16
                    radius: 6
                    color: focused ? Theme.alpha(Theme.accent, 0.25) : "#1FFFFFFF"
                    border.width: focused ? 2 : 0
                    border.color: Theme.accent
                    Row {
                        id: label
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            visible: button.index === 3
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\ue8b8" // settings
                            font.family: "Material Icons"
                            font.pixelSize: 16
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: button.index === 1 ? (bar.vod.playing ? "\u275A\u275A" : "\u25B6")
                                : button.index === 3 ? I18n.t("settings", I18n.lang) : button.modelData
                            color: "white"
                            font.pixelSize: 16
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: bar.vod.press(button.index) }
                }
            }
        }
    }
}
