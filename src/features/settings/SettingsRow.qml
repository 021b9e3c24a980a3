pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Settings

// One item of the settings pane: a caption, the account row, an option (a
// radio symbol, an optional colour dot, the label) or an action row (a
// symbol, title and subtitle, an optional switch). Options and actions are
// FocusTiles; activated() on OK or a click.
Item {
    id: row
    required property int index
    required property string kind
    required property string itemId
    required property string label
    required property string subtitle
    required property string icon
    required property bool current
    required property bool hasSwitch
    required property bool switchOn
    required property color dot
    required property string family
    required property bool first
    signal activated()

    readonly property bool focusable: kind === "option" || kind === "action"
    function takeFocus() { tile.forceActiveFocus(Qt.OtherFocusReason) }

    objectName: "settingsItem" + index
    implicitHeight: kind === "caption" ? captionText.implicitHeight + 20
                  : kind === "account" ? accountRow.implicitHeight + 16
                  : tile.height

    // Caption: 14 pixels above, 6 below.
    Text {
        id: captionText
        visible: row.kind === "caption"
        x: 12
        y: 14
        width: parent.width - 24
        text: row.label
        color: Theme.muted
        font.pixelSize: 13
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    // The account: not focusable.
    Row {
        id: accountRow
        visible: row.kind === "account"
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 16
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.icon
            font.family: "Material Icons"
            font.pixelSize: 24
            color: Theme.accent
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 40
            Text {
                objectName: "settingsAccountUser"
                width: parent.width
                text: row.label
                color: Theme.text
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Text {
                objectName: "settingsAccountInfo"
                width: parent.width
                text: row.subtitle
                color: Theme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
    }

    FocusTile {
        id: tile
        objectName: row.kind === "option" ? "settingsOption" + row.index : "settingsAction" + row.index
        visible: row.focusable
        width: parent.width
        height: row.kind === "option" ? optionLine.height + 18 : Math.max(48, actionLine.implicitHeight + 16)
        action: row.focusable ? function() { row.activated() } : null

        // Option: radio, optional colour dot, label.
        Row {
            id: optionLine
            visible: row.kind === "option"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            height: Math.max(radio.implicitHeight, labelText.implicitHeight)
            Text {
                id: radio
                objectName: "settingsRadio"
                anchors.verticalCenter: parent.verticalCenter
                text: row.current ? "\ue837" : "\ue836" // radio_button_checked / unchecked
                font.family: "Material Icons"
                font.pixelSize: 18
                color: row.current ? Theme.accent : Theme.muted
            }
            Item { width: 12; height: 1 }
            Rectangle {
                visible: row.dot.a > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 4
                color: row.dot
            }
            Item { width: 10; height: 1; visible: row.dot.a > 0 }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                color: row.current ? Theme.text : Theme.alpha(Theme.text, 0.85)
                font.pixelSize: 15
                font.family: row.family !== "" ? row.family : Qt.application.font.family
            }
        }

        // Action: symbol, title and subtitle, optional switch.
        Item {
            id: actionLine
            visible: row.kind === "action"
            x: 12
            width: parent.width - 24
            height: parent.height
            implicitHeight: Math.max(titles.implicitHeight, 24)
            Text {
                id: actionIcon
                anchors.verticalCenter: parent.verticalCenter
                text: row.icon
                font.family: "Material Icons"
                font.pixelSize: 24
                color: Theme.accent
            }
            Column {
                id: titles
                anchors { left: actionIcon.right; leftMargin: 16; right: toggle.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                Text {
                    width: parent.width
                    text: row.label
                    color: Theme.text
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: row.subtitle !== ""
                    width: parent.width
                    text: row.subtitle
                    color: Theme.muted
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
            // The switch shows the stored value; a click on it reaches the tile.
            Rectangle {
                id: toggle
                objectName: "settingsSwitch"
                readonly property bool on: row.switchOn
                visible: row.hasSwitch
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: row.hasSwitch ? 40 : 0
                height: 22
                radius: 11
                color: on ? Theme.alpha(Theme.accent, 0.5) : Theme.alpha(Theme.muted, 0.35)
                Rectangle {
                    width: 18
                    height: 18
                    radius: 9
                    y: 2
                    x: toggle.on ? parent.width - width - 2 : 2
                    color: toggle.on ? Theme.accent : Theme.text
                }
            }
        }
    }
}
