import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Updater

// The download dialog of an update: the title, a progress bar 360 × 4 in the
// accent on the raised colour, and the percentage below it. Without a
// percentage the bar runs indeterminate. A click beside the card does not
// close it; Back (or anything else that closes it) gives the update up.
// done(result) closes it: when the update ends by itself, or on Back.
Item {
    id: dialog
    objectName: "qzUpdateDialog"
    property string title: ""
    signal done(var result)
    readonly property bool indeterminate: Updater.progress < 0
    onIndeterminateChanged: if (!indeterminate) bar.x = 0

    // The focus stays inside this layer while it is open.
    property bool qzModal: true

    anchors.fill: parent
    z: 1000

    function open() {
        dialog.forceActiveFocus(Qt.PopupFocusReason)
        if (!Updater.downloading)
            dialog.done(undefined)
    }

    Connections {
        target: Updater
        function onDownloadingChanged() {
            if (!Updater.downloading)
                dialog.done(undefined)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#B3000000"
        // Clicks beside the card go nowhere.
        MouseArea { anchors.fill: parent }
    }

    QzCard {
        id: card
        contentWidth: Math.max(heading.implicitWidth, track.width)
        Column {
            width: parent.width
            QzDlgTitle {
                id: heading
                objectName: "qzUpdateTitle"
                text: dialog.title
            }
            Item { width: 1; height: 18 }
            Rectangle {
                id: track
                objectName: "qzUpdateBar"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 360
                height: 4
                radius: 2
                color: Theme.raised
                clip: true
                Rectangle {
                    id: bar
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                    width: dialog.indeterminate ? parent.width * 0.3 : parent.width * Updater.progress
                    x: 0
                    // The indeterminate bar sweeps across the track.
                    NumberAnimation on x {
                        running: dialog.indeterminate && dialog.visible
                        from: -bar.width
                        to: track.width
                        duration: 1200
                        loops: Animation.Infinite
                    }
                }
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "qzUpdatePercent"
                width: parent.width
                text: Updater.percent
                color: Theme.muted
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // Back gives up; no other key acts here.
    Keys.onPressed: (event) => {
        event.accepted = true
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back)
            dialog.done(undefined)
    }
}
