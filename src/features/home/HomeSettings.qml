pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Home

// The settings section while the application has no settings tab of its
// own: the way back to the player (when the player sent the user here), the
// diagnostics and the sign-out.
FocusScope {
    id: settings
    objectName: "homeSettings"
    property QtObject client: null
    property string profileKey: ""
    property bool backToPlayer: false
    property string section: ""
    signal action(string name)
    signal backToPlayerRequested()

    HomeSettingsState {
        id: settingsState
        onFocusRequested: diagRow.forceActiveFocus()
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
        spacing: 8

        // Only a click reaches the back row.
        Item {
            objectName: "homeSettingsBack"
            visible: settings.backToPlayer
            width: parent.width
            height: 48
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Text {
                    text: "arrow_back"
                    font.family: "Material Icons"
                    font.pixelSize: 24
                    color: Theme.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("back", I18n.lang)
                    color: Theme.text
                    font.pixelSize: 15
                }
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.alpha(Theme.muted, 0.25)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: settings.backToPlayerRequested()
            }
        }

        Text {
            text: I18n.t("settings", I18n.lang)
            color: Theme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
            bottomPadding: 8
        }

        SettingsRow {
            id: diagRow
            objectName: "homeSettingsDiag"
            icon: "bug_report"
            label: I18n.t("diag", I18n.lang)
            action: function() { settingsState.openDiagnostics() }
        }
        SettingsRow {
            objectName: "homeSettingsSignOut"
            icon: "logout"
            label: I18n.t("logout", I18n.lang)
            action: function() { settingsState.signOut() }
        }
    }

    component SettingsRow: FocusTile {
        id: row
        property string icon
        property string label
        width: Math.min(parent.width, 560)
        height: 56
        Row {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 16
            Text {
                text: row.icon
                font.family: "Material Icons"
                font.pixelSize: 24
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                color: Theme.text
                font.pixelSize: 17
            }
        }
    }
}
