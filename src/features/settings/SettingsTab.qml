pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Settings

// The Settings section of the home screen: a menu of five sections on the
// left, the selected section's items in a pane on the right. Narrower than
// 620 pixels the menu shows symbols only. SettingsTabState holds the rules;
// this file draws them and carries out its focus requests.
FocusScope {
    id: tab
    objectName: "settingsTab"

    // Given by the home screen.
    property QtObject client: null
    property string profileKey: ""
    property bool backToPlayer: false     // the player sent the user here: show the back row
    signal action(string name)
    signal backToPlayerRequested()

    property QzMessages messages: QzMessages {}
    readonly property bool compact: width < ctl.compactBelow
    readonly property SettingsTabState tabState: ctl

    SettingsTabState {
        id: ctl
        client: tab.client
        profileKey: tab.profileKey
        messages: tab.messages
        onMenuFocusRequested: (section) => tab.focusMenuRow(section)
        onPaneFocusRequested: Qt.callLater(tab.focusPane)
        onSectionChanged: list.contentY = 0
    }
    Component.onCompleted: ctl.open()

    function focusMenuRow(section: int) {
        const row = menuRows.itemAt(section)
        if (row)
            row.forceActiveFocus(Qt.OtherFocusReason)
    }
    function focusPane() {
        for (let i = 0; i < paneRows.count; ++i) {
            const row = paneRows.itemAt(i)
            if (row && row.first) {
                row.takeFocus()
                return
            }
        }
    }

    FontLoader { source: "qrc:/qt/qml/Qz/Ui/fonts/MaterialIcons-Regular.ttf" }

    Rectangle {
        id: menu
        objectName: "settingsMenu"
        x: 16
        y: 16
        width: tab.compact ? 64 : 230
        height: tab.height - 32
        radius: 12
        color: Theme.panel

        Column {
            id: menuColumn
            y: 6
            width: parent.width

            Item {
                id: backRow
                objectName: "settingsBack"
                visible: tab.backToPlayer
                width: parent.width
                height: 45
                Row {
                    x: tab.compact ? 22 : 12
                    height: 44
                    spacing: 12
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue5c4" // arrow_back
                        font.family: "Material Icons"
                        font.pixelSize: 20
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !tab.compact
                        text: I18n.t("back", I18n.lang)
                        font.pixelSize: 15
                        color: Theme.text
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.alpha(Theme.muted, 0.25)
                }
                // Only a click reaches it: it never takes the keyboard focus.
                MouseArea {
                    anchors.fill: parent
                    onClicked: tab.backToPlayerRequested()
                }
            }

            Repeater {
                id: menuRows
                model: ctl.sections
                FocusTile {
                    id: row
                    required property int index
                    required property var modelData
                    readonly property bool selected: ctl.section === index
                    objectName: "settingsSection" + index
                    width: menuColumn.width
                    height: 42
                    action: function() { ctl.choose(row.index) }
                    focusChange: function(focused) { if (focused) ctl.select(row.index) }

                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: Theme.alpha(Theme.accent, 0.10)
                        visible: row.selected
                    }
                    Row {
                        x: tab.compact ? 22 : 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 2 * x
                        spacing: 12
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.icon
                            font.family: "Material Icons"
                            font.pixelSize: 20
                            color: row.selected ? Theme.accent : Theme.muted
                        }
                        Text {
                            objectName: "settingsSectionLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !tab.compact
                            width: parent.width - 32
                            text: row.modelData.label
                            font.pixelSize: 15
                            font.weight: row.selected ? Font.DemiBold : Font.Normal
                            color: Theme.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }

        // Keys on their way down: Right into the pane, the ends stay put.
        Keys.onPressed: (event) => { event.accepted = ctl.menuKey(event.key) }
    }

    Rectangle {
        id: pane
        objectName: "settingsPane"
        anchors { left: menu.right; leftMargin: 14; right: parent.right; rightMargin: 16 }
        y: 16
        height: tab.height - 32
        radius: 12
        color: Theme.panel

        Flickable {
            id: list
            objectName: "settingsList"
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            contentWidth: width
            contentHeight: paneColumn.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: paneColumn
                width: list.width
                Repeater {
                    id: paneRows
                    model: ctl.items
                    SettingsRow {
                        width: paneColumn.width
                        onActivated: ctl.activate(index)
                    }
                }
            }
        }

        Keys.onPressed: (event) => { event.accepted = ctl.paneKey(event.key) }
    }

    QzMessageBar { messages: tab.messages }
}
