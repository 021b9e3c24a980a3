import QtQuick
import QtQuick.Controls
import Qz.Core
import Qz.Platform
import Qz.Ui

// A text field in the look of the colour scheme: filled with raised, outlined
// with rounded corners (radius 4); focused, the outline is 2 pixels of accent.
TextField {
    id: field
    color: Theme.text
    placeholderTextColor: Theme.muted
    selectionColor: Theme.alpha(Theme.accent, 0.35)
    selectedTextColor: Theme.text
    font.pixelSize: 16
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    background: Rectangle {
        implicitWidth: 240
        implicitHeight: 44
        radius: Theme.fieldRadius
        color: Theme.fieldFill
        border.width: field.activeFocus ? Theme.fieldFocusWidth : 1
        border.color: field.activeFocus ? Theme.accent : Theme.alpha(Theme.muted, 0.6)
    }
}
