import QtQuick
import Qz.Core
import Qz.Platform
import Qz.Ui
import Qz.Logos

// The channel logo box of the common controls: as large as its parent makes
// it, 56 × 40 when the parent sets no size; the logo at source, else the
// channel's badge.
ChannelLogo {
    property string source: ""
    address: source
}
