import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos
import Qz.Vod

// One cell of a poster grid: a focusable tile with, 6 pixels in, the picture
// (filling the width and the height left, cropped to fill, corners rounded
// by 6), 4 pixels of space, the title (13 pixels, one line) and the subtitle
// (11 pixels, muted). Nothing is drawn while the picture loads; without a
// usable picture a movie symbol stands on the raised colour instead.
FocusTile {
    id: poster
    property string picture: ""
    property string title: ""
    property string subtitle: ""
    readonly property bool showsPicture: image.visible
    readonly property bool showsPlaceholder: placeholder.visible

    PosterState {
        id: st
        address: poster.picture
        radius: Math.round(6 * Screen.devicePixelRatio)
        decodeFailed: image.status === Image.Error
    }

    Item {
        id: box
        objectName: "posterPicture"
        x: 6
        y: 6
        width: poster.width - 12
        height: Math.max(0, poster.height - 12 - 4 - titleText.height - subtitleText.height)

        Rectangle {
            id: placeholder
            objectName: "posterPlaceholder"
            anchors.fill: parent
            visible: st.showBadge
            radius: 6
            color: Theme.raised
            Text {
                anchors.centerIn: parent
                text: "\ue02c" // movie
                font.family: "Material Icons"
                font.pixelSize: Math.max(1, Math.min(parent.width, parent.height) * 0.4)
                color: Theme.muted
            }
        }
        Image {
            id: image
            anchors.fill: parent
            visible: st.showPicture && status === Image.Ready
            source: st.image
            asynchronous: true
            // Decoded at the size it is drawn at, off the user-interface thread.
            sourceSize.width: Math.max(1, Math.ceil(box.width * Screen.devicePixelRatio))
            sourceSize.height: Math.max(1, Math.ceil(box.height * Screen.devicePixelRatio))
        }
    }
    Text {
        id: titleText
        objectName: "posterTitle"
        x: 6
        y: box.y + box.height + 4
        width: poster.width - 12
        text: poster.title
        color: Theme.text
        font.pixelSize: 13
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: subtitleText
        objectName: "posterSubtitle"
        x: 6
        anchors.top: titleText.bottom
        width: poster.width - 12
        text: poster.subtitle
        color: Theme.muted
        font.pixelSize: 11
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
