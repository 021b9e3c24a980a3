import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Channels
import Qz.Live

// The Live TV section of the home screen, and with radio set its Radio
// section: the groups beside the channel list (a group column when the window
// is at least 720 pixels wide, a strip of chips above the list otherwise) and
// the search box. The rules live in LiveTabState; this file draws them.
FocusScope {
    id: tab
    objectName: "liveTab"
    // The home screen's provider client and the signed-in profile's key.
    property QtObject client: null
    property string profileKey: ""
    property bool radio: false
    // A navigation action for the home screen (from the player's result).
    signal action(string name)

    readonly property LiveTabState tabState: ctl
    readonly property bool wide: (Window.window ? Window.window.width : width) >= 720

    LiveTabState {
        id: ctl
        client: tab.client
        profileKey: tab.profileKey
        radio: tab.radio
        onAction: (name) => tab.action(name)
    }
    Component.onCompleted: ctl.useMessagesOf(tab)
    onParentChanged: ctl.useMessagesOf(tab)

    QzLoader {
        anchors.fill: parent
        focus: true
        load: ctl.load
        delegate: Component {
            FocusScope {
                id: browser
                objectName: "liveBrowser"
                focus: true

                GroupColumn {
                    id: column
                    visible: tab.wide
                    width: tab.wide ? 260 : 0
                    height: parent.height
                    st: ctl
                    onRightWanted: {
                        if (!list.enter())
                            searchBox.takeFocus()
                    }
                }

                Item {
                    id: pane
                    x: column.width
                    width: parent.width - x
                    height: parent.height

                    SearchBox {
                        id: searchBox
                        x: 16
                        y: 12
                        width: pane.width - 32
                        height: 52
                        st: ctl
                    }
                    GroupChips {
                        id: chips
                        visible: !tab.wide
                        x: 8
                        y: searchBox.y + searchBox.height + 8
                        width: pane.width - 16
                        height: tab.wide ? 0 : 44
                        st: ctl
                    }
                    ChannelList {
                        id: list
                        x: 8
                        y: (tab.wide ? searchBox.y + searchBox.height : chips.y + chips.height) + 8
                        width: pane.width - 16
                        height: pane.height - y
                        focus: true
                        st: ctl
                        // The list has no row to take the focus.
                        onFocusElsewhere: tab.wide ? column.takeFocus() : searchBox.takeFocus()
                    }
                }
            }
        }
    }
}
