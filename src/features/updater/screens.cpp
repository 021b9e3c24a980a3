/*
 * Ties the download dialog's name to its QML view in the navigator.
 */
#include "features/updater/screens.h"

#include "ui/navigator.h"

namespace updater {

void registerScreens(Navigator &nav)
{
    nav.registerDialog(downloadDialog, Navigator::viewUrl(QStringLiteral("Qz/Updater"), QStringLiteral("UpdateDialog")));
}

} // namespace updater
