pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos
import Qz.Player

// The channel list overlay over the picture: navigation, categories, the
// channels of the chosen category with what runs on each, the guide of the
// chosen channel and the details of the chosen programme. The focused column
// decides the widths; the controller decides everything else.
Item {
    id: fan
    required property TvState tv
    readonly property var widths: tv.fanWidths(width, tv.fanCol)
    readonly property bool radio: tv.radioMode

    function rowFill(focusedColumn: bool, selected: bool): color {
        if (!selected)
            return "transparent"
        return focusedColumn ? Theme.alpha(Theme.accent, 0.18) : Qt.rgba(1, 1, 1, 0.08)
    }

    Connections {
        target: fan.tv
        function onCentreColumn(column: int, row: int, animated: bool) {
            const c = [navColumn, groupColumn, channelColumn, guideColumn][column]
            Qt.callLater(() => c.centre(row, animated))
        }
        function onChannelColumnTop() { channelColumn.toTop() }
    }

    Rectangle {
        objectName: "tvFanBack"
        width: Math.min(fan.width, columns.width + 12)
        height: parent.height
        color: Qt.rgba(0.03, 0.04, 0.06, 0.93)
        // Taps on the columns stay there; beside them the picture takes them.
        MouseArea { anchors.fill: parent }
    }

    Row {
        id: columns
        height: parent.height

        TvFanColumn {
            id: navColumn
            objectName: "tvFanNav"
            height: parent.height
            target: fan.widths[0]
            contentWidth: 84
            rowHeight: 64
            hints: false
            model: fan.tv.nav
            delegate: Item {
                id: navRow
                required property int index
                required property var modelData
                readonly property bool current: modelData.key === (fan.radio ? "radio" : "live")
                readonly property bool selected: fan.tv.fanCol === 0 && index === fan.tv.navSel
                width: 84
                height: 64
                Rectangle {
                    anchors { fill: parent; margins: 3 }
                    radius: 8
                    color: fan.rowFill(true, navRow.selected)
                    border.width: navRow.selected ? 2 : 0
                    border.color: Theme.accent
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: navRow.modelData.icon
                        font.family: "Material Icons"
                        font.pixelSize: 26
                        color: navRow.current ? Theme.accent : Theme.text
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: navRow.modelData.label
                        font.pixelSize: 11
                        color: navRow.current ? Theme.accent : Theme.text
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, 78)
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: fan.tv.tapNav(navRow.index)
                }
            }
        }

        TvFanColumn {
            id: groupColumn
            objectName: "tvFanGroups"
            height: parent.height
            target: fan.widths[1]
            contentWidth: fan.width * 0.15
            rowHeight: 40
            leftHint: "\u2039 " + I18n.t("settings", I18n.lang)
            rightHint: I18n.t("nav_channels", I18n.lang) + " \u203A"
            model: fan.tv.groupModel
            delegate: Item {
                id: groupRow
                required property int index
                required property string label
                required property string icon
                required property bool current
                readonly property bool selected: index === fan.tv.groupSel
                width: ListView.view ? ListView.view.width : 0
                height: 40
                Rectangle {
                    anchors { fill: parent; margins: 2 }
                    radius: 6
                    color: fan.rowFill(fan.tv.fanCol === 1, groupRow.selected)
                    border.width: groupRow.selected && fan.tv.fanCol === 1 ? 2 : 0
                    border.color: Theme.accent
                }
                Text {
                    id: groupIcon
                    anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                    text: groupRow.icon
                    font.family: "Material Icons"
                    font.pixelSize: 20
                    color: groupRow.current ? Theme.accent : Theme.muted
                }
                Text {
                    anchors { left: groupIcon.right; right: parent.right; leftMargin: 8; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: groupRow.label
                    color: groupRow.current ? Theme.accent : Theme.text
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: fan.tv.tapGroup(groupRow.index)
                }
            }
        }

        TvFanColumn {
            id: channelColumn
            objectName: "tvFanChannels"
            height: parent.height
            target: fan.widths[2]
            contentWidth: fan.width * 0.22
            rowHeight: 52
            leftHint: "\u2039 " + I18n.t("nav_categories", I18n.lang)
            rightHint: fan.radio ? "" : I18n.t("nav_epg", I18n.lang) + " \u203A"
            model: fan.tv.channelModel
            delegate: Item {
                id: chRow
                required property int index
                required property string label
                required property bool separator
                required property string icon
                required property bool radio
                required property bool playing
                required property bool archive
                required property string nowTitle
                required property real nowProgress
                required property bool hasNow
                readonly property bool selected: !separator && index === fan.tv.chanSel
                width: ListView.view ? ListView.view.width : 0
                height: 52
                Rectangle {
                    anchors { fill: parent; margins: 2 }
                    radius: 6
                    color: fan.rowFill(fan.tv.fanCol === 2, chRow.selected)
                    border.width: chRow.selected && fan.tv.fanCol === 2 ? 2 : 0
                    border.color: Theme.accent
                }
                Text {
                    visible: chRow.separator
                    anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: chRow.label
                    color: "#8A93A3"
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                }
                ChannelLogo {
                    id: chLogo
                    visible: !chRow.separator
                    anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                    width: 36
                    height: 24
                    address: chRow.separator ? "" : chRow.icon
                    radio: chRow.radio
                }
                Column {
                    visible: !chRow.separator
                    anchors { left: chLogo.right; right: history.left; leftMargin: 10; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    spacing: 2
                    Text {
                        width: parent.width
                        text: chRow.label
                        color: chRow.playing ? Theme.accent : "white"
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        visible: chRow.hasNow
                        text: chRow.nowTitle
                        color: Theme.muted
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        visible: chRow.hasNow
                        width: parent.width
                        height: 2
                        color: Qt.rgba(1, 1, 1, 0.14)
                        Rectangle {
                            width: parent.width * chRow.nowProgress
                            height: parent.height
                            color: Theme.accent
                        }
                    }
                }
                Text {
                    id: history
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    visible: chRow.archive
                    width: chRow.archive ? 20 : 0
                    text: "history"
                    font.family: "Material Icons"
                    font.pixelSize: 18
                    color: Theme.muted
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !chRow.separator
                    onClicked: fan.tv.tapChannel(chRow.index)
                }
            }
        }

        TvFanColumn {
            id: guideColumn
            objectName: "tvFanGuide"
            height: parent.height
            target: fan.radio ? 0 : fan.widths[3]
            contentWidth: fan.width * 0.27
            rowHeight: 46
            leftHint: "\u2039 " + I18n.t("nav_channels", I18n.lang)
            rightHint: I18n.t("nav_info", I18n.lang) + " \u203A"
            model: fan.tv.guideModel
            delegate: Item {
                id: guideRow
                required property int index
                required property string time
                required property string title
                required property bool isNow
                required property bool ended
                required property bool archive
                readonly property bool selected: index === fan.tv.epgSel
                width: ListView.view ? ListView.view.width : 0
                height: 46
                Rectangle {
                    anchors { fill: parent; margins: 2 }
                    radius: 6
                    color: fan.rowFill(fan.tv.fanCol === 3, guideRow.selected)
                    border.width: guideRow.selected && fan.tv.fanCol === 3 ? 2 : 0
                    border.color: Theme.accent
                }
                Text {
                    id: guideTime
                    anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                    text: guideRow.time
                    color: guideRow.isNow ? "#FFC857" : guideRow.ended ? "#7D8594" : Theme.muted
                    font.pixelSize: 14
                    font.bold: guideRow.isNow
                }
                Text {
                    anchors { left: guideTime.right; right: guideArchive.left; leftMargin: 10; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    text: guideRow.title
                    color: guideRow.isNow ? "#FFC857" : guideRow.ended ? "#7D8594" : "white"
                    font.pixelSize: 15
                    font.bold: guideRow.isNow
                    elide: Text.ElideRight
                }
                Text {
                    id: guideArchive
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    visible: guideRow.archive
                    width: guideRow.archive ? 20 : 0
                    text: "history"
                    font.family: "Material Icons"
                    font.pixelSize: 18
                    color: Theme.accent
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: fan.tv.tapGuide(guideRow.index)
                }
            }

            Text {
                objectName: "tvFanNoGuide"
                visible: fan.tv.guideEmpty
                anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 56; leftMargin: 12; rightMargin: 12 }
                text: I18n.t("no_epg", I18n.lang)
                color: Theme.muted
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
        }

        Item {
            id: details
            objectName: "tvFanDetails"
            height: parent.height
            width: fan.radio ? 0 : fan.widths[4]
            Behavior on width {
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }
            clip: true
            visible: width > 0.5 && !fan.tv.guideEmpty
            Flickable {
                anchors { fill: parent; margins: 20; topMargin: 48 }
                contentHeight: detailColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: detailColumn
                    width: parent.width
                    spacing: 10
                    Text {
                        width: parent.width
                        text: fan.tv.detailChannel
                        color: Theme.accent
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "tvFanDetailTitle"
                        width: parent.width
                        text: fan.tv.detailTitle
                        color: "white"
                        font.pixelSize: 22
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        text: fan.tv.detailTimes
                        color: Theme.muted
                        font.pixelSize: 15
                    }
                    Text {
                        width: parent.width
                        text: fan.tv.detailText
                        color: Theme.text
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
