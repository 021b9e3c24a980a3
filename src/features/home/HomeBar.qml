pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Home

// The bottom navigation bar of the narrow home screen: the same sections as
// the rail, side by side, the current one selected.
Rectangle {
    id: bar
    objectName: "homeBar"
    required property HomeScreenState screenState
    readonly property int shown: screenState.sections.length
    height: 64
    color: Theme.panel

    Row {
        anchors.fill: parent
        anchors.margins: 4

        Repeater {
            model: HomeSections.ids
            FocusTile {
                id: item
                required property string modelData
                required property int index
                objectName: "barItem_" + modelData
                readonly property bool current: bar.screenState.current === modelData
                visible: bar.screenState.sections.indexOf(modelData) >= 0
                width: bar.shown > 0 ? (bar.width - 8) / bar.shown : 0
                height: parent.height
                action: function() { bar.screenState.select(item.modelData) }

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 8
                    color: item.current ? Theme.alpha(Theme.accent, 0.18) : "transparent"
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 6
                    spacing: 2
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: HomeSections.icons[item.index]
                        font.family: "Material Icons"
                        font.pixelSize: 22
                        color: item.current ? Theme.accent : "#E6EAEE"
                    }
                    Text {
                        width: parent.width
                        text: I18n.t(item.modelData, I18n.lang)
                        font.pixelSize: 12
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: item.current ? Theme.accent : "#E6EAEE"
                    }
                }
            }
        }
    }
}
