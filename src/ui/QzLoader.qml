import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui

// The loading placeholder (named QzLoader so it does not hide QtQuick's Loader).
// Shows "Loading…" while load runs, the failure text with a Retry button when
// it failed (if load.retryable), and the delegate once there is a result. A
// delegate whose root declares `property var result` gets the result bound.
FocusScope {
    id: box
    property QzLoad load: null
    property Component delegate: null
    readonly property Item item: content.item

    implicitWidth: content.item ? content.item.implicitWidth : 320
    implicitHeight: content.item ? content.item.implicitHeight : 120

    Text {
        objectName: "qzLoading"
        anchors.centerIn: parent
        visible: box.load !== null && box.load.status === QzLoad.Loading
        text: I18n.t("loading", I18n.lang)
        color: Theme.muted
        font.pixelSize: 16
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width, 560)
        spacing: 12
        visible: box.load !== null && box.load.status === QzLoad.Failed

        Text {
            objectName: "qzError"
            width: parent.width
            text: box.load ? box.load.error : ""
            color: Theme.text
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        QzBtn {
            id: retryBtn
            objectName: "qzRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: box.load !== null && box.load.retryable
            // Only a failure's Retry takes the focus from what was loaded.
            focus: box.load !== null && box.load.status === QzLoad.Failed
            filled: true
            text: I18n.t("retry", I18n.lang)
            onClicked: box.load.retry()
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        focus: box.load === null || box.load.status !== QzLoad.Failed
        active: box.load !== null && box.load.status === QzLoad.Ready && box.delegate !== null
        sourceComponent: box.delegate
        onLoaded: {
            if (item.hasOwnProperty("result"))
                item.result = Qt.binding(() => box.load ? box.load.result : undefined)
        }
    }
}
