import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Parental

// The PIN dialog that the navigator opens over the current screen (Pin asks
// for it): a lock and the title, a field of digits shown as "•", "Cancel" and
// "OK". Its rules live in PinDialogState; this file only draws them and hands
// the keys over. done(result): the digits entered, undefined when closed
// without an answer.
Item {
    id: dialog
    objectName: "qzPinDialog"
    property string title: ""
    property string hint: ""
    readonly property PinDialogState pinState: ctl
    // Kept this long, hidden, after it closed.
    readonly property int releaseMs: ctl.releaseDelay
    signal done(var result)

    // The focus stays inside this layer while it is open.
    property bool qzModal: true

    anchors.fill: parent
    z: 1000

    function open() {
        buttons.layoutNow()
        field.forceActiveFocus(Qt.PopupFocusReason)
        ctl.opened()
    }

    PinDialogState {
        id: ctl
        fieldFocused: field.activeFocus
        onFocusRequested: field.forceActiveFocus(Qt.OtherFocusReason)
        onClosedWith: (digits) => dialog.done(digits)
    }
    // Dismissed from outside (a restart): no further focus steps.
    onEnabledChanged: if (!enabled) ctl.cancel()

    Rectangle {
        anchors.fill: parent
        color: "#B3000000"
        MouseArea {
            anchors.fill: parent
            onClicked: ctl.cancel()
        }
    }

    // Clicks on the card do not reach the backdrop.
    MouseArea { anchors.fill: card }

    QzCard {
        id: card
        contentWidth: Math.max(heading.implicitWidth, 300, buttons.implicitWidth)
        Column {
            width: parent.width

            Row {
                id: heading
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Text {
                    objectName: "qzPinLock"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue897" // lock
                    font.family: "Material Icons"
                    font.pixelSize: 22
                    color: Theme.accent
                }
                Text {
                    objectName: "qzPinTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: dialog.title
                    color: Theme.text
                    font.pixelSize: 18
                    width: Math.min(implicitWidth, card.width - 48 - 32)
                    elide: Text.ElideRight
                }
            }
            Item { width: 1; height: 18 }

            Rectangle {
                id: box
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 300)
                height: 56
                radius: Theme.fieldRadius
                color: Theme.fieldFill
                border.width: field.activeFocus ? Theme.fieldFocusWidth : 1
                border.color: field.activeFocus ? Theme.accent : Theme.alpha(Theme.muted, 0.6)

                PinField {
                    id: field
                    objectName: "qzPinField"
                    anchors.fill: parent
                    dialog: ctl
                    focus: true

                    Text {
                        objectName: "qzPinDots"
                        anchors.centerIn: parent
                        // The spacing also follows the last dot.
                        anchors.horizontalCenterOffset: font.letterSpacing / 2
                        text: ctl.masked
                        color: Theme.text
                        font.pixelSize: 24
                        font.letterSpacing: 8
                    }
                    Text {
                        objectName: "qzPinHint"
                        anchors.centerIn: parent
                        width: parent.width - 24
                        visible: ctl.length === 0
                        text: dialog.hint
                        color: Theme.muted
                        font.pixelSize: 14
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: ctl.fieldClicked()
                    }
                }
            }
            Item { width: 1; height: 18 }

            QzCentredFlow {
                id: buttons
                width: parent.width
                rowSpacing: 10
                QzBtn {
                    objectName: "qzPinCancel"
                    text: I18n.t("cancel", I18n.lang)
                    onClicked: ctl.cancel()
                }
                QzBtn {
                    objectName: "qzPinOk"
                    text: "OK"
                    onClicked: ctl.submit()
                }
            }
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            ctl.cancel()
            return
        }
        event.accepted = Input.fallback(dialog, event.key, event.modifiers)
    }
}
