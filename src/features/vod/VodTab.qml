import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Vod

// The body of the Movies and Series sections: the category strip above a
// grid of posters. "Loading…" while the categories load (their error with
// Retry in place of the whole section when they fail), "Nothing here." when
// there are none, and "Loading…" in the items area until a category is chosen.
FocusScope {
    id: tab
    property QtObject client: null
    property string profileKey: ""
    property bool series: false
    readonly property VodTabState tabState: st
    signal action(string name)

    VodTabState {
        id: st
        client: tab.client
        profileKey: tab.profileKey
        series: tab.series
    }
    Component.onCompleted: st.start()

    QzLoader {
        id: cats
        anchors.fill: parent
        focus: true
        load: st.categoriesLoad
        delegate: FocusScope {
            id: body
            focus: true

            Text {
                objectName: "vodEmpty"
                anchors.centerIn: parent
                visible: st.noCategories
                text: I18n.t("empty", I18n.lang)
                color: Theme.muted
                font.pixelSize: 16
            }

            CatPicker {
                id: picker
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                visible: !st.noCategories
                chips: st.chips
                selected: st.selected
                onChosen: (id, chip) => st.choose(id, chip)
            }

            Item {
                id: items
                objectName: "vodItems"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: picker.bottom
                anchors.bottom: parent.bottom
                visible: !st.noCategories

                Text {
                    objectName: "vodWaiting"
                    anchors.centerIn: parent
                    visible: !st.chosen
                    text: I18n.t("loading", I18n.lang)
                    color: Theme.muted
                    font.pixelSize: 16
                }

                QzLoader {
                    anchors.fill: parent
                    visible: st.chosen
                    load: st.itemsLoad
                    delegate: Item {
                        Text {
                            objectName: "vodNoItems"
                            anchors.centerIn: parent
                            visible: st.posters.count === 0
                            text: I18n.t("empty", I18n.lang)
                            color: Theme.muted
                            font.pixelSize: 16
                        }
                        GridView {
                            id: grid
                            objectName: "vodGrid"
                            anchors.fill: parent
                            anchors.margins: 8
                            visible: st.posters.count > 0
                            clip: true
                            model: st.posters
                            // Arrows move the focus between posters by the root key map.
                            keyNavigationEnabled: false
                            boundsBehavior: Flickable.StopAtBounds
                            readonly property real maxCell: (tab.Window.window ? tab.Window.window.width : width) >= 720 ? 170 : 130
                            readonly property int columns: Math.max(1, Math.ceil(width / maxCell))
                            cellWidth: width / columns
                            cellHeight: cellWidth / 0.52
                            // Posters a row or two beyond the view exist, so that
                            // the focus can step onto them.
                            cacheBuffer: Math.max(0, cellHeight * 2)
                            delegate: Poster {
                                id: cell
                                required property int index
                                required property var model
                                objectName: "vodPoster" + index
                                picture: cell.model.picture
                                title: cell.model.title
                                subtitle: cell.model.subtitle
                                width: grid.cellWidth - 4
                                height: grid.cellHeight - 4
                                action: function() { st.activate(cell.index) }
                            }
                        }
                    }
                }
            }
        }
    }
}
