pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos
import Qz.Player

// A radio station instead of a picture: the song's cover (else the
// station's logo), the station, the song playing and the programme.
Item {
    id: view
    required property TvState tv
    clip: true

    // A dark diagonal gradient.
    Rectangle {
        anchors.centerIn: parent
        width: Math.hypot(parent.width, parent.height)
        height: width
        rotation: -35
        gradient: Gradient {
            GradientStop { position: 0; color: "#1E2740" }
            GradientStop { position: 0.55; color: "#0E1220" }
            GradientStop { position: 1; color: "#050608" }
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 900)
        spacing: 18

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.tv.coverUrl !== "" ? 270 : 220
            height: view.tv.coverUrl !== "" ? 270 : 150

            Rectangle {
                objectName: "tvRadioCoverFrame"
                anchors.fill: parent
                visible: view.tv.coverUrl !== "" && cover.status !== Image.Error
                radius: 18
                color: Theme.raised
                clip: true
                Image {
                    id: cover
                    objectName: "tvRadioCover"
                    anchors.fill: parent
                    anchors.margins: 3
                    source: view.tv.coverUrl
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    onStatusChanged: {
                        if (status === Image.Error)
                            view.tv.coverFailed("cannot load " + source)
                        else if (status === Image.Ready)
                            view.tv.coverShown()
                    }
                }
            }
            ChannelBadge {
                objectName: "tvRadioBadge"
                anchors.centerIn: parent
                visible: view.tv.coverUrl !== "" && cover.status === Image.Error
                radio: true
                h: 120
            }
            ChannelLogo {
                objectName: "tvRadioLogo"
                anchors.fill: parent
                visible: view.tv.coverUrl === ""
                address: view.tv.channelIcon
                radio: true
            }
        }

        Text {
            objectName: "tvRadioName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.tv.channelTitle
            color: "white"
            font.pixelSize: 34
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            objectName: "tvRadioSong"
            width: parent.width
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            text: view.tv.songTitle
            color: "#FFC857"
            font.pixelSize: 28
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "tvRadioNow"
            width: parent.width
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            text: view.tv.radioNow
            color: Theme.muted
            font.pixelSize: 20
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "\u266A  RADIO"
            color: "#FFC857"
            font.pixelSize: 14
            font.bold: true
            font.letterSpacing: 6
        }
    }
}
