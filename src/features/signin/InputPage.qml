import QtQuick
import QtQuick.Controls
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Signin

// A full-screen input page for remote controls: one large field and one
// button. Enter or the button closes it with the text; Escape (Back) closes
// it without a result.
FocusScope {
    id: page
    objectName: "qzInputPage"
    property int screenKey: 0
    property int step: 1
    property int steps: 1
    property string title: ""
    property string initialText: ""
    property string hint: ""
    property string note: ""
    property bool address: false
    property bool password: false

    InputPageState {
        id: ctl
        screenKey: page.screenKey
        password: page.password
        fieldFocused: field.activeFocus
    }

    Rectangle { anchors.fill: parent; color: Theme.bg }

    Column {
        id: column
        width: Math.min(900, page.width - 64)
        x: (page.width - width) / 2
        y: 24

        Text {
            objectName: "qzInputStep"
            visible: page.steps > 1
            text: I18n.t("step", I18n.lang) + " " + page.step + "/" + page.steps
            color: Theme.muted
            font.pixelSize: 16
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "qzInputTitle"
            width: parent.width
            text: page.title
            color: Theme.text
            font.pixelSize: 28
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 14 }
        Item {
            width: parent.width
            height: Math.max(box.height, button.height)

            Rectangle {
                id: box
                anchors.left: parent.left
                anchors.right: button.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                height: field.contentHeight + 40
                radius: 4
                color: Theme.raised
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.accent : Theme.alpha(Theme.text, 0.35)

                TextInput {
                    id: field
                    objectName: "qzInputField"
                    anchors.fill: parent
                    anchors.margins: 20
                    focus: true
                    activeFocusOnTab: true
                    text: page.initialText
                    color: Theme.text
                    selectionColor: Theme.accent
                    selectedTextColor: Theme.onAccent
                    font.pixelSize: 22
                    clip: true
                    verticalAlignment: TextInput.AlignVCenter
                    echoMode: page.password ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                                      | (page.address ? Qt.ImhUrlCharactersOnly : 0)
                                      | (page.password ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
                    EnterKey.type: page.password ? Qt.EnterKeyDone : Qt.EnterKeyNext
                    onAccepted: ctl.submit(text)

                    Keys.onPressed: (event) => {
                        const action = ctl.fieldKey(event.key, Input.originalKey(event.key), event.modifiers,
                                                      cursorPosition === length)
                        if (action === InputPageState.Submit)
                            ctl.submit(text)
                        else if (action === InputPageState.Keyboard)
                            ctl.requestKeyboard()
                        else if (action === InputPageState.ToButton)
                            button.forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = action !== InputPageState.Edit
                    }

                    Text {
                        objectName: "qzInputHint"
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: field.length === 0 && field.preeditText === ""
                        text: page.hint
                        color: Theme.muted
                        font.pixelSize: 22
                        elide: Text.ElideRight
                    }
                }
            }

            Rectangle {
                id: button
                objectName: "qzInputButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                activeFocusOnTab: true
                width: label.implicitWidth + 56
                height: Math.max(56, box.height)
                radius: 6
                color: Theme.accent

                QzFocusMark { outside: true; controlRadius: 6 }

                // Called by the root key map (OK, Enter, Space, Select, game-pad A).
                function activate() { ctl.submit(field.text) }

                Text {
                    id: label
                    anchors.centerIn: parent
                    text: I18n.t(page.password ? "login" : "go_on", I18n.lang)
                    color: Theme.onAccent
                    font.pixelSize: 18
                    font.weight: Font.Medium
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: button.activate()
                }
            }
        }
        Item { width: 1; height: 10; visible: page.note !== "" }
        Text {
            objectName: "qzInputNote"
            visible: page.note !== ""
            width: parent.width
            text: page.note
            color: Theme.muted
            font.pixelSize: 16
            wrapMode: Text.Wrap
        }
    }

    // A platform back action closes the page without a result.
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            ctl.cancel()
        }
    }
    // The field has the focus from the start; the keyboard follows shortly.
    Component.onCompleted: ctl.opened()
}
