pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos
import Qz.Player

// The info bar at the bottom of the player: the channel's logo, number and
// name, the picture's quality and size, the time of day, the programme
// running now with its progress, and the next one.
Rectangle {
    id: bar
    required property TvState tv
    height: Math.max(logo.height, rows.implicitHeight) + 28
    radius: 10
    color: Theme.alpha(Theme.panel, 0.94)
    border.width: 1
    border.color: Theme.alpha(Theme.accent, 0.6)

    ChannelLogo {
        id: logo
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 96
        height: 60
        address: bar.tv.channelIcon
        radio: bar.tv.channelRadio
    }

    Column {
        id: rows
        anchors { left: logo.right; right: parent.right; leftMargin: 18; rightMargin: 18; verticalCenter: parent.verticalCenter }
        spacing: 6

        Item {
            width: parent.width
            height: 34
            Row {
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                spacing: 12
                Text {
                    objectName: "tvInfoNum"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.tv.channelNum
                    color: Theme.accent
                    font.pixelSize: 26
                    font.bold: true
                }
                Text {
                    objectName: "tvInfoName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.tv.channelTitle
                    color: Theme.text
                    font.pixelSize: 26
                    font.bold: true
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, bar.width * 0.45)
                }
                Text {
                    objectName: "tvInfoQuality"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: bar.tv.quality
                    color: bar.tv.qualityColour
                    font.pixelSize: 18
                    font.bold: true
                }
                TvChip {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.tv.sizeText !== ""
                    text: bar.tv.sizeText
                    colour: "#B0BEC5"
                }
                TvChip {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.tv.sizeText === "" && bar.tv.audioCodec !== ""
                    text: bar.tv.audioCodec
                    colour: "#4FC3F7"
                    active: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.tv.sizeText === "" && bar.tv.audioInfo !== ""
                    text: bar.tv.audioInfo
                    color: Theme.muted
                    font.pixelSize: 16
                }
            }
            Text {
                objectName: "tvInfoClock"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                text: bar.tv.clock
                color: "#FFC857"
                font.pixelSize: 24
                font.bold: true
            }
        }

        Row {
            spacing: 0
            width: parent.width
            Text {
                text: bar.tv.hasNow ? bar.tv.nowTimes + "   " : ""
                color: Theme.muted
                font.pixelSize: 19
            }
            Text {
                objectName: "tvInfoNow"
                text: bar.tv.nowTitle
                color: bar.tv.hasNow ? Theme.text : Theme.muted
                font.pixelSize: 19
                font.bold: bar.tv.hasNow
                elide: Text.ElideRight
                width: Math.min(implicitWidth, rows.width * 0.8)
            }
        }

        Rectangle {
            objectName: "tvInfoProgress"
            visible: bar.tv.hasNow
            width: parent.width
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.14)
            Rectangle {
                width: parent.width * bar.tv.nowProgress
                height: parent.height
                radius: 2
                color: Theme.accent
            }
        }

        Text {
            objectName: "tvInfoNext"
            visible: text !== ""
            width: parent.width
            text: bar.tv.nextText
            color: Theme.muted
            font.pixelSize: 17
            elide: Text.ElideRight
        }
    }
}
