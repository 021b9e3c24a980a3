import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The choice dialog that qzAsk (C++) and QzDialogs.ask (QML) open over the
// window. done(index): the chosen option, -1 when dismissed.
Item {
    id: dialog
    objectName: "qzAsk"
    property string title: ""
    property var options: []
    property string body: ""
    property int firstFocus: 0
    signal done(int index)

    // The focus stays inside this layer while it is open.
    property bool qzModal: true

    anchors.fill: parent
    z: 1000

    function open() {
        row.layoutNow()
        const b = buttons.itemAt(firstFocus)
        if (b)
            b.forceActiveFocus(Qt.PopupFocusReason)
    }
    function button(index) { return buttons.itemAt(index) }

    Rectangle {
        anchors.fill: parent
        color: "#B3000000"
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.done(-1)
        }
    }

    // Clicks on the card do not reach the backdrop.
    MouseArea { anchors.fill: card }

    QzCard {
        id: card
        contentWidth: Math.max(titleText.implicitWidth, dialog.body !== "" ? bodyText.implicitWidth : 0,
                               row.implicitWidth)
        Column {
            id: column
            width: parent.width
            QzDlgTitle { id: titleText; text: dialog.title }
            Item { width: 1; height: 10; visible: dialog.body !== "" }
            Text {
                id: bodyText
                visible: dialog.body !== ""
                width: parent.width
                text: dialog.body
                color: Theme.muted
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 18 }
            QzCentredFlow {
                id: row
                width: parent.width
                rowSpacing: 10
                Repeater {
                    id: buttons
                    model: dialog.options
                    QzBtn {
                        required property int index
                        required property string modelData
                        objectName: "qzAskOption" + index
                        text: modelData
                        onClicked: dialog.done(index)
                    }
                }
            }
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            dialog.done(-1)
            return
        }
        event.accepted = Input.fallback(dialog, event.key, event.modifiers)
    }
}
