pragma ComponentBehavior: Bound
import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Player

// The preview of the shift target: one cell of a 10 × 5 sprite sheet and
// the target's time under it. A sheet that is loading leaves the previous
// picture in place; one that fails shows an empty box.
Rectangle {
    id: box
    required property TvState tv
    property real cellW: 200
    readonly property real cellH: cellW * 9 / 16
    width: cellW + 12
    height: cellH + time.implicitHeight + 20
    radius: 8
    color: Qt.rgba(0.04, 0.05, 0.07, 0.92)
    border.width: 2
    border.color: Theme.accent

    // The sheet on screen and its frame; a new sheet takes over once loaded.
    property string shownSheet: ""
    property int shownFrame: 0
    readonly property string wanted: tv.thumbSheet
    onWantedChanged: follow()
    Connections {
        target: box.tv
        function onChanged() { box.follow() }
    }
    function follow() {
        if (wanted === shownSheet)
            shownFrame = tv.thumbFrame
        else if (next.status === Image.Ready && next.source.toString() === wanted)
            take()
    }
    function take() {
        shownSheet = wanted
        shownFrame = tv.thumbFrame
    }

    Item {
        id: cell
        objectName: "tvThumbCell"
        x: 6
        y: 6
        width: box.cellW
        height: box.cellH
        clip: true
        Image {
            id: sheet
            objectName: "tvThumbSheet"
            source: box.shownSheet
            width: box.cellW * 10
            height: box.cellH * 5
            x: -((box.shownFrame % 50) % 10) * box.cellW
            y: -Math.floor((box.shownFrame % 50) / 10) * box.cellH
            fillMode: Image.Stretch
            smooth: true
            asynchronous: true
        }
    }
    Image {
        id: next
        visible: false
        source: box.wanted
        asynchronous: true
        onStatusChanged: {
            if (status === Image.Ready && source.toString() === box.wanted)
                box.take()
            else if (status === Image.Error)
                box.shownSheet = ""
        }
    }
    Text {
        id: time
        objectName: "tvThumbTime"
        anchors { bottom: parent.bottom; bottomMargin: 6; horizontalCenter: parent.horizontalCenter }
        text: box.tv.thumbTime
        color: "white"
        font.pixelSize: 18
        font.bold: true
    }
}
