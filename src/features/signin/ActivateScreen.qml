import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Signin

// The second step of signing in: a pairing code that the provider confirms in
// its panel, or username and password.
FocusScope {
    id: root
    objectName: "qzActivateScreen"
    property int screenKey: 0
    property string server: ""
    property string op: ""

    ActivateScreenState {
        id: ctl
        screenKey: root.screenKey
        server: root.server
        op: root.op
        onPairingChanged: startError !== "" ? retryBtn.forceActiveFocus() : root.keepFocus()
        onSignInChanged: root.keepFocus()
    }

    // After the Retry button went away the focus goes to the first button.
    function keepFocus() {
        const f = root.Window.activeFocusItem
        if (!f || f === root || !f.visible || !f.enabled)
            userPassBtn.forceActiveFocus()
    }

    // An outlined button with an optional leading icon or spinner.
    component OutlinedBtn: Rectangle {
        id: btn
        property string text: ""
        property string icon: ""
        property bool spinning: false
        signal clicked()
        function activate() { btn.clicked() }

        activeFocusOnTab: true
        implicitWidth: content.implicitWidth + 40
        implicitHeight: 48
        radius: 6
        color: "transparent"
        // The outline gives way to the focus mark.
        border.width: activeFocus ? 0 : 1
        border.color: Theme.alpha(Theme.text, 0.35)
        opacity: enabled ? 1 : 0.6

        QzFocusMark { tint: 0.25; controlRadius: 6 }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 10
            Item {
                visible: btn.icon !== "" || btn.spinning
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    anchors.centerIn: parent
                    visible: !btn.spinning
                    text: btn.icon
                    font.family: "Material Icons"
                    font.pixelSize: 20
                    color: Theme.accent
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: btn.spinning
                    running: visible
                    width: 16
                    height: 16
                    padding: 0
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: btn.text
                color: Theme.text
                font.pixelSize: 16
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: { btn.forceActiveFocus(); btn.clicked() }
        }
    }

    TextMetrics {
        id: digit
        font: codeFont.font
        text: "0"
    }
    Text { id: codeFont; visible: false; font.pixelSize: 64; font.weight: 700 }

    Rectangle { anchors.fill: parent; color: Theme.bg }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.height + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(760, flick.width - 64)
            x: (flick.width - width) / 2
            y: Math.max(32, (flick.height - height) / 2)

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue333" // tv
                font.family: "Material Icons"
                font.pixelSize: 48
                color: Theme.accent
            }
            Item { width: 1; height: 10 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("step", I18n.lang) + " 2/2"
                color: Theme.muted
                font.pixelSize: 15
            }
            Item { width: 1; height: 4 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("activate", I18n.lang)
                color: Theme.text
                font.pixelSize: 28
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "qzPairServer"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ctl.pairingServer
                color: Theme.muted
                font.pixelSize: 15
                elide: Text.ElideMiddle
            }
            Item { width: 1; height: 28 }

            // No code could be obtained.
            Column {
                width: parent.width
                visible: ctl.startError !== ""
                Text {
                    objectName: "qzStartError"
                    width: parent.width
                    text: ctl.startError
                    color: "#FF8A80"
                    font.pixelSize: 18
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 20 }
                QzBtn {
                    id: retryBtn
                    objectName: "qzRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    filled: true
                    text: I18n.t("retry", I18n.lang)
                    onClicked: ctl.retry()
                }
            }

            // The code, large, with how to use it and the time left.
            Column {
                width: parent.width
                visible: ctl.startError === "" && ctl.code !== ""
                Rectangle {
                    objectName: "qzCodeBox"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: codeRow.width + 72
                    height: codeRow.height + 36
                    radius: 14
                    color: "#1B232B"
                    border.width: 2
                    border.color: Theme.accent
                    Row {
                        id: codeRow
                        anchors.centerIn: parent
                        spacing: 8
                        Repeater {
                            model: ctl.codeText.split("")
                            Text {
                                required property string modelData
                                // Digits of equal width.
                                width: /[0-9]/.test(modelData) ? digit.advanceWidth : implicitWidth
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData
                                color: Theme.text
                                font: codeFont.font
                            }
                        }
                    }
                    Text {
                        objectName: "qzCode"
                        visible: false
                        text: ctl.codeText
                    }
                }
                Item { width: 1; height: 24 }
                Text {
                    width: parent.width
                    text: I18n.t("act_how", I18n.lang)
                    color: Theme.text
                    font.pixelSize: 18
                    lineHeight: 1.4
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 18 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        running: parent.visible
                        width: 18
                        height: 18
                        padding: 0
                    }
                    Text {
                        objectName: "qzCountdown"
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.t("act_wait", I18n.lang) + "   ·   " + I18n.t("act_valid", I18n.lang) + " "
                              + ctl.countdown
                        color: Theme.muted
                        font.pixelSize: 15
                    }
                }
            }

            // A code is being requested.
            BusyIndicator {
                objectName: "qzStartBusy"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: ctl.startError === "" && ctl.code === ""
                running: visible
            }

            Item { width: 1; height: 28 }
            Text {
                objectName: "qzSignInError"
                visible: ctl.signInError !== ""
                width: parent.width
                text: ctl.signInError
                color: "#FF8A80"
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 10; visible: ctl.signInError !== "" }

            // Side by side, centred; one under the other when they do not fit.
            QzCentredFlow {
                objectName: "qzPairButtons"
                width: parent.width
                spacing: 12
                rowSpacing: 12
                OutlinedBtn {
                    id: userPassBtn
                    objectName: "qzUserPass"
                    focus: true
                    text: I18n.t("login_userpass", I18n.lang)
                    icon: "\ue7fd" // person
                    spinning: ctl.signingIn
                    enabled: !ctl.signingIn
                    onClicked: ctl.signInWithUserPass()
                }
                OutlinedBtn {
                    objectName: "qzBack"
                    text: I18n.t("back", I18n.lang)
                    onClicked: ctl.back()
                }
            }
        }
    }

    Component.onCompleted: ctl.start()
}
