pragma Singleton
import QtQuick

// The sections a home screen can offer, in rail order, with their icons
// (names of the icon font). Which of them are on offer is the controller's.
QtObject {
    readonly property list<string> ids: ["home", "live", "radio", "movies", "series", "settings"]
    readonly property list<string> icons: ["home", "live_tv", "radio", "movie", "video_library", "settings"]
}
