import QtQuick
import QtQuick.Controls
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Vod

// The episodes of one series: a title bar with the back arrow and the
// series' name; below it the plot (muted) and, season by season under a
// heading ("Season 1"), a row per episode with its number and title. The
// first episode takes the focus when the list is first shown.
FocusScope {
    id: screen
    objectName: "vodEpisodes"
    property int screenKey: 0
    property QtObject client: null
    property var series
    property string profileKey: ""

    EpisodesState {
        id: st
        screenKey: screen.screenKey
        client: screen.client
        series: screen.series
        profileKey: screen.profileKey
    }
    Component.onCompleted: st.start()
    Keys.onEscapePressed: st.back()

    Rectangle { anchors.fill: parent; color: Theme.bg }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        color: Theme.panel

        FocusTile {
            id: backArrow
            objectName: "vodEpisodesBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            width: 48
            height: 48
            action: function() { st.back() }
            Text {
                anchors.fill: parent
                text: "\ue5c4" // arrow back
                font.family: "Material Icons"
                font.pixelSize: 28
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Text {
            objectName: "vodEpisodesTitle"
            anchors { left: backArrow.right; leftMargin: 12; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: st.name
            color: Theme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }

    QzLoader {
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        focus: true
        load: st.load
        delegate: Flickable {
            id: list
            objectName: "vodEpisodeList"
            focus: true
            clip: true
            contentWidth: width
            contentHeight: column.height + 24
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: 12
                y: 12
                width: list.width - 24

                Text {
                    objectName: "vodPlot"
                    width: column.width
                    visible: st.plot !== ""
                    text: st.plot
                    color: Theme.muted
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: st.plot !== "" ? 12 : 0 }

                Repeater {
                    model: st.rows
                    Loader {
                        id: row
                        required property var modelData
                        required property int index
                        width: column.width
                        sourceComponent: row.modelData.heading !== undefined ? heading : episode

                        Component {
                            id: heading
                            Text {
                                objectName: "vodSeasonHeading"
                                width: row.width
                                topPadding: 10
                                bottomPadding: 6
                                text: row.modelData.heading
                                color: Theme.accent
                                font.pixelSize: 17
                                font.weight: Font.DemiBold
                            }
                        }
                        Component {
                            id: episode
                            FocusTile {
                                objectName: "vodEpisode" + row.modelData.episode
                                width: row.width
                                height: 52
                                autofocus: row.modelData.episode === 0
                                action: function() { st.play(row.modelData.episode) }
                                Row {
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 14
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 36
                                        text: row.modelData.num
                                        color: Theme.muted
                                        font.pixelSize: 18
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: row.width - 90
                                        text: row.modelData.title
                                        color: Theme.text
                                        font.pixelSize: 16
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
