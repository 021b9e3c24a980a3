import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos

// The badge drawn where a channel has no usable logo: a tile 4/3·h wide and
// h high (corner radius 0.18·h), filled from the raised colour at its
// top-left corner to the background colour at its bottom-right corner, with
// a border of the accent colour at 20 % (2 pixels when h is over 60, else 1),
// and in its centre a television symbol, or an equaliser for a radio
// station, in the accent colour, 0.56·h in size. fit scales the whole badge
// down (1: as made).
Item {
    id: badge
    objectName: "channelBadge"
    property bool radio: false
    property real h: 40
    property real fit: 1
    readonly property int border: h > 60 ? 2 : 1
    readonly property string symbol: radio ? "\ue01d" : "\ue333" // equalizer, tv

    implicitWidth: h * 4 / 3 * fit
    implicitHeight: h * fit
    width: implicitWidth
    height: implicitHeight

    BadgeTile {
        anchors.fill: parent
        radius: 0.18 * badge.h * badge.fit
        from: Theme.raised
        to: Theme.bg
        borderColor: Theme.alpha(Theme.accent, 0.2)
        borderWidth: badge.border * badge.fit
    }
    Text {
        anchors.centerIn: parent
        text: badge.symbol
        font.family: "Material Icons"
        font.pixelSize: Math.max(1, 0.56 * badge.h * badge.fit)
        color: Theme.accent
    }
}
