import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos

// Every common control in the current scheme and language, and the longest
// text of every language in a focus tile. The buttons on top switch the scheme
// and the language; everything is reachable with the arrow keys.
FocusScope {
    id: root
    width: 1280
    height: 720
    focus: true

    Material.theme: Material.Dark
    Material.accent: Theme.accent
    Material.primary: Theme.accent
    Material.background: Theme.bg
    Material.foreground: Theme.text

    QzMessages { id: messages }
    QzLoad { id: loading; Component.onCompleted: begin() }
    QzLoad { id: failed; retryable: true; Component.onCompleted: fail("net"); onRetryRequested: fail("net") }
    QzLoad { id: ready; Component.onCompleted: finish("Channel list") }

    // The keys of a language's n longest texts, longest first.
    function longestKeys(code, n) {
        const keys = I18n.keys.slice()
        keys.sort((a, b) => I18n.t(b, code).length - I18n.t(a, code).length)
        return keys.slice(0, n)
    }
    Component.onCompleted: messages.show(I18n.t("pin_saved", I18n.lang))

    Rectangle { anchors.fill: parent; color: Theme.bg }

    Flickable {
        id: page
        objectName: "galleryPage"
        anchors.fill: parent
        contentHeight: body.height + 40
        clip: true

        Column {
            id: body
            x: 20
            y: 16
            width: page.width - 40
            spacing: 14

            Flow {
                width: parent.width
                spacing: 0
                Text { text: "Scheme"; color: Theme.muted; font.pixelSize: 15; height: 40; verticalAlignment: Text.AlignVCenter; rightPadding: 8 }
                Repeater {
                    model: Theme.schemes
                    QzBtn {
                        required property string modelData
                        objectName: "scheme_" + modelData
                        text: (Theme.scheme === modelData ? "● " : "") + I18n.t(Theme.labelOf(modelData), I18n.lang)
                        onClicked: Theme.setScheme(modelData)
                    }
                }
                Text { text: "   Language"; color: Theme.muted; font.pixelSize: 15; height: 40; verticalAlignment: Text.AlignVCenter; rightPadding: 8 }
                Repeater {
                    model: I18n.codes
                    QzBtn {
                        required property string modelData
                        objectName: "lang_" + modelData
                        text: (I18n.lang === modelData ? "● " : "") + modelData
                        onClicked: I18n.setLang(modelData)
                    }
                }
            }

            Row {
                spacing: 16
                FocusTile {
                    objectName: "galleryTile"
                    autofocus: true
                    width: 260
                    height: 64
                    action: function() { messages.show(I18n.t("fav_hint", I18n.lang)) }
                    longAction: function() { messages.show(I18n.t("fav_add", I18n.lang)) }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        spacing: 12
                        Logo { anchors.verticalCenter: parent.verticalCenter }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: "101  " + I18n.t("live", I18n.lang); color: Theme.text; font.pixelSize: 17 }
                    }
                }
                FocusTile {
                    objectName: "galleryRadioTile"
                    width: 260
                    height: 64
                    action: function() { messages.show(I18n.t("radio", I18n.lang)) }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 12
                        spacing: 12
                        Logo { radio: true; width: 80; height: 48 }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: I18n.t("radio", I18n.lang); color: Theme.text; font.pixelSize: 17 }
                    }
                }
                FocusTile {
                    // No action: disabled, the focus passes it by.
                    width: 200
                    height: 64
                    Text { anchors.centerIn: parent; text: I18n.t("no_channel", I18n.lang); color: Theme.muted; font.pixelSize: 15 }
                }
                QzBtn { objectName: "galleryContinue"; anchors.verticalCenter: parent.verticalCenter; text: I18n.t("go_on", I18n.lang); onClicked: messages.show(text) }
                QzBtn { anchors.verticalCenter: parent.verticalCenter; filled: true; text: I18n.t("retry", I18n.lang); onClicked: messages.show(text) }
                QzBtn {
                    objectName: "openAsk"
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("exit_q", I18n.lang)
                    onClicked: QzDialogs.ask(this, I18n.t("exit_q"), [I18n.t("exit"), I18n.t("cancel")], "", 1,
                                             function(i) { messages.show(i < 0 ? "–" : String(i)) })
                }
            }

            Row {
                spacing: 16
                // The choice dialog's card, as qzAsk shows it (without the backdrop).
                Item {
                    width: 560
                    height: 200
                    QzCard {
                        contentWidth: 512
                        QzDlgTitle { text: I18n.t("update_title", I18n.lang) }
                        Item { width: 1; height: 10 }
                        Text {
                            width: parent.width
                            text: I18n.t("act_how", I18n.lang)
                            color: Theme.muted
                            font.pixelSize: 15
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                        Item { width: 1; height: 18 }
                        QzCentredFlow {
                            width: parent.width
                            rowSpacing: 10
                            QzBtn { text: I18n.t("update_now", I18n.lang) }
                            QzBtn { text: I18n.t("later", I18n.lang) }
                        }
                    }
                }
                Column {
                    spacing: 8
                    Repeater {
                        model: [loading, failed, ready]
                        Rectangle {
                            required property var modelData
                            width: 560
                            height: 96
                            color: Theme.panel
                            radius: 8
                            QzLoader {
                                anchors.fill: parent
                                load: parent.modelData
                                delegate: Component {
                                    Text { property var result; text: "✓ " + result; color: Theme.accent; font.pixelSize: 16; verticalAlignment: Text.AlignVCenter; leftPadding: 16 }
                                }
                            }
                        }
                    }
                }
            }

            Row {
                spacing: 16
                QzField { width: 300; placeholderText: I18n.t("server_hint", I18n.lang) }
                Switch {
                    objectName: "gallerySwitch"
                    text: I18n.t("show_buf", I18n.lang)
                    checked: true
                    // The standard control shows its own focus only when reached by Tab.
                    QzFocusMark { controlRadius: 8 }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("sch_" + Theme.scheme, I18n.lang)
                    color: Theme.text
                    font.pixelSize: 15
                }
                Repeater {
                    model: ["accent", "bg", "panel", "raised", "text", "muted", "onAccent"]
                    Rectangle {
                        required property string modelData
                        width: 36; height: 36; radius: 4
                        color: Theme[modelData]
                        border.color: Theme.muted
                        border.width: 1
                    }
                }
            }

            Text { text: "Longest texts"; color: Theme.muted; font.pixelSize: 15 }
            Grid {
                columns: 2
                spacing: 10
                Repeater {
                    model: I18n.codes
                    FocusTile {
                        id: langTile
                        required property string modelData
                        readonly property var keys: root.longestKeys(modelData, 3)
                        objectName: "longest_" + modelData
                        width: (body.width - 10) / 2
                        height: texts.implicitHeight + 20
                        action: function() { messages.show(I18n.t(keys[0], modelData)) }
                        Column {
                            id: texts
                            x: 12
                            y: 10
                            width: parent.width - 24
                            spacing: 4
                            Text { text: I18n.nameOf(langTile.modelData); color: Theme.accent; font.pixelSize: 13 }
                            Repeater {
                                model: langTile.keys
                                Text {
                                    required property string modelData
                                    width: texts.width
                                    text: I18n.t(modelData, langTile.modelData)
                                    color: Theme.text
                                    font.pixelSize: 16
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    QzMessageBar { messages: messages }

    Keys.onPressed: (event) => { event.accepted = Input.fallback(root, event.key, event.modifiers) }
}
