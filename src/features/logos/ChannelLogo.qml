import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos

// A channel's logo in a box of exactly its width × height: the picture at the
// address, scaled to fit without distortion and centred; nothing while its
// first download runs; the channel's badge (fitted into the box) when there
// is no address, no usable logo or no picture in the bytes.
Item {
    id: box
    objectName: "channelLogo"
    property string address: ""
    property bool radio: false
    readonly property int look: st.look
    readonly property bool showsBadge: st.showBadge
    readonly property bool showsPicture: st.showPicture && picture.status === Image.Ready

    implicitWidth: 56
    implicitHeight: 40

    LogoState {
        id: st
        address: box.address
        decodeFailed: picture.status === Image.Error
    }

    ChannelBadge {
        anchors.centerIn: parent
        visible: st.showBadge
        radio: box.radio
        h: box.height
        fit: box.height > 0 ? Math.min(1, box.width / (box.height * 4 / 3)) : 1
    }
    Image {
        id: picture
        objectName: "channelLogoPicture"
        anchors.fill: parent
        visible: st.showPicture && status === Image.Ready
        source: st.image
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        // Decoded at the size it is drawn at.
        sourceSize.width: Math.max(1, Math.ceil(box.width * Screen.devicePixelRatio))
        sourceSize.height: Math.max(1, Math.ceil(box.height * Screen.devicePixelRatio))
    }
}
