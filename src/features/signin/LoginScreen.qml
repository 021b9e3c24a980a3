import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Signin

// The first step of signing in: one field for an operator code, a server
// address or a playlist link, the Continue button and the saved profiles.
FocusScope {
    id: root
    objectName: "qzLoginScreen"
    property int screenKey: 0
    property var profile: ({})
    // Where the focus was when a request started; it returns there after.
    property Item focusBeforeBusy: null

    LoginScreenState {
        id: ctl
        onFocusRequested: (target) => root.focusOn(target)
        onBusyChanged: busy ? (root.focusBeforeBusy = root.Window.activeFocusItem) : root.restoreFocus()
        onProfilesChanged: Qt.callLater(root.keepFocus)
    }

    function focusOn(target: string) {
        if (target === "button")
            continueBtn.forceActiveFocus()
        else if (target === "profiles" && profileRows.count > 0)
            profileRows.itemAt(0).tile.forceActiveFocus()
        else
            serverTile.forceActiveFocus()
    }
    // When the focused row went away with the list, the first row takes it.
    function keepFocus() {
        const f = root.Window.activeFocusItem
        if (!f || f === root || !f.visible)
            focusOn("profiles")
    }
    function restoreFocus() {
        if (focusBeforeBusy && focusBeforeBusy.enabled && focusBeforeBusy.visible)
            focusBeforeBusy.forceActiveFocus()
    }

    Rectangle { anchors.fill: parent; color: Theme.bg }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(520, flick.width - 48)
            x: (flick.width - width) / 2
            y: Math.max(24, (flick.height - height) / 2)

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue333" // tv
                font.family: "Material Icons"
                font.pixelSize: 56
                color: Theme.accent
            }
            Item { width: 1; height: 8 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "DI Rozuzu"
                color: Theme.text
                font.pixelSize: 26
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 24 }
            Text {
                objectName: "qzLoginStep"
                text: I18n.t("step", I18n.lang) + " 1/2"
                color: Theme.muted
                font.pixelSize: 15
            }
            Item { width: 1; height: 6 }

            FocusTile {
                id: serverTile
                objectName: "qzServerField"
                width: parent.width
                height: box.height
                action: ctl.busy ? null : () => ctl.edit()
                opacity: enabled ? 1 : 0.6

                Rectangle {
                    id: box
                    width: serverTile.width
                    height: boxColumn.height + 24
                    radius: 8
                    color: "#232A33"
                    Column {
                        id: boxColumn
                        x: 16
                        y: 12
                        width: parent.width - 32
                        spacing: 4
                        Text {
                            text: I18n.t("server_or_code", I18n.lang)
                            color: Theme.muted
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "qzServerText"
                            width: parent.width
                            text: ctl.entered !== "" ? ctl.entered : I18n.t("press_ok", I18n.lang)
                            color: ctl.entered !== "" ? Theme.text : Theme.muted
                            font.italic: ctl.entered === ""
                            font.pixelSize: 18
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Item { width: 1; height: 6 }
            Text {
                width: parent.width
                text: I18n.t("server_hint", I18n.lang)
                color: Theme.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 14 }
            Text {
                objectName: "qzLoginError"
                visible: ctl.error !== ""
                width: parent.width
                text: ctl.error
                color: "#FF8A80"
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12; visible: ctl.error !== "" }

            // The Continue button (filled); a spinner instead of its text while busy.
            Rectangle {
                id: continueBtn
                objectName: "qzContinue"
                width: parent.width
                height: 48
                radius: 6
                enabled: !ctl.busy
                activeFocusOnTab: true
                color: Theme.accent
                opacity: enabled ? 1 : 0.7

                QzFocusMark { outside: true; controlRadius: 6 }

                // Called by the root key map (OK, Enter, Space, Select, game-pad A).
                function activate() { ctl.proceed() }

                Text {
                    anchors.centerIn: parent
                    visible: !ctl.busy
                    text: I18n.t("go_on", I18n.lang)
                    color: Theme.onAccent
                    font.pixelSize: 17
                    font.weight: Font.Medium
                }
                BusyIndicator {
                    objectName: "qzContinueBusy"
                    anchors.centerIn: parent
                    visible: ctl.busy
                    running: visible
                    width: 20
                    height: 20
                    padding: 0
                    Material.accent: Theme.onAccent
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: { continueBtn.forceActiveFocus(); continueBtn.activate() }
                }
            }

            Column {
                width: parent.width
                visible: profileRows.count > 0
                Item { width: 1; height: 28 }
                Text {
                    text: I18n.t("profiles", I18n.lang)
                    color: Theme.muted
                    font.pixelSize: 15
                }
                Item { width: 1; height: 6 }
                Repeater {
                    id: profileRows
                    model: ctl.profiles
                    delegate: Item {
                        id: row
                        required property int index
                        required property var modelData
                        property alias tile: tile
                        width: parent.width
                        height: 64

                        FocusTile {
                            id: tile
                            objectName: "qzProfile" + row.index
                            anchors.fill: parent
                            action: ctl.busy ? null : () => ctl.useProfile(row.modelData.key)
                            opacity: enabled ? 1 : 0.6

                            Item {
                                width: tile.width
                                height: tile.height
                                Text {
                                    id: person
                                    x: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "\ue7fd" // person
                                    font.family: "Material Icons"
                                    font.pixelSize: 26
                                    color: Theme.muted
                                }
                                Column {
                                    anchors.left: person.right
                                    anchors.leftMargin: 16
                                    anchors.right: parent.right
                                    anchors.rightMargin: 64
                                    anchors.verticalCenter: parent.verticalCenter
                                    Text {
                                        width: parent.width
                                        text: row.modelData.user
                                        color: Theme.text
                                        font.pixelSize: 17
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        width: parent.width
                                        text: row.modelData.server
                                        color: Theme.muted
                                        font.pixelSize: 13
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }

                        // The close button: removes the profile, does not sign in.
                        Rectangle {
                            id: removeBtn
                            objectName: "qzProfileRemove" + row.index
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 44
                            height: 44
                            radius: 22
                            enabled: !ctl.busy
                            activeFocusOnTab: true
                            color: "transparent"
                            // Dimmed like the rows while a request runs.
                            opacity: enabled ? 1 : 0.6

                            function activate() { ctl.removeProfile(row.modelData.key) }

                            QzFocusMark { tint: 0.25; controlRadius: removeBtn.radius }
                            // Beside the button, over its own row: above it the tip
                            // would cover the remove button of the row above.
                            ToolTip {
                                objectName: "qzRemoveTip"
                                visible: removeBtn.enabled && (removeBtn.activeFocus || removeMouse.containsMouse)
                                delay: 400
                                text: I18n.t("remove", I18n.lang)
                                x: -implicitWidth - 8
                                y: (removeBtn.height - implicitHeight) / 2
                            }

                            Text {
                                anchors.centerIn: parent
                                text: "\ue5cd" // close
                                font.family: "Material Icons"
                                font.pixelSize: 22
                                color: removeBtn.activeFocus ? Theme.text : Theme.muted
                            }
                            MouseArea {
                                id: removeMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: removeBtn.activate()
                            }
                        }
                    }
                }
            }
        }
    }

    // First focus: the first saved profile, otherwise the server field.
    Component.onCompleted: (profileRows.count > 0 ? profileRows.itemAt(0).tile : serverTile).focus = true
}
