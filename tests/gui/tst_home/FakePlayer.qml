import QtQuick

// The live player's place on the screen stack: it shows which channel was
// asked for; the test closes it with the result a player gives.
FocusScope {
    objectName: "fakePlayer"
    property int screenKey: 0
    property var request
    focus: true
    Rectangle { anchors.fill: parent; color: "black" }
}
