pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Diagnostics

// The diagnostics screen: a title bar with the back arrow, then one scrolling
// list with the device summary, a divider and the newest lines of the log.
// The list takes the focus, so Page up/down and Ctrl + arrows scroll it.
FocusScope {
    id: screen
    objectName: "qzDiagScreen"
    property int screenKey: 0

    function close() { diagState.back() }

    DiagScreenState {
        id: diagState
        screenKey: screen.screenKey
    }

    Component.onCompleted: {
        diagState.open()
        list.forceActiveFocus()
    }
    Keys.onEscapePressed: screen.close()

    Rectangle { anchors.fill: parent; color: Theme.bg }

    Rectangle {
        id: bar
        objectName: "diagTitleBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        color: Theme.panel

        FocusTile {
            id: backArrow
            objectName: "diagBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            width: 48
            height: 48
            action: function() { screen.close() }
            Text {
                anchors.fill: parent
                text: "arrow_back"
                font.family: "Material Icons"
                font.pixelSize: 28
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Text {
            objectName: "diagTitle"
            anchors { left: backArrow.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: I18n.t("diag", I18n.lang)
            color: Theme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: list
        objectName: "diagList"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom; margins: 16 }
        clip: true
        activeFocusOnTab: true
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: list.width

            Repeater {
                objectName: "diagSummary"
                model: diagState.summary
                Text {
                    required property string modelData
                    width: column.width
                    text: modelData
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
            }

            Item {
                width: column.width
                height: 24
                Rectangle {
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    height: 1
                    color: Theme.muted
                    opacity: 0.4
                }
            }

            Repeater {
                objectName: "diagLines"
                model: diagState.lines
                Text {
                    required property string modelData
                    width: column.width
                    text: modelData
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.family: diagState.monoFamily
                    font.pixelSize: 12
                    wrapMode: Text.WrapAnywhere
                }
            }
        }
    }
}
