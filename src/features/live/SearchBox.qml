pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Live

// The search box above the channel list: a search symbol and the search text,
// or "Search" in the muted colour while there is none. Activating it opens
// the search dialog; with a search set, a close symbol after it clears it.
Item {
    id: box
    required property LiveTabState st

    function takeFocus() {
        tile.forceActiveFocus(Qt.OtherFocusReason)
    }

    FocusTile {
        id: tile
        implicitWidth: 0 // sized from outside: its content fills it
        implicitHeight: 0
        objectName: "searchBox"
        width: parent.width - (clear.visible ? clear.width + 8 : 0)
        height: parent.height
        action: function() { box.st.openSearch() }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.raised
        }
        Text {
            id: icon
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: "\ue8b6" // search
            font.family: "Material Icons"
            font.pixelSize: 22
            color: Theme.muted
        }
        Text {
            objectName: "searchText"
            anchors.left: icon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: box.st.search !== "" ? box.st.search : I18n.t("search", I18n.lang)
            color: box.st.search !== "" ? Theme.text : Theme.muted
            font.pixelSize: 16
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    FocusTile {
        id: clear
        implicitWidth: 0 // sized from outside: its content fills it
        implicitHeight: 0
        objectName: "searchClear"
        visible: box.st.search !== ""
        anchors.right: parent.right
        width: parent.height
        height: parent.height
        action: function() {
            box.st.clearSearch()
            tile.forceActiveFocus(Qt.OtherFocusReason)
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.raised
        }
        Text {
            anchors.centerIn: parent
            text: "\ue5cd" // close
            font.family: "Material Icons"
            font.pixelSize: 22
            color: Theme.text
        }
    }
}
