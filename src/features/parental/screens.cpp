/*
 * Ties the PIN dialog's id to its QML view in the navigator.
 */
#include "features/parental/screens.h"

#include "ui/navigator.h"

namespace parental {

void registerScreens(Navigator &nav)
{
    nav.registerDialog(pinDialog, Navigator::viewUrl(QStringLiteral("Qz/Parental"), QStringLiteral("PinDialog")));
}

} // namespace parental
