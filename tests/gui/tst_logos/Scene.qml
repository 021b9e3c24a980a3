import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos

// A channel list with logos of every kind (rows), moved through by keys, and
// beside it the badge at the sizes the screens draw it.
FocusScope {
    id: root
    width: 1200
    height: 700
    focus: true
    property var rows: []   // [{ name, address, radio }]

    FontLoader { source: "qrc:/qt/qml/Qz/Ui/fonts/MaterialIcons-Regular.ttf" }
    Rectangle { anchors.fill: parent; color: Theme.bg }

    ListView {
        id: list
        objectName: "logoList"
        x: 24
        y: 24
        width: 520
        height: parent.height - 48
        focus: true
        clip: true
        spacing: 4
        reuseItems: true
        model: root.rows
        highlightMoveDuration: 0
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "row" + index
            width: ListView.view.width
            height: 56
            radius: 8
            color: ListView.isCurrentItem ? Theme.alpha(Theme.accent, 0.16) : Theme.panel
            border.width: ListView.isCurrentItem ? 2 : 0
            border.color: Theme.accent
            ChannelLogo {
                objectName: "logo" + row.index
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 56
                height: 40
                address: row.modelData.address
                radio: row.modelData.radio
            }
            Text {
                x: 84
                anchors.verticalCenter: parent.verticalCenter
                text: (row.index + 1) + "  " + row.modelData.name
                color: Theme.text
                font.pixelSize: 17
            }
        }
    }

    Column {
        x: 580
        y: 24
        spacing: 14
        Text { text: I18n.t("live", I18n.lang) + " / " + I18n.t("radio", I18n.lang); color: Theme.text; font.pixelSize: 22 }
        Row {
            spacing: 14
            Repeater {
                model: [24, 40, 60, 61, 90]
                ChannelBadge {
                    required property int modelData
                    objectName: "badge" + modelData
                    anchors.verticalCenter: parent.verticalCenter
                    h: modelData
                }
            }
        }
        Row {
            spacing: 14
            ChannelBadge { objectName: "radioBadge"; radio: true; h: 60 }
            // The player's boxes: channel column, info bar, radio view.
            ChannelLogo { objectName: "box36"; width: 36; height: 24; radio: true }
            ChannelLogo { objectName: "box96"; width: 96; height: 60 }
            ChannelLogo { objectName: "narrow"; width: 30; height: 60 }
        }
        Row {
            spacing: 14
            ChannelLogo { objectName: "box220"; width: 220; height: 150; radio: true }
            Logo { objectName: "logoBox" }
        }
    }
}
