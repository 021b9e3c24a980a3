import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Vod

// The Movies section of the home screen.
VodTab {
    objectName: "moviesTab"
    series: false
}
