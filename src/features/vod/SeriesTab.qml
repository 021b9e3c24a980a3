import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Vod

// The Series section of the home screen.
VodTab {
    objectName: "seriesTab"
    series: true
}
