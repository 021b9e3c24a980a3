import QtQuick
import QtQuick.Controls
import Qz.Core
import Qz.Platform
import Qz.Ui

// The search dialog of the live channel browser, opened through the
// navigator over the current screen: one text field with a search symbol,
// filled with the current search and focused. done(text) on Enter;
// done(undefined) on Escape / Back or a click beside the card.
Item {
    id: dialog
    objectName: "liveSearchDialog"
    property string text: ""
    signal done(var result)

    // The focus stays inside this layer while it is open.
    property bool qzModal: true

    anchors.fill: parent
    z: 1000

    function open() {
        field.forceActiveFocus(Qt.PopupFocusReason)
        field.cursorPosition = field.length
    }

    Rectangle {
        anchors.fill: parent
        color: "#B3000000"
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.done(undefined)
        }
    }
    MouseArea { anchors.fill: card }

    QzCard {
        id: card
        contentWidth: 480
        QzField {
            id: field
            objectName: "liveSearchField"
            width: parent.width
            text: dialog.text
            placeholderText: I18n.t("search", I18n.lang)
            leftPadding: 44
            inputMethodHints: Qt.ImhNoPredictiveText
            onAccepted: dialog.done(field.text)
            Text {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue8b6" // search
                font.family: "Material Icons"
                font.pixelSize: 22
                color: Theme.muted
            }
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            dialog.done(undefined)
        }
    }
}
