pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qz

// The diagnostics screen: a title bar with the back arrow, then one scrolling
// list with the device summary, a divider and the newest lines of the log.
// The list takes the focus, so Page up/down and Ctrl + arrows scroll it.
FocusScope {
    id: screen
    objectName: "qzDiagScreen"

    // Colours of the "base" scheme.
    readonly property color bgColor: "#15191D"
    readonly property color panelColor: "#22272C"
    readonly property color textColor: "#EAEAEA"
    readonly property color mutedColor: "#929D9F"
    readonly property color accentColor: "#14A3A3"

    signal closed()

    function close() {
        if (screen.StackView.view)
            screen.StackView.view.pop()
        screen.closed()
    }

    DiagScreenState { id: diagState }

    Component.onCompleted: {
        diagState.open()
        list.forceActiveFocus()
    }
    Keys.onEscapePressed: screen.close()

    Rectangle { anchors.fill: parent; color: screen.bgColor }

    Rectangle {
        id: bar
        objectName: "diagTitleBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        color: screen.panelColor

        AbstractButton {
            id: backArrow
            objectName: "diagBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            width: 48
            height: 48
            activeFocusOnTab: true
            onClicked: screen.close()
            background: Rectangle {
                radius: 6
                color: backArrow.activeFocus ? Qt.rgba(0.078, 0.639, 0.639, 0.2) : "transparent"
                border.width: backArrow.activeFocus ? 2 : 0
                border.color: screen.accentColor
            }
            contentItem: Text {
                text: "arrow_back"
                font.family: "Material Icons"
                font.pixelSize: 28
                color: screen.textColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Text {
            objectName: "diagTitle"
            anchors { left: backArrow.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: diagState.title
            color: screen.textColor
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
                    color: screen.textColor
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
                    color: screen.mutedColor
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
                    color: screen.mutedColor
                    font.family: diagState.monoFamily
                    font.pixelSize: 12
                    wrapMode: Text.WrapAnywhere
                }
            }
        }
    }
}
