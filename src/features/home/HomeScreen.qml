import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Home

// The home screen: the rail of sections on the left (a window at least 720
// pixels wide) or a bottom bar (narrower), the current section's body, and
// the player cover over everything.
FocusScope {
    id: screen
    objectName: "qzHomeScreen"
    property int screenKey: 0
    property var profile
    property QzMessages messages: QzMessages {}
    readonly property bool wide: width >= 720

    HomeScreenState {
        id: home
        screenKey: screen.screenKey
        profile: screen.profile
        onBodyChanged: screen.loadBody()
        onFocusBody: body.forceActiveFocus()
        onFocusFirstControl: screen.focusFirstControl()
    }

    function loadBody() {
        bodyLoader.setSource(home.bodyView, home.bodyProps)
    }
    // Nothing inside the body took the focus: its first control does.
    function focusFirstControl() {
        const at = screen.Window.activeFocusItem
        if (at !== body && at !== bodyLoader && at !== bodyLoader.item)
            return
        const next = at.nextItemInFocusChain(true)
        if (next && screen.inBody(next))
            next.forceActiveFocus()
    }
    function inBody(item: Item): bool {
        for (let p = item ? item.parent : null; p; p = p.parent) {
            if (p === body)
                return true
        }
        return false
    }

    Component.onCompleted: {
        loadBody()
        home.open()
    }
    // Escape is where the platform's back action arrives (the remote's Back
    // key is turned into it); dialogs and sections that use it take it first.
    Keys.onEscapePressed: home.back()

    Rectangle { anchors.fill: parent; color: Theme.bg }

    HomeRail {
        id: rail
        visible: screen.wide
        x: 8
        y: 12
        width: 70
        height: parent.height - 24
        screenState: home
    }

    // The body's focus area is never a stop of the focus itself.
    FocusScope {
        id: body
        objectName: "homeBody"
        anchors {
            left: screen.wide ? rail.right : parent.left
            leftMargin: screen.wide ? 4 : 0
            right: parent.right
            top: parent.top
            bottom: screen.wide ? parent.bottom : bar.top
        }
        activeFocusOnTab: false
        focus: true

        // Up and down stay inside the section: the rail beside it is reached
        // sideways only. For that move the body is the layer the focus moves in.
        property bool qzModal: false
        Keys.onPressed: (event) => {
            if (!screen.wide || event.modifiers !== Qt.NoModifier
                    || (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down))
                return
            qzModal = true
            Input.moveFocus(body, event.key === Qt.Key_Up ? Input.Up : Input.Down)
            qzModal = false
            event.accepted = true
        }

        Loader {
            id: bodyLoader
            objectName: "homeBodyLoader"
            anchors.fill: parent
            focus: true
            onLoaded: {
                // The section's own focus scope leads on from here.
                item.focus = true
                if (item.hasOwnProperty("backToPlayer"))
                    item.backToPlayer = Qt.binding(() => home.returnToPlayer)
            }
        }
        Connections {
            target: bodyLoader.item
            ignoreUnknownSignals: true
            function onAction(name: string) { home.onAction(name) }
            function onOpenLive() { home.openLive() }
            function onBackToPlayerRequested() { home.goBackToPlayer() }
        }
    }

    HomeBar {
        id: bar
        visible: !screen.wide
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        screenState: home
    }

    QzMessageBar { messages: screen.messages }

    // What covers the home screen while the live browser reopens the player.
    Loader {
        objectName: "homeCover"
        anchors.fill: parent
        z: 1000
        active: HomeNav.playerCover !== HomeNav.NoCover
        sourceComponent: HomeNav.playerCover === HomeNav.SplashCover ? splashCover : blackCover
    }
    Component {
        id: splashCover
        SplashView {
            objectName: "homeSplashCover"
            MouseArea { anchors.fill: parent }
        }
    }
    Component {
        id: blackCover
        Rectangle {
            objectName: "homeBlackCover"
            color: "black"
            MouseArea { anchors.fill: parent }
        }
    }
}
