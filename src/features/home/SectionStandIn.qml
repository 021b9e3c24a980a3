import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Home

// The body of a section whose own view is not part of this build: its name.
FocusScope {
    id: standIn
    objectName: "homeStandIn"
    property QtObject client: null
    property string profileKey: ""
    property bool radio: false
    property string section: ""
    signal action(string name)

    Text {
        objectName: "homeStandInTitle"
        anchors.centerIn: parent
        text: I18n.t(standIn.section, I18n.lang)
        color: Theme.muted
        font.pixelSize: 24
    }
}
