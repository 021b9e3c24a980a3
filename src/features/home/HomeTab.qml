import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Home

// The Home section: a row of the recently watched channels and a row of the
// favourites, or, with neither, the invitation to Live TV.
FocusScope {
    id: tab
    objectName: "homeTab"
    property QtObject client: null
    property string profileKey: ""
    signal action(string name)
    signal openLive()

    HomeTabState {
        id: homeState
        client: tab.client
        profileKey: tab.profileKey
        onAction: (name) => tab.action(name)
    }
    Component.onCompleted: homeState.start()

    QzLoader {
        anchors.fill: parent
        focus: true
        load: homeState.load
        delegate: homeState.empty ? invitation : rows
    }

    Component {
        id: rows
        Flickable {
            objectName: "homeRows"
            clip: true
            contentWidth: width
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                width: parent.width
                topPadding: 20
                bottomPadding: 20
                spacing: 24

                HomeRow {
                    objectName: "homeRecentRow"
                    width: column.width
                    visible: homeState.recent.count > 0
                    focus: homeState.recent.count > 0
                    title: I18n.t("recent", I18n.lang)
                    group: "*"
                    rowModel: homeState.recent
                    tabState: homeState
                }
                HomeRow {
                    objectName: "homeFavoritesRow"
                    width: column.width
                    visible: homeState.favorites.count > 0
                    focus: homeState.recent.count === 0
                    title: "★ " + I18n.t("favorites", I18n.lang)
                    group: "fav"
                    rowModel: homeState.favorites
                    tabState: homeState
                }
            }
        }
    }

    Component {
        id: invitation
        FocusScope {
            objectName: "homeEmpty"
            focus: true
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                spacing: 16
                Text {
                    objectName: "homeEmptyText"
                    width: parent.width
                    text: I18n.t("home_empty", I18n.lang)
                    color: Theme.muted
                    font.pixelSize: 18
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                QzBtn {
                    objectName: "homeEmptyLive"
                    anchors.horizontalCenter: parent.horizontalCenter
                    filled: true
                    focus: true
                    text: I18n.t("live", I18n.lang)
                    onClicked: tab.openLive()
                }
            }
        }
    }
}
