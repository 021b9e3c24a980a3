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
    readonly property color shiftColour: "#FF8A1E"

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
                Repeater {
                    model: bar.tv.audioChips
                    delegate: TvChip {
                        required property var modelData
                        objectName: "tvInfoAudioChip"
                        // A chip of the last channel loses its row before it goes.
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: modelData.text
                        active: modelData.active
                        colour: "#4FC3F7"
                    }
                }
                TvChip {
                    objectName: "tvInfoCodec"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.tv.sizeText === "" && bar.tv.audioCodec !== ""
                    text: bar.tv.audioCodec
                    colour: "#4FC3F7"
                    active: true
                }
                Text {
                    objectName: "tvInfoAudio"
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

        // The programme: live, shifted (orange) or an archive programme.
        Row {
            spacing: 0
            width: parent.width
            Text {
                objectName: "tvInfoLead"
                text: bar.tv.barLead
                color: bar.tv.barShifted ? bar.shiftColour : Theme.muted
                font.pixelSize: 19
            }
            Text {
                objectName: "tvInfoNow"
                text: bar.tv.barTitle
                color: bar.tv.barTitleBold ? Theme.text : Theme.muted
                font.pixelSize: 19
                font.bold: bar.tv.barTitleBold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, rows.width * 0.8)
            }
        }

        Rectangle {
            objectName: "tvInfoProgress"
            visible: bar.tv.barProgress >= 0
            width: parent.width
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.14)
            Rectangle {
                width: parent.width * Math.max(0, bar.tv.barProgress)
                height: parent.height
                radius: 2
                color: bar.tv.barShifted ? bar.shiftColour : Theme.accent
            }
        }

        Text {
            objectName: "tvInfoNext"
            visible: text !== ""
            width: parent.width
            text: bar.tv.barRow3
            color: bar.tv.barPending ? "#FFC857" : Theme.muted
            font.pixelSize: bar.tv.barPending ? 22 : 17
            font.bold: bar.tv.barPending
            elide: Text.ElideRight
        }
    }
}
