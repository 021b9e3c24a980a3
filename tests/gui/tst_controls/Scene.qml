import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// A screen with the root key map: a button on the left whose row lines up with
// the last visible tile of a long list on the right; a loading placeholder
// below the button.
FocusScope {
    id: root
    width: 900
    height: 600
    focus: true
    property QzLoad load: null
    property int activations: 0
    property int longPresses: 0
    property string lastTile: ""
    property int rows: 30

    Rectangle { anchors.fill: parent; color: Theme.bg }

    QzBtn {
        id: opener
        objectName: "opener"
        x: 20
        y: list.y + 375 - height / 2
        text: "Menu"
        autofocus: true
    }

    QzLoader {
        id: loader
        objectName: "loader"
        x: 0
        y: 480
        width: 420
        height: 110
        load: root.load
        delegate: Component {
            Text {
                objectName: "loaded"
                property var result
                text: "Loaded " + result
                color: Theme.text
            }
        }
    }

    Flickable {
        id: list
        objectName: "list"
        x: 440
        y: 40
        width: 400
        height: 400
        clip: true
        contentHeight: column.height
        Column {
            id: column
            width: parent.width
            Repeater {
                model: root.rows
                FocusTile {
                    required property int index
                    objectName: "tile" + index
                    width: 400
                    height: 50
                    // Row 3 has no action: disabled, the focus passes it by.
                    action: index === 3 ? null : function() { root.activations++; root.lastTile = objectName }
                    longAction: index === 5 ? function() { root.longPresses++ } : null
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        text: "Channel " + (index + 1)
                        color: Theme.text
                        font.pixelSize: 18
                    }
                }
            }
        }
    }

    Keys.onPressed: (event) => { event.accepted = Input.fallback(root, event.key, event.modifiers) }
}
